// The lines for the game's author on the standard error stream: each box
// about a script or a game file has one, naming the script file, the line
// number and the line as written (in UTF-8), what was expected and, for a
// missing file, the paths tried; a script in UTF-8 or with LF line ends is
// said so once per file. The boxes themselves keep their texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"
#include "tests/support/foreign_files.h"

namespace {

// The brand logo plays for about 3.5 s at start: the scripts run after it.
// Then the picture question of the quit is answered with its Yes button.
const char kAfterLogo[] = "wait 4000\n";
const char kQuitByYes[] = "close\nwait 300\nclick left 324 338\nwait 500\n";

std::string Box(const std::string& caption, const std::string& text) {
  return "box " + caption + " | " + text + " -> IDOK";
}

// The program's lines for the author, in order.
std::vector<std::string> Reports(const std::string& errors) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(errors))
    if (line.rfind("kiv: ", 0) == 0) out.push_back(line);
  return out;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Writes a script's bytes as they are (no conversion), replacing the copy's file.
void WriteRaw(const std::string& path, const std::string& bytes) {
  std::remove(path.c_str());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ScriptErrors, EachBoxNamesTheFileTheLineAsWrittenAndWhatWasExpected) {
  // Line numbers are those of the file: the comment line counts, although
  // the interpreter stores no line for it.
  const std::string script =
      "# 間違いのある行ばかり\n"    // 1
      "::START\n"                    // 2
      "bgonn(\"部屋\", 0, 0)\n"      // 3
      "spr(4)\n"                     // 4
      "%abc = 1\n"                   // 5
      "^jp(nolabel)\n"               // 6
      "chon(1, 5, 0, 0, 0, 1)\n"     // 7
      "bgon(\"nosuchroom\")\n"       // 8
      "^go(START:X)\n"               // 9
      "^gsb(NOFILE)\n"               // 10
      "chon(1, ch01, 0, 0, 0, 1)\n"  // 11
      "^wh(1 == 1)\n"                // 12
      "wait(1000)\n"                 // 13
      "^endw\n"                      // 14
      "::END\n";
  KivOptions o;
  o.gameDir = GameWithStart("errors-where", script);
  KivRun r = RunKiv("errors-where", std::string(kAfterLogo) + "wait 500\n" + kQuitByYes, o);
  EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;

  // The boxes are those the interpreter always showed.
  const std::vector<std::string> boxes = {
      Box("デバッグ", "コマンド bgonn は定義されていません。"),
      Box("デバッグ", "変数 abc が宣言されていません。"),
      Box("スクリプトエラー", "「 nolabel 」ラベルは存在しません。"),
      Box("デバッグ", "chonコマンドに不正な引数が渡されました。"),
      Box("ファイルオープンエラー", "不正なグラフィック指定：nosuchroom"),
      Box("スクリプトエラー", "^go のジャンプ先指定が間違っています。"),
      Box("エラー", "「 NOFILE 」スクリプトファイルは存在しません。"),
      Box("デバッグ", "名前付き定数 ch01 は定義されていません。"),
      Box("デバッグ", "chonコマンドに不正な引数が渡されました。"),
  };
  EXPECT_EQ(Boxes(r.log), boxes) << r.log;

  const std::string game = r.gameDir;
  const std::vector<std::string> expected = {
      "kiv: txt/START.TXT:3: コマンド bgonn は定義されていません。 | line: bgonn(\"部屋\", 0, 0) | expected: a "
      "command word, or the name of a macro defined before this line",
      "kiv: txt/START.TXT:5: 変数 abc が宣言されていません。 | line: %abc = 1 | expected: a variable declared before "
      "this line (var, def, array, global and the like)",
      "kiv: txt/START.TXT:6: 「 nolabel 」ラベルは存在しません。 | line: ^jp(nolabel) | expected: a line :nolabel in "
      "this section (up to the next ::label)",
      "kiv: txt/START.TXT:7: chonコマンドに不正な引数が渡されました。 | line: chon(1, 5, 0, 0, 0, 1) | expected: "
      "chon(sprite, image, x, y, cell, cells) with the picture's name in double quotes and a sprite that spr made",
      // Too few arguments: no box, only the line.
      "kiv: txt/START.TXT:8: bgon: 1 of its 3 arguments given; the missing ones read as 0 or empty | line: "
      "bgon(\"nosuchroom\") | expected: bgon(image, x, y)",
      "kiv: txt/START.TXT:8: 不正なグラフィック指定：nosuchroom | line: bgon(\"nosuchroom\") | expected: a picture of "
      "a plain file name: NAME.abm, NAME.bmp or NAME.dat (packed) in GRP/ or the graphics archive | tried: " +
          game + "/GRP/nosuchroom.abm, " + game + "/GRP/nosuchroom.bmp, " + game + "/GRP/nosuchroom.dat, " + game +
          "/GRP.KVA (member nosuchroom.abm), " + game + "/GRP.KVA (member nosuchroom.bmp), " + game +
          "/GRP.KVA (member nosuchroom.dat)",
      "kiv: txt/START.TXT:9: ^go のジャンプ先指定が間違っています。 | line: ^go(START:X) | expected: (file), "
      "(file.label), (.label) or ($variable) after the keyword",
      "kiv: txt/START.TXT:10: 「 NOFILE 」スクリプトファイルは存在しません。 | line: ^gsb(NOFILE) | expected: a "
      "script NOFILE at one of the places tried | tried: " +
          game + "/txt/NOFILE.TXT, " + game + "/SCR/NOFILE.scr, " + game + "/SCR.KVA (member NOFILE.SCR)",
      // The list ends at the argument at fault: the arguments after it are
      // not counted as missing.
      "kiv: txt/START.TXT:11: 名前付き定数 ch01 は定義されていません。 | line: chon(1, ch01, 0, 0, 0, 1) | expected: a "
      "named constant (LEFT, CENTER, SIZE, POS and the others), a number, a quoted string or a variable after its sign",
      "kiv: txt/START.TXT:11: chonコマンドに不正な引数が渡されました。 | line: chon(1, ch01, 0, 0, 0, 1) | expected: "
      "chon(sprite, image, x, y, cell, cells) with the picture's name in double quotes and a sprite that spr made",
  };
  EXPECT_EQ(Reports(r.errors), expected) << r.errors;
}

TEST(ScriptErrors, AScriptInUtf8OrWithLfLineEndsIsSaidSoOncePerFile) {
  // START is saved in UTF-8 (with CR LF): its text line breaks up into
  // stray bytes, each time the file is read; one box says so for the file. SECOND has LF line
  // ends: its "::START" runs on into the lines after it, so the label is not
  // found; START calls it twice, and is read again after each return. THIRD
  // is UTF-16 with CR LF, whose label is not found either.
  const std::string text = "これはＵＴＦ－８で書かれた文です。";
  const std::string start =
      "::START\r\n"
      "^gsb(SECOND)\r\n"
      "^gsb(SECOND)\r\n"
      "^gsb(THIRD)\r\n"
      "^wh(1 == 1)\r\n"
      "wait(1000)\r\n"
      "^endw\r\n"
      "::TEXT\r\n" +
      text + "\r\n::END\r\n";
  const std::string game = CopyGame("errors-encoding");
  WriteRaw(game + "/txt/START.TXT", start);
  WriteRaw(game + "/txt/SECOND.TXT", "::START\n^ret\n::END\n");
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("::START\r\n^ret\r\n::END\r\n")) utf16 += std::string{c, '\0'};
  WriteRaw(game + "/txt/THIRD.TXT", utf16);
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("errors-encoding", std::string(kAfterLogo) + "wait 500\n" + kQuitByYes, o);
  EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;

  const std::vector<std::string> reports = Reports(r.errors);
  const std::string utf8Note =
      "txt/START.TXT is UTF-8 text, but scripts are read as CP932 (Shift_JIS): save it as CP932 (scriptconv converts it)";
  const std::string lfNote =
      "txt/SECOND.TXT has LF line ends, but script lines end only at CR LF: save it with CR LF line ends";
  // Its bytes 0D 00 0A 00 are CR LF in UTF-16: no word of LF line ends.
  const std::string utf16Note =
      "txt/THIRD.TXT is UTF-16 text, but scripts are read as CP932 (Shift_JIS): save it as CP932 (scriptconv converts "
      "UTF-8 text)";
  EXPECT_EQ(Occurrences(r.errors, utf8Note), 1u) << r.errors;
  EXPECT_EQ(Occurrences(r.errors, lfNote), 1u) << r.errors;
  EXPECT_EQ(Occurrences(r.errors, utf16Note), 1u) << r.errors;
  EXPECT_EQ(Occurrences(r.errors, "has LF line ends"), 1u) << r.errors;
  EXPECT_EQ(Occurrences(r.errors, "note:"), 3u) << r.errors;

  // Boxes: the one box of the file START in UTF-8, in place of the boxes of
  // its garbled text line each time it is read, and the missing labels of
  // SECOND and THIRD.
  const std::string fileBox = Box(
      "デバッグ",
      "スクリプト「 txt/START.TXT 」は CP932（Shift_JIS）のテキストではありません。\\nCP932 で保存してください（UTF-8 "
      "のファイルは scriptconv で変換できます）。\\n読めない行の知らせは、この後は標準エラー出力にだけ書きます。\\n" +
          utf8Note);
  const std::string labelBox =
      Box("エラー", "「 START 」ラベルは存在しません。\\n「 SECOND 」ファイルを無効化します。");
  const std::string thirdBox =
      Box("エラー", "「 START 」ラベルは存在しません。\\n「 THIRD 」ファイルを無効化します。");
  EXPECT_EQ(Boxes(r.log), (std::vector<std::string>{fileBox, labelBox, labelBox, thirdBox})) << r.log;

  // A line for each: the stray bytes of the text line (line 9, shown as
  // written) each time START is read, and the missing labels, reported at
  // the line that called them.
  const std::string labelReport =
      "kiv: txt/START.TXT:%d: 「 START 」ラベルは存在しません。 「 SECOND 」ファイルを無効化します。 | line: "
      "^gsb(SECOND) | expected: a line ::START in txt/SECOND.TXT";
  const std::string thirdReport =
      "kiv: txt/START.TXT:4: 「 START 」ラベルは存在しません。 「 THIRD 」ファイルを無効化します。 | line: "
      "^gsb(THIRD) | expected: a line ::START in txt/THIRD.TXT | note: " +
      utf16Note;
  int labels = 0, thirds = 0, garbled = 0;
  for (const std::string& report : reports) {
    if (report.find("「 SECOND 」") != std::string::npos) {
      labels++;
      char want[512];
      snprintf(want, sizeof want, labelReport.c_str(), 1 + labels);
      EXPECT_EQ(report.substr(0, strlen(want)), want) << report;
    } else if (report.find("「 THIRD 」") != std::string::npos) {
      thirds++;
      EXPECT_EQ(report, thirdReport);
    } else {
      garbled++;
      EXPECT_EQ(report.rfind("kiv: txt/START.TXT:9: ", 0), 0u) << report;
      EXPECT_NE(report.find(" | line: " + text + " | expected: "), std::string::npos) << report;
    }
  }
  EXPECT_EQ(labels, 2) << r.errors;
  EXPECT_EQ(thirds, 1) << r.errors;
  // START was read four times, its text line giving the same lines each time.
  EXPECT_GE(garbled, 4) << r.errors;
  EXPECT_EQ(garbled % 4, 0) << r.errors;
  // The built-in text that stood for SECOND and THIRD returned to START each time.
  EXPECT_EQ(Occurrences(r.errors, "the script ends here"), 0u) << r.errors;
}

// The paths tried name the game's folder as its author knows it, also where
// the engine is shown it as "C:" (a folder deep in the file system, or here
// one whose name has a character CP932 lacks).
TEST(ScriptErrors, MissingFilesListThePathsTried) {
  for (const std::string name : {"errors-missing", "errors-missing-zoë"}) {
    SCOPED_TRACE(name);
    // No START script and no setup.ini.
    const std::string game = CopyGame(name);
    std::remove((game + "/txt/START.TXT").c_str());
    std::remove((game + "/setup.ini").c_str());
    KivOptions o;
    o.gameDir = game;
    KivRun r = RunKiv(name, std::string(kAfterLogo) + "wait 300\n" + kQuitByYes, o);
    EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;

    // The built-in text that stands for START ends the script with the box
    // that says so; its line for the author is the last.
    const std::vector<std::string> boxes = {
        Box("KIV", "初期化ファイルが開けませんでした。"),
        Box("エラー", "「 START 」スクリプトファイルは存在しません。"),
        Box("デバッグ", "^gsb / ^jsb のない ^ret が発行されました。\\n        スクリプトの実行を終了します。"),
    };
    EXPECT_EQ(Boxes(r.log), boxes) << r.log;
    const std::vector<std::string> expected = {
        "kiv: 初期化ファイルが開けませんでした。 | expected: the file setup.ini beside the program | tried: " + game +
            "/setup.ini, setup.ini at the root of each CD-ROM drive",
        "kiv: 「 START 」スクリプトファイルは存在しません。 | expected: a script START at one of the places tried | "
        "tried: " +
            game + "/txt/START.TXT, " + game + "/SCR/START.scr, " + game + "/SCR.KVA (member START.SCR)",
        "kiv: the script ends here: no ^gsb called the missing script or label",
    };
    EXPECT_EQ(Reports(r.errors), expected) << r.errors;
  }
}

TEST(ScriptErrors, AnArchiveThatIsNotThereIsNamedAmongThePathsTried) {
  // A game of loose files only: the archives the members were looked for in
  // are named by their paths all the same.
  const std::string script =
      "::START\n"
      "spr(1)\n"
      "bgon(\"nosuch\", 0, 0)\n"
      "bgmon(\"nosuch\", 0)\n"
      "seon(\"nosuch\", 0, 0)\n"
      "^wh(1 == 1)\n"
      "wait(1000)\n"
      "^endw\n"
      "::END\n";
  const std::string game = GameWithStart("errors-archives", script);
  for (const char* archive : {"GRP.KVA", "BGM.KVA", "SE.KVA"}) std::remove((game + "/" + archive).c_str());
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("errors-archives", std::string(kAfterLogo) + "wait 500\n" + kQuitByYes, o);
  EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;

  const std::vector<std::string> reports = Reports(r.errors);
  ASSERT_EQ(reports.size(), 3u) << r.errors;
  const std::string tried[] = {
      ", " + game + "/GRP.KVA (member nosuch.abm), " + game + "/GRP.KVA (member nosuch.bmp), " + game +
          "/GRP.KVA (member nosuch.dat)",
      ", " + game + "/BGM.KVA (member nosuch.ogg)",
      ", " + game + "/SE.KVA (member nosuch.ogg)",
  };
  for (size_t i = 0; i < 3; i++) {
    const std::string& line = reports[i];
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tried[i].size())), tried[i]) << line;
  }
}

TEST(ScriptErrors, ASoundFileThatCannotBePlayedIsNamedWithWhatItShouldBe) {
  // Music that is no Ogg Vorbis, and a sound effect of ADPCM samples.
  const std::string script =
      "::START\n"
      "bgmon(\"broken\", 0)\n"
      "seon(\"adpcm\", 0, 0)\n"
      "^wh(1 == 1)\n"
      "wait(1000)\n"
      "^endw\n"
      "::END\n";
  const std::string game = GameWithStart("errors-sound", script);
  WriteRaw(game + "/bgm/broken.ogg", std::string(4096, 'x'));
  const foreign::Bytes adpcm = foreign::Wave(foreign::WaveFormat(2, 2, 22050, 4, {0xF4, 0x07, 7, 0, 0, 1, 0, 0}, true, 2048),
                                             foreign::Bytes(2048, 0x5A));
  WriteRaw(game + "/se/adpcm.wav", std::string(adpcm.begin(), adpcm.end()));
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("errors-sound", std::string(kAfterLogo) + "wait 500\n" + kQuitByYes, o);
  EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;

  const std::vector<std::string> boxes = {
      Box("エラー", "PCMデータのオープンに失敗しました。"),
      Box("エラー", "PCMデータのオープンに失敗しました。"),
  };
  EXPECT_EQ(Boxes(r.log), boxes) << r.log;
  const std::vector<std::string> expected = {
      "kiv: txt/START.TXT:2: PCMデータのオープンに失敗しました。 | line: bgmon(\"broken\", 0) | expected: " + game +
          "/bgm/broken.ogg to be an Ogg Vorbis file",
      "kiv: txt/START.TXT:3: PCMデータのオープンに失敗しました。 | line: seon(\"adpcm\", 0, 0) | expected: a RIFF WAVE "
      "of 16-bit samples, or of whole 8, 24 or 32-bit PCM samples (this one: format 2, 4 bits)",
  };
  EXPECT_EQ(Reports(r.errors), expected) << r.errors;
}

TEST(ScriptErrors, MistakesThatShowNoBoxGetTheirLineToo) {
  // Each of these lines does nothing, or less than it says, and shows no box.
  std::string script =
      "::START\n"                           // 1
      "bgon(\"bg01\", 0, 0)\n"              // 2  a picture before any layers
      "spr(3)\n";                           // 3
  script += kMessageWindowLines;            // 4 to 13
  script +=
      "var %route\n"                        // 14
      "choff(7)\n"                          // 15 a sprite beyond the layers
      "ef(5, 1, 0, 0, 0, 100)\n"            // 16 the same for an effect
      "^jpp(stay)\n"                        // 17 a misspelled keyword
      "bgon(\"bg01\", 0, 0, 1)\n"           // 18 one argument too many
      "cvoff(1)\n"                          // 19 an argument to a command of none
      "ud(OL_RGB)\n"                        // 20 the cross-fade without its duration
      "cv(\"zz\")\n"                        // 21
      "\\c0001猫の\\snameが待っていた。\n"  // 22 a voice that is nowhere; no such variable
      "\n"                                  // 23
      "\\s%routeの道。\n"                   // 24 no name after \s
      "\n"                                  // 25
      "\\srouteの道。\n"                    // 26 a variable that holds no text
      "\n"                                  // 27
      "^wh(1 == 1)\n"                       // 28
      "wait(1000)\n"                        // 29
      "^endw\n"                             // 30
      ":stay\n"                             // 31
      "::END\n";
  KivOptions o;
  o.gameDir = GameWithStart("errors-silent", script);
  std::string scenario = std::string(kAfterLogo) + "wait 1500\n";
  for (int i = 0; i < 6; i++) scenario += "key Return\nwait 700\n";
  KivRun r = RunKiv("errors-silent", scenario + kQuitByYes, o);
  EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;
  EXPECT_EQ(Boxes(r.log), std::vector<std::string>{}) << r.log;

  const std::string game = r.gameDir;
  const std::string keywords =
      "one of ^jp, ^go, ^jsb, ^gsb, ^ret, ^if, ^elif, ^else, ^endi, ^sw, ^case, ^df, ^ends, ^wh, ^cont, ^brk, ^endw, "
      "^for, ^endf, ^do, ^untl, ^macro, ^endm after the ^";
  const std::string cat = "\\c0001猫の\\snameが待っていた。";
  const std::vector<std::string> expected = {
      "kiv: txt/START.TXT:2: bgon: there are no layers yet, so there is no sprite 0 for it | line: bgon(\"bg01\", 0, "
      "0) | expected: spr(n) before the first picture command: it makes the layers 0 to n - 1",
      "kiv: txt/START.TXT:15: choff: sprite 7 is not among the layers, so the command does nothing | line: choff(7) | "
      "expected: a sprite from 0 to 2, the layers spr(3) made",
      "kiv: txt/START.TXT:16: ef: sprite 5 is not among the layers, so the command does nothing | line: ef(5, 1, 0, "
      "0, 0, 100) | expected: a sprite from 0 to 2, the layers spr(3) made",
      "kiv: txt/START.TXT:17: ^jpp is no control keyword: the line does nothing | line: ^jpp(stay) | expected: " +
          keywords,
      "kiv: txt/START.TXT:18: bgon: 4 arguments given, but it takes 3; the ones after them are not read | line: "
      "bgon(\"bg01\", 0, 0, 1) | expected: bgon(image, x, y)",
      "kiv: txt/START.TXT:19: cvoff: 1 argument given, but it takes 0; the ones after them are not read | line: "
      "cvoff(1) | expected: cvoff",
      "kiv: txt/START.TXT:20: ud: 1 of the 2 arguments of this form given; the missing ones read as 0 or empty | "
      "line: ud(OL_RGB) | expected: ud(OL_RGB, ms): the cross-fade's duration",
      "kiv: txt/START.TXT:22: \\sname: the variable name is not declared, so nothing is inserted | line: " + cat +
          " | expected: a string variable $name declared before this line (var, def, global and the like)",
      "kiv: txt/START.TXT:22: the sound zz0001 is found nowhere, so it is not played | line: " + cat +
          " | expected: an Ogg Vorbis or RIFF WAVE sound at one of the places tried | tried: " + game +
          "/cv/zz0001.ogg, " + game + "/cv/zz0001.wav, " + game + "/CV.KVA (member zz0001.ogg)",
      "kiv: txt/START.TXT:24: \\s is followed by no variable name, so nothing is inserted | line: \\s%routeの道。 | "
      "expected: \\s and the name of a string variable, without its sign: \\sname inserts $name",
      "kiv: txt/START.TXT:26: \\sroute: route is no string variable, so nothing is inserted | line: \\srouteの道。 | "
      "expected: a string variable ($); str() turns a number into text in $reg",
  };
  EXPECT_EQ(Reports(r.errors), expected) << r.errors;
}

TEST(ScriptErrors, DamagedFilesAreSaidToBeDamagedAndAFaultRepeatedInAFileShowsOneBox) {
  std::string gen = "::START\n^ret\n::TEXT\n";
  const int pages = 300;
  for (int i = 1; i <= pages; i++) gen += "第" + std::to_string(i) + "ページの文。\n\n";
  gen += "印の前\\x印の後\n::END\n";
  const std::string script =
      "::START\n"                  // 1
      "spr(3)\n"                   // 2
      "bgon(\"bgcut\", 0, 0)\n"    // 3 a picture cut short
      "bgon(\"empty\", 0, 0)\n"    // 4 a picture that cannot be read
      "seon(\"nosuch\", 0, 0)\n"   // 5 the sound effects' archive is damaged
      "^gsb(CUT)\n"                // 6 a member of the script archive passes its end
      "^gsb(BAD)\n"                // 7 a member that is no packed block
      "^gsb(GEN)\n"                // 8 a figure in every text line
      "^gsb(GEN)\n"                // 9 read again
      "^wh(1 == 1)\n"              // 10
      "wait(1000)\n"
      "^endw\n"
      "::END\n";
  const std::string game = GameWithScripts("errors-damaged", {{"START", script}, {"GEN", gen}});
  const std::string picture = ReadFile(game + "/GRP/bg01.bmp");
  ASSERT_EQ(picture.size(), 1440054u);
  WriteRaw(game + "/GRP/bgcut.bmp", picture.substr(0, 102400));
  WriteRaw(game + "/GRP/empty.bmp", "");
  WriteRaw(game + "/SE.KVA", std::string(100, 'x'));
  // The script archive: BAD.SCR whole but no packed block (a small size, then
  // a code tree that runs past the block's end), CUT.SCR last and cut by the
  // end of the file.
  const std::string work = WorkDir("errors-damaged-archive");
  WriteRaw(work + "/BAD.SCR", std::string("\x40\0\0\0", 4) + std::string(60, '\xff'));
  WriteRaw(work + "/CUT.SCR", std::string(64, 'c'));
  const std::string kvatool = std::string(KIV_BINARY_DIR) + "/tools/kvatool/kvatool";
  std::remove((game + "/SCR.KVA").c_str());
  ASSERT_EQ(system((kvatool + " pack '" + game + "/SCR.KVA' '" + work + "/BAD.SCR' '" + work + "/CUT.SCR' && truncate -s -10 '" +
                    game + "/SCR.KVA'")
                       .c_str()),
            0);
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("errors-damaged", std::string(kAfterLogo) + "wait 500\n" + kQuitByYes, o);
  EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;

  // The Parts' boxes, each kind of markup fault in GEN once.
  const std::vector<std::string> boxes = {
      Box("ファイルリードエラー", "不正なグラフィック指定：" + game + "\\GRP\\empty.bmp"),
      Box("警告", "「 nosuch 」　サウンドファイルオープンに失敗しました。"),
      Box("エラー", "「 CUT 」スクリプトファイルは存在しません。"),
      Box("エラー", "「 BAD 」スクリプトファイルは存在しません。"),
      Box("表示文字列が不正です。", "第1"),
      Box("表示文字列が不正です", "印の前"),
  };
  // (Where the engine is shown the game's folder as "C:", a build deep in
  // the file system, the box writes the real folder with a "/" after it.)
  std::vector<std::string> shown = Boxes(r.log);
  for (std::string& box : shown)
    if (size_t at = box.find(game + "/GRP\\"); at != std::string::npos) box[at + game.size()] = '\\';
  EXPECT_EQ(shown, boxes) << r.log;

  const std::vector<std::string> reports = Reports(r.errors);
  ASSERT_GE(reports.size(), 5u) << r.errors;
  const std::vector<std::string> expected = {
      "kiv: txt/START.TXT:3: " + game +
          "/GRP/bgcut.bmp: the picture file is cut short: its 102400 bytes end before its last pixel, and what is "
          "missing is drawn empty | line: bgon(\"bgcut\", 0, 0) | expected: 1440054 bytes, as its header says: 24-bit "
          "rows of 800x600 pixels from byte 54",
      "kiv: txt/START.TXT:4: 不正なグラフィック指定：" + game +
          "/GRP/empty.bmp | line: bgon(\"empty\", 0, 0) | expected: a picture file the program reads: a BMP or an ABM "
          "picture",
      "kiv: txt/START.TXT:5: 「 nosuch 」　サウンドファイルオープンに失敗しました。 | line: seon(\"nosuch\", 0, 0) | "
      "expected: an Ogg Vorbis or RIFF WAVE sound at one of the places tried | tried: " +
          game + "/se/nosuch.ogg, " + game + "/se/nosuch.wav, " + game +
          "/SE.KVA (not a readable archive: shorter than its header)",
      "kiv: txt/START.TXT:6: 「 CUT 」スクリプトファイルは存在しません。 | line: ^gsb(CUT) | expected: a script CUT at "
      "one of the places tried | tried: " +
          game + "/txt/CUT.TXT, " + game + "/SCR/CUT.scr, " + game +
          "/SCR.KVA (member CUT.SCR damaged: it passes the end of the archive)",
      "kiv: txt/START.TXT:7: 「 BAD 」スクリプトファイルは存在しません。 | line: ^gsb(BAD) | expected: a script BAD at "
      "one of the places tried | tried: " +
          game + "/txt/BAD.TXT, " + game + "/SCR/BAD.scr, " + game +
          "/SCR.KVA (member BAD.SCR damaged: not a packed block that unpacks)",
  };
  EXPECT_EQ(std::vector<std::string>(reports.begin(), reports.begin() + 5), expected) << r.errors;
  // Every fault of GEN has its line, at each of the two reads.
  std::vector<std::string> rest(reports.begin() + 5, reports.end());
  ASSERT_EQ(rest.size(), 2u * (pages + 1)) << r.errors;
  for (size_t i = 0; i < rest.size(); i++) {
    const size_t k = i % (pages + 1);
    const std::string place = "kiv: txt/GEN.TXT:" + std::to_string(k < pages ? 4 + 2 * k : 4 + 2 * pages) + ": ";
    EXPECT_EQ(rest[i].rfind(place, 0), 0u) << rest[i];
  }
}

}  // namespace
