// soundgen: the sample game's sounds, synthesised and written as Ogg Vorbis
// (or RIFF WAVE). Exit code 0 on success, 1 on failure, 2 on wrong usage.
//   soundgen music KIND OUT.ogg                     a short piece, 44100 Hz stereo: title, town,
//                                                   shore, akari, bottle, night, festival, promise, dawn
//   soundgen env waves|wind OUT.ogg                 an environment loop, 22050 Hz stereo
//   soundgen se chime|click|knock|sparkle OUT.ogg   a sound effect, 22050 Hz stereo (OUT.wav: WAVE)
//   soundgen voice aa|ha|mwd OUT.ogg                a short voice, 44100 Hz mono
//   soundgen cog mwd OUT.cog                        the lip-sync times of the voice "mwd"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/soundgen/ogg_write.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Random {
  uint32_t state;
  explicit Random(uint32_t seed) : state(seed ? seed : 1) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  double Uniform() { return Next() / 4294967296.0 * 2.0 - 1.0; }  // -1 .. 1
};

// Stereo float samples.
struct Track {
  int rate;
  std::vector<float> l, r;
  Track(int rate_, double seconds) : rate(rate_), l((size_t)(seconds * rate_)), r(l.size()) {}
  size_t size() const { return l.size(); }
  void Add(size_t i, double s, double pan) {
    if (i >= l.size()) return;
    // Constant-power pan, -1 left .. 1 right.
    double a = (pan + 1.0) * kPi / 4.0;
    l[i] += (float)(s * std::cos(a));
    r[i] += (float)(s * std::sin(a));
  }
};

double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A plucked string (Karplus-Strong): a harp or a bass.
void AddPluck(Track& t, double start, double note, double seconds, double amp, double pan, double damping,
              uint32_t seed) {
  const double f = Midi(note);
  const size_t period = std::max<size_t>(2, (size_t)std::lround(t.rate / f));
  std::vector<double> line(period);
  Random rnd(seed);
  double prev = 0;
  for (double& x : line) {  // a soft excitation: low-passed noise
    prev = 0.5 * prev + 0.5 * rnd.Uniform();
    x = prev;
  }
  const size_t from = (size_t)(start * t.rate), n = (size_t)(seconds * t.rate);
  size_t k = 0;
  for (size_t i = 0; i < n; i++) {
    size_t j = (k + 1) % period;
    double y = damping * 0.5 * (line[k] + line[j]);
    double fade = i + 400 > n ? (double)(n - i) / 400.0 : 1.0;
    t.Add(from + i, line[k] * amp * fade, pan);
    line[k] = y;
    k = j;
  }
}

// A warm pad: detuned harmonics under a slow envelope.
void AddPad(Track& t, double start, double note, double seconds, double amp, double pan) {
  const double f = Midi(note);
  const size_t from = (size_t)(start * t.rate), n = (size_t)(seconds * t.rate);
  const double attack = 0.35 * t.rate, release = 0.6 * t.rate;
  for (size_t i = 0; i < n + (size_t)release; i++) {
    double time = (double)i / t.rate;
    double env = std::min(1.0, i / attack);
    if (i > n) env *= 1.0 - (double)(i - n) / release;
    double s = 0;
    for (int h = 1; h <= 5; h++) {
      double w = 1.0 / std::pow(h, 1.6);
      s += w * (std::sin(2 * kPi * f * h * time * 1.0017) + std::sin(2 * kPi * f * h * time * 0.9983));
    }
    t.Add(from + i, s * env * amp * 0.5, pan);
  }
}

// The melody: a flute-like voice with breath and a late vibrato.
void AddLead(Track& t, double start, double note, double seconds, double amp, double pan, uint32_t seed) {
  const double f = Midi(note);
  const size_t from = (size_t)(start * t.rate), n = (size_t)(seconds * t.rate);
  const size_t release = (size_t)(0.12 * t.rate);
  Random rnd(seed);
  double phase = 0, breath = 0;
  for (size_t i = 0; i < n + release; i++) {
    double time = (double)i / t.rate;
    double env = std::min(1.0, time / 0.04);
    env *= 0.85 + 0.15 * std::exp(-time * 6.0);
    if (i > n) env *= 1.0 - (double)(i - n) / release;
    double vibrato = time > 0.25 ? 0.004 * std::sin(2 * kPi * 5.2 * time) * std::min(1.0, (time - 0.25) * 3) : 0;
    phase += 2 * kPi * f * (1.0 + vibrato) / t.rate;
    breath = 0.9 * breath + 0.1 * rnd.Uniform();
    double s = std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase) + 0.15 * breath;
    t.Add(from + i, s * env * amp, pan);
  }
}

void AddKick(Track& t, double start, double amp) {
  const size_t from = (size_t)(start * t.rate), n = (size_t)(0.3 * t.rate);
  double phase = 0;
  for (size_t i = 0; i < n; i++) {
    double time = (double)i / t.rate;
    phase += 2 * kPi * (48 + 70 * std::exp(-time * 30)) / t.rate;
    t.Add(from + i, std::sin(phase) * std::exp(-time * 12) * amp, 0);
  }
}

void AddHat(Track& t, double start, double amp, double pan, uint32_t seed) {
  const size_t from = (size_t)(start * t.rate), n = (size_t)(0.06 * t.rate);
  Random rnd(seed);
  double prev = 0;
  for (size_t i = 0; i < n; i++) {
    double x = rnd.Uniform(), hp = x - prev;  // bright: the difference of noise
    prev = x;
    t.Add(from + i, hp * std::exp(-(double)i / t.rate * 70) * amp, pan);
  }
}

// A small room: four combs and two all-passes a side.
void Reverb(Track& t, double mix) {
  for (int side = 0; side < 2; side++) {
    std::vector<float>& x = side ? t.r : t.l;
    std::vector<float> wet(x.size(), 0.0f);
    const int combs[4] = {1557, 1617, 1491, 1422};
    for (int c : combs) {
      size_t d = (size_t)(c * t.rate / 44100) + (size_t)side * 23;
      std::vector<float> line(d, 0.0f);
      size_t k = 0;
      float lp = 0;
      for (size_t i = 0; i < x.size(); i++) {
        float y = line[k];
        lp = 0.7f * y + 0.3f * lp;
        line[k] = x[i] + lp * 0.8f;
        k = (k + 1) % d;
        wet[i] += y * 0.25f;
      }
    }
    for (int a : {556, 441}) {
      size_t d = (size_t)(a * t.rate / 44100) + (size_t)side * 11;
      std::vector<float> line(d, 0.0f);
      size_t k = 0;
      for (size_t i = 0; i < wet.size(); i++) {
        float b = line[k];
        float y = -wet[i] + b;
        line[k] = wet[i] + b * 0.5f;
        k = (k + 1) % d;
        wet[i] = y;
      }
    }
    for (size_t i = 0; i < x.size(); i++) x[i] = (float)((1 - mix) * x[i] + mix * wet[i]);
  }
}

std::vector<int16_t> ToPcm(const Track& t, int channels, double peak) {
  float most = 1e-9f;
  for (size_t i = 0; i < t.size(); i++) most = std::max({most, std::fabs(t.l[i]), std::fabs(t.r[i])});
  const double gain = peak * 32767.0 / most;
  std::vector<int16_t> pcm;
  pcm.reserve(t.size() * channels);
  for (size_t i = 0; i < t.size(); i++) {
    if (channels == 1) {
      pcm.push_back((int16_t)std::lround((t.l[i] + t.r[i]) * 0.5 * gain));
    } else {
      pcm.push_back((int16_t)std::lround(t.l[i] * gain));
      pcm.push_back((int16_t)std::lround(t.r[i] * gain));
    }
  }
  return pcm;
}

// ---- music ---------------------------------------------------------------------------
struct Chord {
  double beat, beats;  // where in the piece, how long
  int root;            // bass note
  int pad[3];
};
struct Note {
  double beat, beats;
  int note;  // 0: rest
};
struct Piece {
  double bpm;
  int bars;
  std::vector<Chord> chords;
  std::vector<Note> melody;
};

// Melody notes bar by bar: (beats, note) pairs.
std::vector<Note> Melody(const std::vector<std::vector<std::pair<double, int>>>& bars) {
  std::vector<Note> out;
  double beat = 0;
  for (const auto& bar : bars) {
    double at = beat;
    for (const auto& [beats, note] : bar) {
      out.push_back({at, beats, note});
      at += beats;
    }
    beat += 4;
  }
  return out;
}

Piece TitlePiece() {
  // C major, an evening theme: C Am F G | C Am Dm-G C.
  Piece p{88, 8, {}, {}};
  const Chord c{0, 4, 48, {60, 64, 67}}, am{0, 4, 45, {57, 60, 64}}, f{0, 4, 41, {57, 60, 65}},
      g{0, 4, 43, {55, 59, 62}}, dm{0, 2, 38, {57, 62, 65}}, g2{0, 2, 43, {55, 59, 62}};
  std::vector<Chord> bars = {c, am, f, g, c, am, dm, g2, c};
  double beat = 0;
  for (Chord ch : bars) {
    ch.beat = beat;
    p.chords.push_back(ch);
    beat += ch.beats;
  }
  p.melody = Melody({
      {{1, 76}, {0.5, 74}, {0.5, 76}, {2, 79}},
      {{1, 81}, {0.5, 79}, {0.5, 76}, {2, 72}},
      {{1, 77}, {0.5, 76}, {0.5, 77}, {1.5, 81}, {0.5, 79}},
      {{3, 79}, {1, 74}},
      {{1, 76}, {0.5, 74}, {0.5, 76}, {1, 79}, {1, 84}},
      {{1, 83}, {0.5, 81}, {0.5, 79}, {2, 76}},
      {{1, 77}, {1, 81}, {1, 79}, {1, 74}},
      {{4, 72}},
  });
  return p;
}

Piece TownPiece() {
  // F major, a walk through town: F C Dm Bb | Gm C F C.
  Piece p{112, 8, {}, {}};
  const Chord f{0, 4, 41, {57, 60, 65}}, c{0, 4, 48, {55, 60, 64}}, dm{0, 4, 38, {57, 62, 65}},
      bb{0, 4, 46, {58, 62, 65}}, gm{0, 4, 43, {55, 58, 62}};
  std::vector<Chord> bars = {f, c, dm, bb, gm, c, f, c};
  double beat = 0;
  for (Chord ch : bars) {
    ch.beat = beat;
    p.chords.push_back(ch);
    beat += ch.beats;
  }
  p.melody = Melody({
      {{0.5, 72}, {0.5, 77}, {1, 81}, {0.5, 79}, {0.5, 77}, {1, 79}},
      {{1.5, 76}, {0.5, 74}, {2, 72}},
      {{0.5, 74}, {0.5, 77}, {1, 81}, {1, 84}, {1, 81}},
      {{1.5, 82}, {0.5, 81}, {2, 79}},
      {{0.5, 79}, {0.5, 81}, {1, 82}, {0.5, 81}, {0.5, 79}, {1, 77}},
      {{1, 76}, {1, 79}, {2, 84}},
      {{1, 81}, {0.5, 79}, {0.5, 77}, {1, 76}, {1, 74}},
      {{2, 76}, {1, 79}, {1, 0}},
  });
  return p;
}

// A piece over a chord per bar (root in semitones above the key, minor or
// major) with a melody of chord tones that moves by small steps in rhythms
// chosen from the seed, ending on the key's root.
Piece Generated(double bpm, int key, const std::vector<std::pair<int, bool>>& bars, uint32_t seed) {
  Piece p{bpm, (int)bars.size(), {}, {}};
  static const std::vector<std::vector<double>> rhythms = {
      {1, 0.5, 0.5, 2}, {1, 1, 1, 1}, {1.5, 0.5, 2}, {0.5, 0.5, 1, 0.5, 0.5, 1}, {2, 1, 1}, {3, 1}};
  Random rnd(seed);
  int previous = 72 + key % 12;
  for (size_t b = 0; b < bars.size(); b++) {
    const int root = (key + bars[b].first) % 12, third = bars[b].second ? 3 : 4;
    int bass = 36 + root;
    if (bass > 45) bass -= 12;
    const int pad = 55 + (root + 12 - 55 % 12) % 12;
    p.chords.push_back({4.0 * b, 4, bass, {pad, pad + third, pad + 7}});
    std::vector<int> tones;
    for (int n = 64; n <= 86; n++) {
      const int pc = (n - root + 120) % 12;
      if (pc == 0 || pc == third || pc == 7) tones.push_back(n);
    }
    const bool last = b + 1 == bars.size();
    const std::vector<double>& rhythm = last ? rhythms[5] : rhythms[rnd.Next() % rhythms.size()];
    double at = 4.0 * b;
    for (size_t k = 0; k < rhythm.size(); k++) {
      size_t nearest = 0;
      for (size_t i = 0; i < tones.size(); i++)
        if (std::abs(tones[i] - previous) < std::abs(tones[nearest] - previous)) nearest = i;
      int index = (int)nearest;
      if (last && k == 0) {
        // The close: the root nearest to where the melody is.
        while (index > 0 && (tones[index] - root) % 12) index--;
      } else {
        index = std::clamp(index + (int)(rnd.Next() % 5) - 2, 0, (int)tones.size() - 1);
      }
      p.melody.push_back({at, rhythm[k], last && k == 1 ? 0 : tones[index]});
      previous = tones[index];
      at += rhythm[k];
    }
  }
  return p;
}

// The music room's further pieces: tempo, key (semitones above C), the bars'
// chords, drums, the melody's seed.
struct PieceSpec {
  const char* kind;
  double bpm;
  int key;
  std::vector<std::pair<int, bool>> bars;
  bool drums;
  uint32_t seed;
};
const PieceSpec kPieces[] = {
    // The morning shore, G major: I V vi IV | I V IV I.
    {"shore", 96, 7, {{0, 0}, {7, 0}, {9, 1}, {5, 0}, {0, 0}, {7, 0}, {5, 0}, {0, 0}}, false, 31},
    // Akari's thoughts, A minor: i VI III VII | i VI V i.
    {"akari", 72, 9, {{0, 1}, {8, 0}, {3, 0}, {10, 0}, {0, 1}, {8, 0}, {7, 0}, {0, 1}}, false, 47},
    // The glass bottle, D major, light: I vi IV V | I vi V I.
    {"bottle", 104, 2, {{0, 0}, {9, 1}, {5, 0}, {7, 0}, {0, 0}, {9, 1}, {7, 0}, {0, 0}}, true, 53},
    // The waves at night, E minor: i VI iv V | i VI V i.
    {"night", 66, 4, {{0, 1}, {8, 0}, {5, 1}, {7, 0}, {0, 1}, {8, 0}, {7, 0}, {0, 1}}, false, 61},
    // The sea-wind festival, C major, quick: I IV V I | vi IV V I.
    {"festival", 132, 0, {{0, 0}, {5, 0}, {7, 0}, {0, 0}, {9, 1}, {5, 0}, {7, 0}, {0, 0}}, true, 71},
    // A promise long ago, E flat major: I vi IV V | I vi IV I.
    {"promise", 80, 3, {{0, 0}, {9, 1}, {5, 0}, {7, 0}, {0, 0}, {9, 1}, {5, 0}, {0, 0}}, false, 83},
    // Toward the dawn, F major: I iii IV V | ii IV V I.
    {"dawn", 92, 5, {{0, 0}, {4, 1}, {5, 0}, {7, 0}, {2, 1}, {5, 0}, {7, 0}, {0, 0}}, true, 97},
};

Track Render(const Piece& p, bool drums) {
  const double beat = 60.0 / p.bpm;
  Track t(44100, p.bars * 4 * beat);
  uint32_t seed = 7;
  for (const Chord& ch : p.chords) {
    const double at = ch.beat * beat, len = ch.beats * beat;
    for (int i = 0; i < 3; i++) AddPad(t, at, ch.pad[i], len - 0.1, 0.05, -0.5 + 0.5 * i);
    // Bass on each half bar; a harp arpeggio in eighths above it.
    for (double b = 0; b < ch.beats; b += 2) AddPluck(t, at + b * beat, ch.root, 2 * beat, 0.5, 0, 0.996, seed++);
    const int arp[4] = {ch.pad[0] + 12, ch.pad[1] + 12, ch.pad[2] + 12, ch.pad[1] + 12};
    for (int e = 0; e < (int)(ch.beats * 2); e++)
      AddPluck(t, at + e * beat / 2, arp[e % 4], beat * 1.5, 0.16, e % 2 ? 0.6 : -0.6, 0.994, seed++);
    if (drums) {
      for (int b = 0; b < (int)ch.beats; b++) {
        if (b % 2 == 0) AddKick(t, at + b * beat, 0.35);
        AddHat(t, at + (b + 0.5) * beat, 0.08, 0.3, seed++);
      }
    }
  }
  for (const Note& n : p.melody)
    if (n.note) AddLead(t, n.beat * beat, n.note, n.beats * beat - 0.03, 0.22, 0.1, seed++);
  Reverb(t, 0.22);
  return t;
}

// ---- environment loops -------------------------------------------------------------------
Track Environment(const std::string& kind) {
  const int rate = 22050;
  const double seconds = 6.0, overlap = 0.25;
  Track t(rate, seconds + overlap);
  Random rnd(kind == "waves" ? 11 : 23);
  double lpL = 0, lpR = 0, lp2L = 0, lp2R = 0;
  for (size_t i = 0; i < t.size(); i++) {
    double time = (double)i / rate;
    // Swells whose periods divide the loop, so that it joins without a seam.
    double swell;
    double cut;
    if (kind == "waves") {
      swell = 0.55 + 0.45 * std::sin(2 * kPi * time / 3.0) * std::sin(2 * kPi * time / 6.0 + 0.7);
      cut = 0.04 + 0.10 * swell;
    } else {
      swell = 0.6 + 0.25 * std::sin(2 * kPi * time / 2.0) + 0.15 * std::sin(2 * kPi * time / 1.5 + 1.0);
      cut = 0.02 + 0.03 * swell;
    }
    lpL += cut * (rnd.Uniform() - lpL);
    lpR += cut * (rnd.Uniform() - lpR);
    lp2L += 0.5 * (lpL - lp2L);
    lp2R += 0.5 * (lpR - lp2R);
    t.l[i] = (float)(lp2L * swell);
    t.r[i] = (float)(lp2R * (kind == "waves" ? 1.0 - 0.3 * swell + 0.3 : swell));
  }
  // The overlap fades into the start, and the loop is cut to its length.
  const size_t n = (size_t)(seconds * rate), o = (size_t)(overlap * rate);
  for (size_t i = 0; i < o; i++) {
    double a = (double)i / o;
    t.l[i] = (float)(t.l[i] * a + t.l[n + i] * (1 - a));
    t.r[i] = (float)(t.r[i] * a + t.r[n + i] * (1 - a));
  }
  t.l.resize(n);
  t.r.resize(n);
  return t;
}

// ---- sound effects ---------------------------------------------------------------------------
void AddBell(Track& t, double start, double freq, double seconds, double amp, double pan) {
  const double partials[4][2] = {{1.0, 1.0}, {2.76, 0.5}, {5.40, 0.25}, {8.93, 0.12}};
  const size_t from = (size_t)(start * t.rate), n = (size_t)(seconds * t.rate);
  for (size_t i = 0; i < n; i++) {
    double time = (double)i / t.rate, s = 0;
    for (const auto& p : partials) s += p[1] * std::sin(2 * kPi * freq * p[0] * time) * std::exp(-time * 3.0 * p[0]);
    t.Add(from + i, s * amp * std::min(1.0, time / 0.002), pan);
  }
}

bool Effect(const std::string& kind, Track* out) {
  const int rate = 22050;
  if (kind == "chime") {
    Track t(rate, 1.6);
    AddBell(t, 0.0, Midi(84), 1.6, 0.6, -0.3);
    AddBell(t, 0.12, Midi(91), 1.45, 0.4, 0.3);
    *out = t;
  } else if (kind == "click") {
    Track t(rate, 0.09);
    for (size_t i = 0; i < t.size(); i++) {
      double time = (double)i / rate;
      t.Add(i, std::sin(2 * kPi * 1800 * time) * std::exp(-time * 80), 0);
    }
    *out = t;
  } else if (kind == "knock") {
    Track t(rate, 0.65);
    Random rnd(5);
    for (double at : {0.0, 0.22}) {
      size_t from = (size_t)(at * rate);
      double lp = 0;
      for (size_t i = 0; i < (size_t)(0.25 * rate); i++) {
        double time = (double)i / rate;
        lp += 0.2 * (rnd.Uniform() - lp);
        double s = (std::sin(2 * kPi * 140 * time) * 0.8 + lp) * std::exp(-time * 28);
        t.Add(from + i, s, 0.1);
      }
    }
    *out = t;
  } else if (kind == "sparkle") {
    Track t(rate, 1.2);
    const int notes[5] = {79, 83, 86, 91, 95};
    for (int i = 0; i < 5; i++) AddBell(t, i * 0.07, Midi(notes[i]), 1.2 - i * 0.07, 0.3, -0.8 + 0.4 * i);
    *out = t;
  } else {
    return false;
  }
  return true;
}

// ---- voices ---------------------------------------------------------------------------------
struct Syllable {
  double seconds;
  double f1, f2, f3;  // the vowel's formants; f1 0: a pause
  double noise;       // consonant at its start
};
// The line of a speaker: "aa" and "ha" one phrase, "mwd" (a voice with lip
// sync) two phrases with a pause between them.
std::vector<Syllable> VoiceLine(const std::string& who) {
  if (who == "mwd")
    return {{0.20, 800, 1200, 2800, 0.0}, {0.18, 450, 850, 2800, 0.7}, {0.22, 300, 2300, 3000, 0.6},
            {0.26, 800, 1200, 2800, 0.8}, {0.40, 0, 0, 0, 0},         {0.18, 330, 1000, 2500, 0.7},
            {0.20, 800, 1200, 2800, 0.6}, {0.22, 450, 850, 2800, 0.0}, {0.30, 300, 2300, 3000, 0.5}};
  return {{0.22, 800, 1200, 2800, 0.0}, {0.18, 300, 2300, 3000, 0.6}, {0.20, 800, 1200, 2800, 0.9},
          {0.24, 450, 850, 2800, 0.7}, {0.34, 330, 1000, 2500, 0.0}};
}
constexpr double kVoiceLead = 0.05;  // silence before the first syllable

// A few syllables: a pulse train at the speaker's pitch through three
// formant resonators per vowel, with noise for the consonants.
Track Voice(const std::string& who) {
  const int rate = 44100;
  const double pitch = who == "ha" ? 135 : who == "mwd" ? 230 : 250;
  const std::vector<Syllable> line = VoiceLine(who);
  double total = 0.1;
  for (const Syllable& s : line) total += s.seconds;
  Track t(rate, total + 0.15);
  Random rnd(who == "aa" ? 3 : 4);
  struct Resonator {
    double y1 = 0, y2 = 0;
    double Step(double x, double f, double bw, int rate) {
      double r = std::exp(-kPi * bw / rate), c = 2 * r * std::cos(2 * kPi * f / rate);
      double y = (1 - r) * x + c * y1 - r * r * y2;
      y2 = y1;
      y1 = y;
      return y;
    }
  } res[3];
  double phase = 0, at = kVoiceLead;
  for (const Syllable& s : line) {
    if (s.f1 == 0) {
      at += s.seconds;
      continue;
    }
    const size_t from = (size_t)(at * rate), n = (size_t)(s.seconds * rate);
    for (size_t i = 0; i < n; i++) {
      double time = at + (double)i / rate;
      double f0 = pitch * (1.0 + 0.12 * std::sin(2 * kPi * time / total * 0.9) - 0.15 * time / total);
      phase += f0 / rate;
      double pulse = phase - std::floor(phase) < 0.08 ? 1.0 : 0.0;
      double local = (double)i / n;
      double consonant = s.noise * std::exp(-local * 18) * rnd.Uniform();
      double env = std::min(1.0, local * 12) * std::min(1.0, (1 - local) * 8);
      double x = pulse * env * (1 - 0.7 * s.noise * std::exp(-local * 10)) + consonant * 0.3;
      double y = res[0].Step(x, s.f1, 90, rate) + 0.6 * res[1].Step(x, s.f2, 110, rate) +
                 0.3 * res[2].Step(x, s.f3, 160, rate);
      t.Add(from + i, y, 0);
    }
    at += s.seconds;
  }
  return t;
}

// The lip-sync file of a voice: 20 header bytes (bytes 16..19 the end of the
// line), then the times in which the mouth rests, {start, end} in ms: the
// lead silence, each pause, and the time after the last syllable; then the
// end marker.
std::vector<uint8_t> LipSync(const std::string& who) {
  std::vector<std::pair<uint32_t, uint32_t>> rests;
  double at = kVoiceLead;
  rests.push_back({0, (uint32_t)(at * 1000)});
  for (const Syllable& s : VoiceLine(who)) {
    if (s.f1 == 0) rests.push_back({(uint32_t)(at * 1000), (uint32_t)((at + s.seconds) * 1000)});
    at += s.seconds;
  }
  const uint32_t end = (uint32_t)(at * 1000);
  rests.push_back({end, end + 1});
  std::vector<uint8_t> out(20, 0);
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
  };
  for (int i = 0; i < 4; i++) out[16 + i] = (uint8_t)(end >> (8 * i));
  for (auto [start, stop] : rests) {
    put(start);
    put(stop);
  }
  put(0xFFFFFFFFu);
  put(0xFFFFFFFFu);
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  out.close();
  return !out.fail();
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

int Write(const Track& t, int channels, const std::string& path, double peak, float quality) {
  std::vector<int16_t> pcm = ToPcm(t, channels, peak);
  std::vector<uint8_t> bytes;
  if (EndsWith(path, ".wav")) bytes = soundgen::MakeWave(pcm, channels, (uint32_t)t.rate);
  else if (!soundgen::EncodeOggVorbis(pcm, channels, t.rate, quality, &bytes)) {
    fprintf(stderr, "soundgen: cannot encode %s\n", path.c_str());
    return 1;
  }
  if (!WriteFile(path, bytes)) {
    fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

int Usage() {
  fprintf(stderr,
          "usage: soundgen music title|town|shore|akari|bottle|night|festival|promise|dawn OUT.ogg\n"
          "       soundgen env waves|wind OUT.ogg\n"
          "       soundgen se chime|click|knock|sparkle OUT.ogg|OUT.wav\n"
          "       soundgen voice aa|ha|mwd OUT.ogg\n"
          "       soundgen cog mwd OUT.cog\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string what = argv[1], kind = argv[2], out = argv[3];
  if (what == "music" && (kind == "title" || kind == "town"))
    return Write(Render(kind == "title" ? TitlePiece() : TownPiece(), kind == "town"), 2, out, 0.8, 0.4f);
  if (what == "env" && (kind == "waves" || kind == "wind")) return Write(Environment(kind), 2, out, 0.5, 0.2f);
  if (what == "se") {
    Track t(22050, 0);
    if (!Effect(kind, &t)) return Usage();
    return Write(t, 2, out, 0.8, 0.4f);
  }
  if (what == "music")
    for (const PieceSpec& spec : kPieces)
      if (kind == spec.kind)
        return Write(Render(Generated(spec.bpm, spec.key, spec.bars, spec.seed), spec.drums), 2, out, 0.8, 0.4f);
  if (what == "voice" && (kind == "aa" || kind == "ha" || kind == "mwd")) return Write(Voice(kind), 1, out, 0.8, 0.4f);
  if (what == "cog" && kind == "mwd") return WriteFile(out, LipSync(kind)) ? 0 : 1;
  return Usage();
}
