// The author's lines on the standard error stream: one line a report, in
// UTF-8 whether the script line came as CP932 or as UTF-8, with the parts
// that are known.
#include "base/report.h"

#include "base/arc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The engine's texts are CP932 here (this file is compiled as engine code);
// the expected output is UTF-8, written as u8 literals.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

FaultPlace g_place;
bool g_placed = false;

bool TestPlace(FaultTopic, FaultPlace* place) {
  *place = g_place;
  return g_placed;
}

std::string Report(const char* text, const char* expected = nullptr, const std::vector<std::string>& tried = {}) {
  testing::internal::CaptureStderr();
  ReportFault(FaultTopic::kScript, text, expected, tried);
  return testing::internal::GetCapturedStderr();
}

struct Case {
  const char* what;
  FaultPlace place;
  bool placed;
  const char* text;
  const char* expected;
  std::vector<std::string> tried;
  std::string out;
};

TEST(Report, OneLineOfUtf8WithThePartsThatAreKnown) {
  SetFaultPlaceSource(TestPlace);
  const std::vector<Case> cases = {
      {"a CP932 line", {"txt/START.TXT", 3, "bgonn(\"部屋\", 0, 0)", false, ""}, true,
       "コマンド bgonn は定義されていません。", "a command word", {},
       U8(u8"kiv: txt/START.TXT:3: コマンド bgonn は定義されていません。 | line: bgonn(\"部屋\", 0, 0) | expected: a "
          u8"command word\n")},
      {"a UTF-8 line, with the file's note", {"txt/A.TXT", 8, U8(u8"これは文です。"), true, "txt/A.TXT is UTF-8"},
       true, "表示文字列が不正です。", nullptr, {},
       U8(u8"kiv: txt/A.TXT:8: 表示文字列が不正です。 | line: これは文です。 | note: txt/A.TXT is UTF-8\n")},
      {"a file as a whole, a two-line box", {"txt/B.TXT", 0, "", false, ""}, true,
       "「 START 」ラベルは存在しません。\n「 B 」ファイルを無効化します。", "a line ::START", {},
       U8(u8"kiv: txt/B.TXT: 「 START 」ラベルは存在しません。 「 B 」ファイルを無効化します。 | expected: a line "
          u8"::START\n")},
      {"no place, the paths tried", {}, false, "「 START 」スクリプトファイルは存在しません。", nullptr,
       {"/g/txt/START.TXT", "/g/SCR.KVA (member START.SCR)"},
       U8(u8"kiv: 「 START 」スクリプトファイルは存在しません。 | tried: /g/txt/START.TXT, /g/SCR.KVA (member "
          u8"START.SCR)\n")},
      {"an indented second line", {}, false, "一行目\n        二行目", nullptr, {}, U8(u8"kiv: 一行目 二行目\n")},
  };
  for (const Case& c : cases) {
    g_place = c.place;
    g_placed = c.placed;
    EXPECT_EQ(Report(c.text, c.expected, c.tried), c.out) << c.what;
  }
  SetFaultPlaceSource(nullptr);
}

TEST(Report, ALongLineIsCutAtACharacter) {
  SetFaultPlaceSource(TestPlace);
  // 239 single bytes, then two-byte characters: the cut falls after the
  // last whole character within 240 bytes.
  g_place = {"txt/C.TXT", 1, std::string(239, 'a') + "あいう", false, ""};
  g_placed = true;
  EXPECT_EQ(Report("x"), "kiv: txt/C.TXT:1: x | line: " + std::string(239, 'a') + "...\n");
  SetFaultPlaceSource(nullptr);
}

TEST(Report, PathsAreShownWithSlashesAndCharactersKeptWhole) {
  // "ソ" is 0x83 0x5C in CP932: its trail byte is no separator.
  EXPECT_EQ(ShownPath("C:\\game\\ソ\\txt"), "C:/game/ソ/txt");
  // A folder given with its separator and joined with one more: one shows.
  EXPECT_EQ(ShownPath("/g/\\CV.KVA"), "/g/CV.KVA");
  EXPECT_EQ(ShownPath("/g/ソ\\\\save"), "/g/ソ/save");
}

TEST(Report, AnArchiveMemberIsShownWithWhatKeepsItFromBeingRead) {
  CArc missing;
  missing.Open("/nonexistent/GRP.KVA", 0);
  EXPECT_EQ(ShownMember(missing, "bg.bmp"), "/nonexistent/GRP.KVA (member bg.bmp)");
  EXPECT_EQ(DamagedPlace("/g/SCR/A.scr", "not a packed block"), "/g/SCR/A.scr (damaged: not a packed block)");
  EXPECT_EQ(DamagedPlace("/g/SCR.KVA (member A.SCR)", "not a packed block"),
            "/g/SCR.KVA (member A.SCR damaged: not a packed block)");
}

}  // namespace
