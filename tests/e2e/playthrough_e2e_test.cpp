// The sample game played through as a player would, headless, in two
// launches of one game folder: the first from the brand logo through the
// opening, the title and the first chapter's first answer to the first
// ending (with a quick save and a quick load on the way), then the extras;
// the second straight to the title (the opening is not replayed), through
// the settings (display modes 1 and 2, effect cut) and the other answer to
// the second ending, then the extras again. Checked at the moments that
// matter: the face's mouth during its voice, a message with a variable's
// text in it, the middle of a transition, the movie's picture, the marks in
// "global.dat" after each ending, the galleries and the endings list that
// show them, and no box on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }

// The places a player clicks. The message window lies at (20, 400); its
// buttons (48 x 24 cells) along y 438..462.
const std::string kAdvance = Click(400, 100);
const std::string kQuickSave = Click(474, 450);
const std::string kQuickLoad = Click(526, 450);
// The yes of the yes/no questions.
const std::string kYes = Click(324, 338);
// The title's buttons (220 x 48 from y 110, 56 apart) and the extras' (from
// y 90, 52 apart).
std::string TitleButton(int i) { return Click(400, 134 + 56 * i); }
std::string ExtraButton(int i) { return Click(400, 114 + 52 * i); }
// A choice item: the question on the window's first text line, the items below.
std::string ChoiceItem(int i) { return Click(200, 478 + 26 * (1 + i) + 12); }
std::string Shot(const std::string& name) { return "capture " + name + ".bmp\n"; }
// `n` pages (or line prompts) clicked through, `ms` apart.
std::string Pages(int n, int ms = 700) {
  std::string s;
  for (int i = 0; i < n; i++) s += kAdvance + Wait(ms);
  return s;
}

// The face of the voiced conversation: 200 x 240 centred at x 400, its top at
// y 110; its mouth 32 x 24 at (84, 153) of the face.
constexpr int kMouthX = 384, kMouthY = 263, kMouthW = 32, kMouthH = 24;

// From the title's first button to the first chapter's choice, then the
// chosen answer and the pages up to the voiced conversation, whose voice is
// captured every 150 ms as `prefix`-mouthN; then the two other voices and the
// shells' count, to the first page of the route.
std::string FirstChapter(int pick, const std::string& prefix) {
  std::string s = TitleButton(0) + Wait(2500) + kAdvance + Wait(800) + ChoiceItem(pick) + Wait(800);
  // The answers: the bottle, three shells (line prompts), the pocket and
  // Akari's word; or the walk back and Akari's word.
  s += Pages(pick == 0 ? 6 : 2);
  // The face appears (300 ms) and speaks for about two seconds; then it
  // listens.
  for (int i = 0; i < 8; i++) s += Wait(150) + Shot(prefix + "mouth" + std::to_string(i));
  s += Wait(1500);
  for (int i = 0; i < 4; i++) s += Wait(150) + Shot(prefix + "rest" + std::to_string(i));
  s += kAdvance + Wait(900);
  // The old man, the fisherman, the shells' count (captured as
  // `prefix`-shells once typed).
  return s + Pages(2) + Wait(1500) + Shot(prefix + "shells") + Pages(1);
}

// The character cells of the window's first text line (from x 60, 21 pixels
// apart at the game's font), '#' for one with text in it and '.' for an
// empty one.
std::string TextCells(const Capture& c, int n) {
  std::string cells;
  for (int i = 0; i < n; i++) cells += Count(c, 60 + 21 * i, 478, 81 + 21 * i, 500, White) > 2 ? '#' : '.';
  return cells;
}

// From the title, the extras: their menu, the CG gallery (album 0, then
// album 1), the replay, the endings list, each captured as NAME-`suffix`;
// then quit.
std::string ExtrasAndQuit(const std::string& suffix) {
  std::string s = TitleButton(3) + Wait(1500) + Shot("extras-" + suffix) + ExtraButton(0) + Wait(2500) + Shot("cg0-" + suffix) + Click(35, 208) +
                  Wait(1500) + Shot("cg1-" + suffix) + "click right\n" + Wait(2500);
  s += ExtraButton(1) + Wait(2500) + Shot("hm-" + suffix) + "click right\n" + Wait(2500);
  s += TitleButton(3) + Wait(1500) + ExtraButton(3) + Wait(2000) + Shot("end-" + suffix) + Click(600, 400) + Wait(2000);
  return s + ExtraButton(5) + Wait(1500) + TitleButton(4) + Wait(800) + kYes + Wait(2000);
}

// The marks of "global.dat": integer records {name + 0x80 per byte, 0x80,
// zeros to floor((L + 5) / 4) words, type 37, value}, ended by "RF".
std::map<std::string, int32_t> GlobalMarks(const std::string& bytes) {
  std::map<std::string, int32_t> marks;
  size_t at = 0;
  while (at + 4 <= bytes.size() && bytes.compare(at, 3, std::string("RF\0", 3)) != 0) {
    std::string name;
    size_t end = at;
    while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) != 0x80) {
      name += static_cast<char>(static_cast<uint8_t>(bytes[end]) - 0x80);
      end++;
    }
    at += (name.size() + 5) / 4 * 4;
    if (at + 8 > bytes.size()) break;
    const auto word = [&](size_t w) {
      uint32_t v = 0;
      for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[w + i])) << (8 * i);
      return static_cast<int32_t>(v);
    };
    if (word(at) != 37) break;  // the sample game keeps integers only
    marks[name] = word(at + 4);
    at += 8;
  }
  return marks;
}

// The movie's picture: an evening sky above two thirds of its height, bands
// of sea below.
bool Sky(uint32_t c) { return R(c) + B(c) > 250; }
bool Sea(uint32_t c) { return B(c) > R(c) + 30 && R(c) < 140; }

// How many of the captures named prefix0.. prefix(n-1) show their rectangle
// differently from the first.
int Different(const std::string& dir, const std::string& prefix, int n, int x, int y, int w, int h) {
  const Capture first = LoadCapture(dir + prefix + "0.bmp");
  int differ = 0;
  for (int i = 1; i < n; i++) {
    const Capture c = LoadCapture(dir + prefix + std::to_string(i) + ".bmp");
    if (!first.ok || !c.ok) return -1;
    differ += Differing(first, c, x, y, x + w, y + h) > 0;
  }
  return differ;
}

TEST(PlayThrough, BothEndingsFromTheBrandLogoWithAQuickSaveAndLoad) {
  constexpr int kMovieShots = 8;
  // ---- the first launch: the opening, the first ending, the extras --------------------
  std::string s = Wait(8000);
  // The dream of the seaside (four narrated pictures), the prologue and the
  // shore (seven pages) to the title.
  s += Pages(4, 2500) + Wait(1500) + Pages(7, 1000) + Wait(1000) + Shot("title1");
  s += FirstChapter(0, "a-");
  // The bottle and the bag (a page), the letter in sepia, the full moon,
  // then the colour back through the 640x480 mask, caught in its middle.
  s += kAdvance + Wait(1500) + kAdvance + Wait(800) + Shot("before-mask") + kAdvance + Wait(400) +
       Shot("mask-middle") + Wait(1400) + Shot("after-mask");
  // The moonlit night, then Akari's page: quick save on it, one page on (the
  // ending's last page), quick load (with its question) back to it.
  s += kAdvance + Wait(2000) + kAdvance + Wait(800) + Shot("saved") + kQuickSave + Wait(500) + kAdvance + Wait(800) +
       Shot("one-on") + kQuickLoad + Wait(800) + kYes + Wait(1500) + Shot("loaded");
  // One click on the page the load put back brings the ending's page, the
  // click there the movie (4 s). Its player's thread keeps its own pace, so
  // that on a loaded machine its pictures come late: a capture every half
  // second.
  s += Pages(1, 1500) + kAdvance;
  for (int i = 0; i < kMovieShots; i++) s += Wait(500) + Shot("movie" + std::to_string(i));
  s += Wait(5000 - 500 * kMovieShots);
  // The fade of the music, the return to the title.
  s += Wait(3000) + Shot("title-after-a");
  s += ExtrasAndQuit("a");

  const KivRun first = RunKiv("playthrough-1", s, {{}, "", 600});
  ASSERT_EQ(first.exitCode, 0) << first.log;
  EXPECT_EQ(Last(first.log), "exit 0");
  EXPECT_TRUE(Boxes(first.log).empty()) << first.log;
  EXPECT_EQ(first.errors, "");  // nor a line for the author (a command short of arguments, say)
  EXPECT_FALSE(Has(first.log, "session end")) << first.log;
  const std::string dir1 = first.workDir + "/";

  // The marks of the first ending: its CG (and the dusk of the letter), its
  // scene, its row in the endings list; and the opening, seen.
  std::map<std::string, int32_t> marks = GlobalMarks(ReadFile(first.gameDir + "/save/global.dat"));
  for (const char* mark : {"END01", "ev01", "bg02", "hs01", "hs02", "opening"})
    EXPECT_EQ(marks.count(mark) ? marks[mark] : 0, 1) << mark;
  for (const char* mark : {"END02", "ev02", "bg01", "hs03"}) EXPECT_EQ(marks.count(mark), 0u) << mark;

  // The shells' count, inserted from a variable, and the rest of its line:
  // "今日までに拾った貝がらは、３個になった。", twenty characters.
  const Capture shells = LoadCapture(dir1 + "a-shells.bmp");
  EXPECT_TRUE(shells.ok) << "no capture of the shells' count";
  if (shells.ok) {
    EXPECT_EQ(TextCells(shells, 30), std::string(20, '#') + std::string(10, '.'));
  }

  // The window's buttons are on the story's pages, and off at the title and
  // the extras, where they would do nothing.
  if (shells.ok) {
    EXPECT_GT(WindowButtonPixels(shells), 1000);
  }
  for (const char* name : {"title1", "title-after-a", "extras-a"}) {
    const Capture c = LoadCapture(dir1 + name + ".bmp");
    EXPECT_TRUE(c.ok) << name;
    if (c.ok) {
      EXPECT_EQ(WindowButtonPixels(c), 0) << name;
    }
  }

  // The face's mouth moves while its voice plays, and rests after it.
  EXPECT_GT(Different(dir1, "a-mouth", 8, kMouthX, kMouthY, kMouthW, kMouthH), 0);
  EXPECT_EQ(Different(dir1, "a-rest", 4, kMouthX, kMouthY, kMouthW, kMouthH), 0);

  // The quick load put back the page of the quick save: Akari's words.
  const Capture saved = LoadCapture(dir1 + "saved.bmp"), loaded = LoadCapture(dir1 + "loaded.bmp");
  const Capture oneOn = LoadCapture(dir1 + "one-on.bmp");
  // That page's moonlit night shows the moon whole (its disc about x 496
  // from y 32 to 144) and its road on the sea above the window (from y 304).
  if (saved.ok) {
    const auto light = [](uint32_t c) { return Brightness(c) > 450; };
    EXPECT_FALSE(light(saved.At(496, 20)));
    EXPECT_EQ(Count(saved, 496, 40, 497, 136, light), 96);
    EXPECT_GT(Count(saved, 396, 310, 596, 426, light), 500);
  }
  if (saved.ok && loaded.ok && oneOn.ok) {
    // The text's pixels (a page read already comes back in the colour of
    // read text, which changes its edges a little).
    const auto text = [](uint32_t c) { return Brightness(c) > 450; };
    const int otherPage = DifferingBy(saved, oneOn, 60, 478, 660, 560, text);
    EXPECT_GT(otherPage, 300) << "one page on";
    EXPECT_LT(DifferingBy(saved, loaded, 60, 478, 660, 560, text) * 3, otherPage) << "the quick-saved page again";
  }

  // The mask transition's middle is neither its start nor its end.
  const Capture from = LoadCapture(dir1 + "before-mask.bmp"), middle = LoadCapture(dir1 + "mask-middle.bmp"),
                to = LoadCapture(dir1 + "after-mask.bmp");
  // Before it, the shell's close-up in the flashback (120 x 90 at (600, 300))
  // stands whole above the window: the four sides of its dark frame, two
  // pixels wide, all there.
  if (from.ok) {
    const auto frame = [](uint32_t c) { return Brightness(c) < 180; };
    EXPECT_EQ(Count(from, 600, 300, 720, 302, frame), 240);
    EXPECT_EQ(Count(from, 600, 388, 720, 390, frame), 240);
    EXPECT_EQ(Count(from, 600, 300, 602, 390, frame), 180);
    EXPECT_EQ(Count(from, 718, 300, 720, 390, frame), 180);
  }
  if (from.ok && middle.ok && to.ok) {
    EXPECT_GT(Differing(middle, from, 0, 0, 800, 400, 12, 4), 1000);
    EXPECT_GT(Differing(middle, to, 0, 0, 800, 400, 12, 4), 1000);
    EXPECT_GT(Differing(from, to, 0, 0, 800, 400, 12, 4), 5000);
  }

  // The movie at (240, 180) over the game's picture, in one of the captures.
  int movieShown = 0;
  for (int i = 0; i < kMovieShots; i++) {
    const Capture movie = LoadCapture(dir1 + "movie" + std::to_string(i) + ".bmp");
    movieShown += movie.ok && Sky(movie.At(300, 200)) && Sea(movie.At(300, 400));
  }
  EXPECT_GT(movieShown, 0);

  // ---- the second launch: the title at once, the settings, the second ending ----------
  s = Wait(6000) + Shot("title2");
  // The settings: full screen scaled (the 800x600 picture on the 1024x768
  // desktop: clicks in client coordinates, 1.28 times the game's), full screen
  // at 800x600, the window again; effect cut on; return.
  s += TitleButton(2) + Wait(1500) + Click(421, 120) + Wait(1000) + Click(765, 154) + Wait(1000) + Click(301, 120) +
       Wait(1000) + Click(550, 168) + Wait(500) + Click(727, 552) + Wait(1500);
  s += FirstChapter(1, "b-");
  // The lighthouse's stairs, the rain (a line, then Akari's page); the girl of
  // the dream, then every transition (cut short by the effect cut); the
  // morning, the gull's path, its glide and Akari's word; the lighthouse's
  // picture, Akari, the ending's last page, the music's fade and the title.
  s += Pages(2) + Pages(1) + Pages(1, 4000) + Pages(1) + Pages(1, 2500) + Pages(1, 1500) + Pages(3) + kAdvance +
       Wait(3000) + Shot("title-after-b");
  s += ExtrasAndQuit("b");

  KivOptions again;
  again.gameDir = first.gameDir;
  again.timeoutSeconds = 600;
  const KivRun second = RunKiv("playthrough-2", s, again);
  ASSERT_EQ(second.exitCode, 0) << second.log;
  EXPECT_EQ(Last(second.log), "exit 0");
  EXPECT_TRUE(Boxes(second.log).empty()) << second.log;
  EXPECT_EQ(second.errors, "");
  const std::string dir2 = second.workDir + "/";
  // The display modes as the settings switched them.
  const std::vector<std::string> modes = WithPrefix(second.log, "mode ");
  EXPECT_EQ(std::set<std::string>(modes.begin(), modes.end()),
            (std::set<std::string>{"mode 0", "mode 1", "mode 2"}))
      << second.log;

  marks = GlobalMarks(ReadFile(second.gameDir + "/save/global.dat"));
  for (const char* mark : {"END01", "END02", "ev01", "ev02", "bg01", "bg02", "hs01", "hs02", "hs03"})
    EXPECT_EQ(marks.count(mark) ? marks[mark] : 0, 1) << mark;

  // The second launch went straight to the title: the same picture as the
  // title of the first launch's end.
  const Capture title2 = LoadCapture(dir2 + "title2.bmp"), titleA = LoadCapture(dir1 + "title-after-a.bmp");
  if (title2.ok && titleA.ok) {
    EXPECT_LT(Differing(title2, titleA, 0, 0, 800, 400, 24, 4), 200);
    EXPECT_EQ(WindowButtonPixels(title2), 0);
  }

  // The galleries fill as the endings are reached: album 1's first picture
  // and the replay's third scene appear after the second ending; the endings
  // list's second row gets its title. What the first ending unlocked stays.
  const auto compare = [&](const std::string& name, int x, int y, int w, int h, bool changes) {
    const Capture a = LoadCapture(dir1 + name + "-a.bmp"), b = LoadCapture(dir2 + name + "-b.bmp");
    if (!a.ok || !b.ok) return;
    const int differ = Differing(a, b, x, y, x + w, y + h, 24);
    if (changes)
      EXPECT_GT(differ, 500) << name << " at " << x << "," << y;
    else
      EXPECT_LT(differ, 50) << name << " at " << x << "," << y;
  };
  compare("cg1", 190, 100, 60, 110, true);   // album 1, slot 0 (right of the album tabs)
  compare("cg0", 300, 100, 150, 110, false);  // album 0, slot 1: the moonlit night
  compare("hm", 490, 100, 150, 110, true);   // replay slot 2: the dream in the rain
  compare("hm", 300, 100, 150, 110, false);  // replay slot 1: the letter
  compare("end", 68, 130, 360, 18, true);    // the endings list's second row
  compare("end", 68, 102, 360, 18, false);   // its first row

  // The settings are kept: effect cut on, the window mode.
  const std::string settings = ReadFile(second.gameDir + "/save/system.dat");
  ASSERT_EQ(settings.size(), 1292u);
  EXPECT_EQ(static_cast<uint8_t>(settings[0]), 0);       // display mode: window
  EXPECT_EQ(static_cast<uint8_t>(settings[4 * 4]), 1);   // effect cut
}

}  // namespace
