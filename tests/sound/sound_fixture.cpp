/*
 * Builds a throwaway game folder once per process and restarts the sound system on it for every
 * test. Sounds are synthesised as PCM, encoded to Ogg or wrapped as waves, then written loose or
 * packed into archives. The global environment starts the platform, creates g_hWnd and fills the
 * folder, and each SoundTest then resets the engine globals and calls SoundInit with that window.
 * Time passes through Run, whose pumping hands WM_SOUNDEND to TestWindowProc, and that fills
 * g_ends. The paths are shared globals set by the environment, so they stay empty until it has
 * run.
 */
#include "tests/sound/sound_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/app_base.h"
#include "base/arc.h"
#include "base/globals.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "tools/kvatool/kva_write.h"
#include "tools/soundgen/ogg_write.h"

namespace kiv_test {

std::vector<EndMessage> g_ends;
bool g_handleEnds = true;

namespace {

std::string g_root, g_game, g_audioOut, g_log;

LRESULT CALLBACK TestWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The tick is taken at delivery, before OnSoundChannelEnd runs, so the record exists even if the
  // handler starts another sound. With g_handleEnds off a test sees the message while the engine
  // does not react.
  if (msg == WM_SOUNDEND) {
    g_ends.push_back({(int)wParam, GetTickCount()});
    if (g_handleEnds) OnSoundChannelEnd((int)wParam);
    return 0;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

void Pack(const std::string& path, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  std::vector<kvatool::KvaMember> members;
  for (const auto& [name, data] : files) members.push_back({name, data});
  WriteBytes(path, kvatool::BuildKva(members));
}

// The game folder of the request tests (see the tests for what each file is).
void MakeGame() {
  namespace fs = std::filesystem;
  for (const char* d : {"bgm", "se", "cv"}) fs::create_directories(g_game + "/" + d);
  // The three makers fix the format per folder: music is 44100 Hz stereo, effects 22050 Hz stereo,
  // voices 44100 Hz mono.
  auto music = [](double s, double f) { return Ogg(Tone(44100, 2, s, f), 44100, 2); };
  auto effect = [](double s, double f) { return Ogg(Tone(22050, 2, s, f), 22050, 2); };
  auto voice = [](double s, double f) { return Ogg(Tone(44100, 1, s, f), 44100, 1); };
  WriteBytes(g_game + "/bgm/loose.ogg", music(0.5, 440));
  // both.ogg exists loose (0.5 s, 330 Hz) and in BGM.KVA (0.7 s, 550 Hz), so length or pitch shows
  // which copy was played. Keep the two different.
  WriteBytes(g_game + "/bgm/both.ogg", music(0.5, 330));
  // The sweep rises from 200 to 2000 Hz, so the pitch gives the position: halfway, at 1 s, it is
  // 1100 Hz.
  WriteBytes(g_game + "/bgm/music2s.ogg", Ogg(Tone(44100, 2, 2.0, 200, 8000, 2000), 44100, 2));
  WriteBytes(g_game + "/bgm/loop.ogg", music(3.0, 220));
  Pack(g_game + "/BGM.KVA", {{"both.ogg", music(0.7, 550)},
                             {"arconly.ogg", music(0.5, 660)},
                             {"wavonly.wav", soundgen::MakeWave(Tone(44100, 2, 0.2, 440), 2, 44100)}});
  for (const char* n : {"s1", "both", "abcdefghijk"}) WriteBytes(g_game + "/se/" + n + ".ogg", effect(0.3, 880));
  WriteBytes(g_game + "/se/both.wav", soundgen::MakeWave(Tone(22050, 2, 0.3, 880), 2, 22050));
  WriteBytes(g_game + "/se/w1.wav", soundgen::MakeWave(Tone(22050, 2, 0.3, 770), 2, 22050));
  WriteBytes(g_game + "/se/env.ogg", effect(2.5, 300));
  const struct {
    const char* name;
    double seconds;
  } lengths[] = {{"half", 0.5}, {"one", 1.0}, {"onehalf", 1.5}, {"two", 2.0}};
  for (const auto& l : lengths) WriteBytes(g_game + "/se/" + l.name + ".ogg", effect(l.seconds, 500));
  // A wave of 1.3 s whose bytes tell every position apart.
  std::vector<int16_t> counting(22050 * 13 / 10 * 2);
  // The step of 7 is odd, so the masked sequence 1, 8, 15 and so on passes through all 32768
  // values before it repeats.
  for (size_t i = 0; i < counting.size(); i++) counting[i] = (int16_t)((i * 7 + 1) & 0x7FFF);
  WriteBytes(g_game + "/se/count.wav", soundgen::MakeWave(counting, 2, 22050));
  Pack(g_game + "/SE.KVA", {{"sarc.ogg", effect(0.3, 990)}, {"both.ogg", effect(0.6, 990)}});
  for (const char* n : {"ha0001", "aa0001", "hd0001", "zz0001"}) WriteBytes(g_game + "/cv/" + n + ".ogg", voice(0.4, 300));
  WriteBytes(g_game + "/cv/long0001.ogg", voice(3.0, 300));
  Pack(g_game + "/CV.KVA", {{"ab0009.ogg", voice(0.4, 350)}});
}

class SoundEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kiv-sound-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    g_root = dir;
    g_game = g_root + "/game";
    g_audioOut = g_root + "/out.wav";
    g_log = g_root + "/log.txt";
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    s.audioOut = g_audioOut;
    s.logFile = g_log;
    s.registryFile = g_root + "/registry.ini";
    // The settings have to be in place before StartPlatform, and the window class and window need
    // the started platform.
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestWindowProc;
    wc.lpszClassName = "KivSoundTest";
    ASSERT_TRUE(RegisterClassExA(&wc));
    g_hWnd = CreateWindowExA(0, "KivSoundTest", "sound", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(g_hWnd);
    MakeGame();
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failed removal there instead of throwing out of the
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  }
};
// Registered during static initialisation, so it is known before the tests run. GoogleTest takes
// ownership and deletes the object.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

// A read cursor over bytes the caller owns. pos stays within 0 and data->size(), so the
// subtraction in the read callback cannot wrap.
struct Memory {
  const std::vector<uint8_t>* data;
  size_t pos;
};

}  // namespace

const std::string& TempRoot() { return g_game; }
const std::string& AudioOut() { return g_audioOut; }
const std::string& LogFile() { return g_log; }

// Phase is accumulated sample by sample, which keeps a sweep free of jumps while the frequency
// changes. Channel c is shifted by c radians, so left and right differ and a swap would show. A
// freq2 of 0 or less means a constant tone.
std::vector<int16_t> Tone(int rate, int channels, double seconds, double freq, int amplitude, double freq2) {
  const size_t frames = (size_t)std::llround(seconds * rate);
  std::vector<int16_t> pcm(frames * channels);
  double phase = 0;
  for (size_t i = 0; i < frames; i++) {
    double f = freq2 > 0 ? freq + (freq2 - freq) * i / frames : freq;
    phase += 2 * M_PI * f / rate;
    for (int c = 0; c < channels; c++) pcm[i * channels + c] = (int16_t)std::lround(amplitude * std::sin(phase + c));
  }
  return pcm;
}

std::vector<uint8_t> Ogg(const std::vector<int16_t>& pcm, int rate, int channels) {
  std::vector<uint8_t> out;
  // ASSERT macros need a void function, so a failed encode is recorded with EXPECT and the caller
  // still gets whatever is in out.
  EXPECT_TRUE(soundgen::EncodeOggVorbis(pcm, channels, rate, 0.3f, &out));
  return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  // A failure leaves only this function: the test is marked failed, but the caller continues.
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives an empty vector. Stream buffer iterators do not skip
// whitespace, so binary data arrives unchanged.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& ogg) {
  Memory m{&ogg, 0};
  // The zeroed close_func tells vorbisfile that there is nothing to close.
  ov_callbacks cb{};
  cb.read_func = [](void* dst, size_t size, size_t n, void* src) -> size_t {
    auto* mem = static_cast<Memory*>(src);
    size_t bytes = std::min(size * n, mem->data->size() - mem->pos);
    memcpy(dst, mem->data->data() + mem->pos, bytes);
    mem->pos += bytes;
    // Like fread, this returns whole items and not bytes; 0 at the end of the data means end of
    // file.
    return size ? bytes / size : 0;
  };
  cb.seek_func = [](void* src, ogg_int64_t off, int whence) -> int {
    auto* mem = static_cast<Memory*>(src);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)mem->pos : (int64_t)mem->data->size();
    // Seeking to exactly the size is allowed, because vorbisfile seeks to the end to learn the
    // length.
    if (base + off < 0 || base + off > (int64_t)mem->data->size()) return -1;
    mem->pos = (size_t)(base + off);
    return 0;
  };
  cb.tell_func = [](void* src) -> long { return (long)static_cast<Memory*>(src)->pos; };
  OggVorbis_File vf;
  std::vector<int16_t> out;
  if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return out;
  char buffer[8192];
  int bitstream;
  long n;
  // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. The loop ends on 0 at the
  // end of the stream and also on a negative error code, keeping what was decoded so far.
  while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &bitstream)) > 0)
    out.insert(out.end(), reinterpret_cast<int16_t*>(buffer), reinterpret_cast<int16_t*>(buffer + n));
  ov_clear(&vf);
  return out;
}

std::vector<std::string> Boxes(size_t from) {
  std::ifstream in(g_log);
  std::vector<std::string> out;
  std::string line;
  size_t i = 0;
  while (std::getline(in, line))
    if (line.rfind("box ", 0) == 0 && i++ >= from) out.push_back(line);
  return out;
}
size_t BoxCount() { return Boxes().size(); }

// State left by the previous test is cleared before SoundInit. The archive globals point into
// engine_, so it must exist first and outlive them.
void SoundTest::SetUp() {
  BuildConfigDefaults(&g_ConfigDefault);
  ApplyConfigRecord(g_ConfigDefault);
  g_nBgmMode = g_nEnvMode = g_nSeMode = 0;
  g_nBgmKeep = 0;
  g_szBgmName[0] = g_szEnvName[0] = g_szSeName[0] = 0;
  g_nVoiceSpeaker = 127;
  for (int ch = 0; ch < kSoundChannels; ch++) {
    g_abFadeActive[ch] = 0;
    SoundChannel& c = Ch(ch);
    c.m_nLoopStart = c.m_nLoopEnd = -1;
    c.m_nPlayMode = SPM_NONE;
  }
  g_nWaitState = PND_NONE;
  g_nMessageMode = MM_NORMAL;
  snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", g_game.c_str());
  engine_ = std::make_unique<CKivBase>();
  g_app.m_pEngine = engine_.get();
  engine_->m_BgmArc.Open((g_game + "/BGM.KVA").c_str(), 0);
  engine_->m_SeArc.Open((g_game + "/SE.KVA").c_str(), 0);
  engine_->m_CvArc.Open((g_game + "/CV.KVA").c_str(), 0);
  engine_->m_CvArc.Close();
  g_pBgmArc = &engine_->m_BgmArc;
  g_pSeArc = &engine_->m_SeArc;
  g_pVoiceArc = nullptr;
  g_ends.clear();
  g_handleEnds = true;
  g_bSoundEnabled = SoundInit(g_hWnd);
  ASSERT_EQ(g_bSoundEnabled, 1);
}

// The sound system is released while the engine and its archives still exist, and the global
// pointers are cleared before engine_ frees what they point to.
void SoundTest::TearDown() {
  SoundRelease();
  g_bSoundEnabled = 0;
  g_pBgmArc = g_pSeArc = g_pVoiceArc = nullptr;
  g_app.m_pEngine = nullptr;
  engine_.reset();
}

// PeekMessageA does not wait, so this returns once the queue is empty. Messages posted by a
// handler during dispatch are delivered in the same call.
void SoundTest::Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Run(25) sleeps 10, 10 and 5 ms and pumps after each step, so an EndMessage tick can trail the
// actual end by up to a step. Run(0) does not pump at all.
void SoundTest::Run(DWORD ms) {
  for (DWORD done = 0; done < ms;) {
    DWORD step = std::min<DWORD>(10, ms - done);
    Sleep(step);
    done += step;
    Pump();
  }
}

// half is 0 or 1. The locked range ends at or before the buffer's end, so it never wraps and p1
// holds all of it: in a 1000-byte buffer, half 1 is bytes 500 to 999. A failed lock gives an empty
// vector.
std::vector<uint8_t> SoundTest::Half(int ch, int half) {
  SoundChannel& c = Ch(ch);
  DWORD size = c.m_BufferDesc.dwBufferBytes / 2;
  LPVOID p1, p2;
  DWORD n1, n2;
  std::vector<uint8_t> out;
  if (c.m_pBuffer->Lock(half * size, size, &p1, &n1, &p2, &n2, 0) != DS_OK) return out;
  out.assign(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
  c.m_pBuffer->Unlock(p1, n1, p2, n2);
  return out;
}

LONG SoundTest::Volume(int ch) {
  // DirectSound volumes run from -10000 to 0, so a result of 1 shows that GetVolume stored
  // nothing.
  LONG v = 1;
  Ch(ch).m_pBuffer->GetVolume(&v);
  return v;
}

}  // namespace kiv_test
