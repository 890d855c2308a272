// The fonts as a new machine has them: the font library's state is given
// back however the program ends, and a machine without a font for Japanese
// text is told so at the start. Every run has a font cache of its own that
// starts empty (run_kiv), as on a new machine.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// For the leak checks, which only the sanitizer build runs.

// A sanitizer option string with more options after those of the test's own
// environment (the later of two settings wins).
std::string OptionsWith(const char* variable, const std::string& more) {
  const char* v = getenv(variable);
  return (v && *v ? std::string(v) + ":" : std::string()) + more;
}

// The records of a leak checker's report, one string each: from a "Direct
// leak" or "Indirect leak" line to the blank line after its stack.
std::vector<std::string> Records(const std::string& report) {
  std::vector<std::string> out;
  bool inRecord = false;
  for (const std::string& line : Lines(report)) {
    if (line.rfind("Direct leak", 0) == 0 || line.rfind("Indirect leak", 0) == 0) {
      out.emplace_back();
      inRecord = true;
    } else if (line.empty()) {
      inRecord = false;
    }
    if (inRecord) out.back() += line + "\n";
  }
  return out;
}

// The reports the leak checker wrote under `base` ("base.PID").
std::string ReadReports(const std::string& dir, const std::string& base) {
  std::string all;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(base + ".", 0) == 0) all += ReadFile(dir + "/" + e->d_name);
    closedir(d);
  }
  return all;
}
#endif

// ---- the font library's state at the end ---------------------------------------------
struct Ending {
  const char* name;
  const char* scenario;
  int signal;  // sent once the log shows "capture ready.bmp"; 0: none
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

// At a prompt of the sample game, and while the quit question is up: by the
// session's end and by the system's request to end.
const Ending kEndings[] = {
    {"ScenarioEndAtAPrompt", "wait 4500\nend\n", 0},
    {"SessionEndDuringTheQuitQuestion", "wait 4500\nclose\nwait 500\nend\n", 0},
    {"TermDuringTheQuitQuestion", "wait 4500\nclose\nwait 500\ncapture ready.bmp\nwait 100000\n", SIGTERM},
};

class FontLibraryAtTheEnd : public ::testing::TestWithParam<Ending> {};

// Nothing the font library allocated is left when the program has ended:
// its state is given back, not merely still reachable. The leak checker
// counts memory that only globals hold as lost, and its report must name
// nothing allocated inside the library.
TEST_P(FontLibraryAtTheEnd, HoldsNothing) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs the leak checker of the sanitizer build";
#else
  const Ending& e = GetParam();
  const std::string name = std::string("font-library-") + e.name;
  const std::string dir = RunsDir() + "/" + name;
  KivOptions o;
  o.env = {
      {"ASAN_OPTIONS", OptionsWith("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:log_path=" + dir + "/leaks")},
      {"LSAN_OPTIONS", OptionsWith("LSAN_OPTIONS", "use_globals=0:exitcode=0")},
  };
  // On the real clock the program waits at "ready" until the signal comes.
  if (e.signal) o.env["KIV_CLOCK"] = "real";
  KivProcess p = StartKiv(name, e.scenario, o);
  if (e.signal) {
    for (int i = 0; i < 6000 && !Has(ReadFile(p.logPath), "capture ready.bmp"); i++) usleep(10000);
    ASSERT_TRUE(Has(ReadFile(p.logPath), "capture ready.bmp")) << ReadFile(p.logPath);
    kill(p.pid, e.signal);
  }
  KivRun r = WaitKiv(p, 120);
  EXPECT_EQ(r.exitCode, 0) << r.log << ReadReports(dir, "leaks");
  EXPECT_EQ(Last(r.log), "exit 0") << r.log;
  const std::string report = ReadReports(dir, "leaks");
  // The platform's never destroyed tables are always there: the check ran.
  ASSERT_FALSE(Records(report).empty()) << "no report of the leak checker in " << dir;
  for (const std::string& record : Records(report))
    EXPECT_TRUE(record.find("libfontconfig") == std::string::npos) << "left by the font library:\n" << record;
#endif
}

INSTANTIATE_TEST_SUITE_P(Table, FontLibraryAtTheEnd, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// ---- no font for Japanese text -----------------------------------------------------------
struct Fonts {
  const char* name;
  bool ownConfiguration;   // false: the tests' fonts (a Japanese and a Latin one)
  const char* fontFolder;  // of the tests' fonts, in the own configuration; null: none
  const char* face;        // the settings' face; null: the default settings
  const char* named;       // the face the box names; null: no box
};

void PrintTo(const Fonts& f, std::ostream* os) { *os << f.name; }

const Fonts kFonts[] = {
    {"NoFontAtAll", true, nullptr, nullptr, "ＭＳ ゴシック"},
    {"OnlyALatinFont", true, "latin", "IPAGothic", "IPAGothic"},
    {"TheJapaneseFont", false, nullptr, nullptr, nullptr},
    {"TheJapaneseFontByItsName", false, nullptr, "IPAGothic", nullptr},
};

class StartWithFonts : public ::testing::TestWithParam<Fonts> {};

// A box at the start names the face the text asks for and the package that
// brings a Japanese font, and says so in ASCII too (readable when no font
// draws Japanese); the program goes on and ends as always. With a Japanese
// font there is no box.
TEST_P(StartWithFonts, SaysWhenNoFontDrawsJapanese) {
  const Fonts& f = GetParam();
  const std::string name = std::string("fonts-") + f.name;
  KivOptions o;
  o.gameDir = CopyGame(name);
  if (f.face) {
    // The settings with that face (words 11 to 14).
    std::string settings = DefaultSettings();
    settings.replace(11 * 4, 16, std::string(f.face) + std::string(16 - std::string(f.face).size(), '\0'));
    mkdir((o.gameDir + "/save").c_str(), 0755);
    std::ofstream(o.gameDir + "/save/system.dat", std::ios::binary) << settings;
  }
  if (f.ownConfiguration) {
    const std::string dir = RunsDir() + "/" + name + "-fontconfig";
    mkdir(dir.c_str(), 0755);
    std::ofstream conf(dir + "/fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
    if (f.fontFolder) conf << "  <dir>" << KIV_TEST_FONTS_DIR << "/" << f.fontFolder << "</dir>\n";
    conf << "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n</fontconfig>\n";
    conf.close();
    o.env["FONTCONFIG_FILE"] = dir + "/fonts.conf";
  }
  KivRun r = RunKiv(name, "wait 4500\nend\n", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(Last(r.log), "exit 0") << r.log;
  std::vector<std::string> expected;
  if (f.named)
    expected.push_back(std::string("box KIV | 文章のフォント「") + f.named +
                       "」に使える日本語フォントが見つかりません。\\n"
                       "文字が表示されないか、四角で表示されます。\\n"
                       "日本語フォントをインストールしてください。\\n"
                       "（Debian の場合: sudo apt-get install fonts-ipafont-gothic）\\n"
                       "No Japanese font was found for the text, so it will be invisible or shown as boxes: "
                       "install one, e.g. on Debian: sudo apt-get install fonts-ipafont-gothic -> IDOK");
  EXPECT_EQ(Boxes(r.log), expected) << r.log;
}

INSTANTIATE_TEST_SUITE_P(Table, StartWithFonts, ::testing::ValuesIn(kFonts),
                         [](const ::testing::TestParamInfo<Fonts>& info) { return std::string(info.param.name); });

}  // namespace
