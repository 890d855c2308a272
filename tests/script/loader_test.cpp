// The line normaliser and the script loader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "script/frame.h"
#include "script/loader.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"
#include "tools/kvatool/huff_pack.h"
#include "tools/kvatool/kva_write.h"

namespace {

using scripttest::ScriptTest;
using scripttest::U8;
using Lines = std::vector<std::string>;

// Every line ReadScriptLine makes of a text.
Lines Normalise(const std::string& text) {
  // Filled with a letter so that a line whose closing NUL was not written shows up as trailing
  // X's.
  std::vector<char> buffer(kLineBufferSize, 'X');
  Lines lines;
  const char* p = text.c_str();
  while (ReadScriptLine(buffer.data(), &p)) {
    lines.push_back(buffer.data());
    // Stops a reader that returns lines without moving forward; the check below then finds the
    // text not used up.
    if (lines.size() > 1000) break;
  }
  EXPECT_EQ(*p, 0);
  return lines;
}

// The source text goes through ReadScriptLine under the given script mode; lines and boxes are all
// it may produce, in order.
struct NormCase {
  const char* what;
  std::string source;
  int mode;
  Lines lines;
  std::vector<std::string> boxes;
};

// The first two messages differ only in the full stop before the bar. Both are followed by the
// part of the line read so far, while the bad name box stands alone.
const std::string kBadEscape = U8(u8"表示文字列が不正です | ");
const std::string kStray = U8(u8"表示文字列が不正です。 | ");
const std::string kBadName = U8(u8"デバッグ | 名前表示指定が不正です。");

// In mode 0 text lines that follow each other become one with a written \n between them: "あい" and
// "うえ" give "あい\nうえ". In mode 2 they stay apart, except after a speaker name or a closing voice
// escape. A bad escape drops the rest of its line, but a stray byte only ends it: "あbc" gives
// "あb", and the "c" left over is read as a code line. The second byte of 表 is 0x5C in Shift-JIS,
// the code of a backslash, so the reader has to go by whole characters.
std::vector<NormCase> NormCases() {
  return {
      // code lines
      {"blanks and a comment", "  wait ( 100 )\t# a comment\r\n", 0, {"wait(100)"}, {}},
      {"comment lines take no line", "# one\r\n\t# two\r\nnop\r\n", 0, {"nop"}, {}},
      {"blanks go inside quotes too", "$a = \"x y\" + \"z\"\r\n", 0, {"$a=\"xy\"+\"z\""}, {}},
      {"# ends a code line even in quotes", "title(\"a#b\")\r\n", 0, {"title(\"a"}, {}},
      {"labels", "::START\r\n :loc \r\n", 0, {"::START", ":loc"}, {}},
      {"window select is a code line", "> 2\r\n>%w\r\n", 0, {">2", ">%w"}, {}},
      {"two-byte names in code lines", "def名前 10\r\n", 0, {"def名前10"}, {}},
      {"empty lines", "\r\n   \r\nnop\r\n", 0, {"", "", "nop"}, {}},
      {"any other first byte gives an empty line", "*junk\r\n]x\r\nnop\r\n", 0, {"", "", "nop"}, {}},
      {"the last line without CR LF", "nop\r\nwait(1)", 0, {"nop", "wait(1)"}, {}},
      {"comments and blanks at the end give no line", "nop\r\n# end\r\n  ", 0, {"nop"}, {}},
      {"a lone CR or LF does not end a code line", "a\rb\nc\r\n", 0, {"a\rb\nc"}, {}},
      // choice lists
      {"a choice over several lines", "/はい/\r\n  いいえ # note\r\n/また//ignored\r\nnop\r\n", 0,
       {"/はい/いいえ/また//", "nop"}, {}},
      {"single bytes in a choice are dropped", "/はいx1$/い_いえ//\r\n", 0, {"/はい/いいえ//"}, {}},
      // text lines
      {"text lines join in mode 0", "あい\r\nうえ\r\n  おか\r\n", 0, {"あい\\nうえ\\nおか"}, {}},
      {"text lines stay apart in mode 2", "あい\r\nうえ\r\n", 2, {"あい", "うえ"}, {}},
      {"a line beginning with @ joins", "あ\r\n@nい\r\n", 0, {"あ\\n@nい"}, {}},
      {"a line beginning with [ or a backslash does not join", "あ\r\n[名]い\r\n\\nう\r\n", 0,
       {"あ", "[名]い", "\\nう"}, {}},
      {"an empty line ends a message", "あ\r\n\r\nい\r\n", 0, {"あ", "", "い"}, {}},
      {"a code line ends a message", "あ\r\nwait(1)\r\n", 0, {"あ", "wait(1)"}, {}},
      {"blanks and comments in text", "あ い\t# note\r\nう\r\n", 0, {"あい\\nう"}, {}},
      {"plain escapes", "あ\\1\\f@p\\N\\iい\\h@T\\v\r\n", 2, {"あ\\1\\f@p\\N\\iい\\h@T\\v"}, {}},
      {"a voice escape at the end joins without a break", "\\cV01\r\nこんにちは\r\n", 2, {"\\cV01こんにちは"}, {}},
      {"voice and variable escapes take single bytes", "\\c V_01あ@sname い\r\n", 0, {"\\cV_01あ@snameい"}, {}},
      {"a speaker name joins in every mode", "[太郎]\r\nこんにちは\r\nまた\r\n", 2, {"[太郎]こんにちは\\nまた"}, {}},
      {"a speaker name with a variable", "[\\sname] あ\r\n", 2, {"[\\sname]あ"}, {}},
      {"a trail byte 0x5C is no escape", "表示\\n\r\n", 0, {"表示\\n"}, {}},
      // the IBM extension rows (lead bytes 0xFA to 0xFC) of family names
      {"a text line opened by an extension character", "髙橋\r\nです\r\n", 0, {"髙橋\\nです"}, {}},
      {"extension characters inside text and names", "[山﨑]こちらは山﨑さん\r\n", 0, {"[山﨑]こちらは山﨑さん"}, {}},
      {"extension characters in a choice", "/髙/﨑//\r\n", 0, {"/髙/﨑//"}, {}},
      {"a bad escape cuts the line", "あ\\xい\r\nう\r\n", 2, {"あ", "う"}, {kBadEscape + U8(u8"あ")}},
      {"a bad escape at the line end", "あ\\\r\nう\r\n", 0, {"あ", "う"}, {kBadEscape + U8(u8"あ")}},
      {"a stray single byte ends the line", "あbc\r\n", 0, {"あb", "c"}, {kStray + U8(u8"あb")}},
      {"a name without ]", "[太郎\r\nあ\r\n", 0, {"[太郎", "あ"}, {kBadName}},
      {"a single byte after ]", "[太郎]x\r\nあ\r\n", 0, {"[太郎]", "あ"}, {kBadName}},
      // half characters
      {"a lone lead byte at a text line end", "あ\x82\r\nい\r\n", 2, {"あ", "い"}, {}},
      {"a lone lead byte at the text end", "あ\x82", 0, {"あ"}, {}},
      {"a lone lead byte in a code line", "title(\x82\r\nnop\r\n", 0, {"title(", "nop"}, {}},
      {"a lone lead byte in a choice", "/あ\x82\r\n//\r\n", 0, {"/あ//"}, {}},
  };
}

class Normaliser : public ScriptTest {};

TEST_F(Normaliser, SourceLinesAndTheirNormalForms) {
  for (const NormCase& c : NormCases()) {
    SCOPED_TRACE(c.what);
    // Boxes pile up over the test, so each case starts with none.
    ResetBoxes();
    g_nScriptMode = c.mode;
    EXPECT_EQ(Normalise(c.source), c.lines);
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

// Every byte inside a code line: a blank goes, "#" ends the line, a lead
// byte takes the byte after it along, and any other byte (a lone CR too) is
// kept as it is.
TEST_F(Normaliser, EachByteInACodeLine) {
  // Starts at 1 because a zero byte would end the text.
  for (int b = 1; b < 256; b++) {
    const char c = static_cast<char>(b);
    // Also right for a lead byte, which pairs with the "y" and is kept with it. The "y" keeps such
    // a byte from standing directly before the CR LF.
    std::string expected = std::string("x") + c + "y";
    if (c == ' ' || c == '\t') expected = "xy";
    if (c == '#') expected = "x";
    if (c == '\n') expected = "x\ny";
    SCOPED_TRACE(b);
    // The second line proves that the byte did not take the line end with it and that "#" skips no
    // further than its own line.
    EXPECT_EQ(Normalise(std::string("x") + c + "y\r\nnop\r\n"), (Lines{expected, "nop"}));
  }
}

TEST_F(Normaliser, OverLongLinesAreCutAndTheNextLineIsIntact) {
  // The extra 16 bytes belong to the test, so a write past the line buffer lands on the guard and
  // not on foreign memory.
  std::vector<char> buffer(kLineBufferSize + 16, 'X');
  buffer[kLineBufferSize] = '!';  // a guard just past the line buffer
  std::string wide;
  for (int i = 0; i < 40000; i++) wide += "\x82\xa0";
  // Each line and the length it is cut to: two-byte characters stay whole.
  const std::vector<std::pair<std::string, size_t>> cases = {
      {std::string(70000, 'a'), kLineBufferSize - 1},
      {"a" + wide, kLineBufferSize - 1},
      {wide, kLineBufferSize - 2},
      {"x\x82" + wide, kLineBufferSize - 2},
      {"/" + wide + "//", kLineBufferSize - 1},
      {"[" + std::string(70000, 'n') + "]" + wide, kLineBufferSize - 1},
  };
  // The buffer size is even, so kLineBufferSize - 1, the room before the NUL, is odd. Two-byte
  // characters alone fill an even number and stop one byte short; a single "a" in front makes them
  // fit exactly. After "x\x82" the lead byte pairs with the next 0x82 and leaves 0xA0 as a single
  // byte, so the count is even again.
  for (const auto& [line, expected] : cases) {
    std::string text = line + "\r\nnop\r\n";
    const char* p = text.c_str();
    ASSERT_NE(ReadScriptLine(buffer.data(), &p), nullptr);
    size_t len = strlen(buffer.data());
    EXPECT_EQ(len, expected);
    EXPECT_EQ(buffer[kLineBufferSize], '!');
    if (line[0] == '/') {
      EXPECT_EQ(std::string(buffer.data() + len - 2), "//");  // the list's end is kept
    }
    // What was cut off is skipped up to the line end and does not come back as a line of its own.
    ASSERT_NE(ReadScriptLine(buffer.data(), &p), nullptr);
    EXPECT_STREQ(buffer.data(), "nop");
  }
}

// ---- the loader ----------------------------------------------------------------

class Loader : public ScriptTest {
 protected:
  // Gives the packed bytes as a string, zero bytes included, because WriteFile takes its contents
  // that way.
  std::string Packed(const std::string& text) {
    std::vector<uint8_t> packed = kvatool::HuffPack(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return std::string(packed.begin(), packed.end());
  }
  // Writes the members to SCR.KVA and opens it as the engine's script archive, which the loader
  // searches as its last source.
  void WriteArchive(const std::vector<kvatool::KvaMember>& members) {
    WriteFile("SCR.KVA", kvatool::BuildKva(members));
    ASSERT_EQ(g_app.m_pEngine->m_ScrArc.Open((dir_ + "/SCR.KVA").c_str(), 0), 1);
  }
  static std::string CurrentText() { return NodeText(g_ScriptFrame.curLine); }
};

// What is stored in place of a script that can't be loaded. It has a "::START" of its own, so
// LoadScript still returns 1 and the frame has a line to stand on.
const Lines kFallbackLines = {"::START", "^ret", "::END"};

TEST_F(Loader, LinesLabelsAndLocalLabels) {
  WriteFile("txt/MAIN.TXT",
            "# header\r\n"
            "::START\r\n"
            "nop\r\n"
            ":loc1\r\n"
            "\r\n"
            "# between\r\n"
            ":loc2\r\n"
            "::SECOND\r\n"
            ":loc3\r\n"
            "::END\r\n"
            "after the end\r\n");
  ASSERT_EQ(LoadScript("MAIN", "START"), 1);
  EXPECT_EQ(StoredLines(), (Lines{"::START", "nop", ":loc1", "", ":loc2", "::SECOND", ":loc3", "::END"}));
  using Ints = std::vector<std::pair<std::string, int>>;
  // File labels are collected from the whole file, each with its line number counted from 1 over
  // the stored lines.
  EXPECT_EQ(IntNodes(g_ScriptFrame.labels), (Ints{{"START", 1}, {"SECOND", 6}, {"END", 8}}));
  // Local labels come only from the part between the label loaded and the next file label, so
  // loc3, which follows "::SECOND", is absent.
  EXPECT_EQ(IntNodes(g_ScriptFrame.localLabels), (Ints{{"loc1", 3}, {"loc2", 5}}));
  EXPECT_EQ(g_ScriptFrame.lineNo, 1);
  EXPECT_EQ(CurrentText(), "::START");
  EXPECT_TRUE(Boxes().empty());

  ASSERT_EQ(LoadScript("MAIN", "SECOND"), 1);
  EXPECT_EQ(g_ScriptFrame.lineNo, 6);
  EXPECT_EQ(CurrentText(), "::SECOND");
  EXPECT_EQ(IntNodes(g_ScriptFrame.localLabels), (Ints{{"loc3", 7}}));
  // No label given: "START".
  ASSERT_EQ(LoadScript("MAIN", nullptr), 1);
  EXPECT_EQ(g_ScriptFrame.lineNo, 1);
  // The load leaves the frame's names to its callers.
  EXPECT_STREQ(g_ScriptFrame.fileName, "");
}

TEST_F(Loader, MacroLinesTakeNoNumberAndATextWithoutEndStops) {
  WriteFile("txt/MAC.TXT", "::START\r\n^macro(\"m\")\r\n^endm\r\nnop");
  ASSERT_EQ(LoadScript("MAC", "START"), 1);
  // A match at position 0 means the line begins with "^macro".
  for (const std::string& line : StoredLines()) EXPECT_NE(line.rfind("^macro", 0), 0u) << line;
  // The text has neither "::END" nor a last line end; the load stops at the end of the text and
  // still stores the last line.
  EXPECT_EQ(StoredLines().back(), "nop");
}

// A macro name longer than a list name holds is cut as the list cuts it,
// also when its last byte would be half a two-byte character.
TEST_F(Loader, OverLongMacroNamesAreCut) {
  for (const std::string& name : {std::string(300, 'm'), std::string(241, 'm') + std::string(60, '\x9c')}) {
    // With the list emptied first, its head must be the macro this round defines.
    ListClear(&g_pMacroList);
    WriteFile("txt/MAC.TXT", "::START\r\n^macro(\"" + name + "\")\r\nnop\r\n^endm\r\n::END\r\n");
    ASSERT_EQ(LoadScript("MAC", "START"), 1);
    ASSERT_NE(g_pMacroList, nullptr);
    // The expected length is taken from CutLength, the rule the lists use for names, so the loader
    // and a later search agree on the same shortened name.
    EXPECT_EQ(std::string(g_pMacroList->name), name.substr(0, CutLength(name.c_str(), kNameMax)));
    // The macro's body and its "^endm" are left out of the script's lines as well.
    EXPECT_EQ(StoredLines(), (Lines{"::START", "::END"}));
  }
  ListClear(&g_pMacroList);
}

// The same script is placed in all three sources with a different second line. Removing the source
// that was found lets the next one show: the loose text, then the packed file in SCR, then the
// archive.
TEST_F(Loader, TheThreeSourcesInTheirOrder) {
  WriteFile("txt/S.TXT", "::START\r\nloose\r\n::END\r\n");
  WriteFile("SCR/S.scr", Packed("::START\r\npacked\r\n::END\r\n"));
  std::string archived = Packed("::START\r\narchived\r\n::END\r\n");
  WriteArchive({{"S.SCR", std::vector<uint8_t>(archived.begin(), archived.end())}});

  ASSERT_EQ(LoadScript("S", "START"), 1);
  EXPECT_EQ(StoredLines()[1], "loose");
  RemoveFile("txt/S.TXT");
  ASSERT_EQ(LoadScript("S", "START"), 1);
  EXPECT_EQ(StoredLines()[1], "packed");
  RemoveFile("SCR/S.scr");
  ASSERT_EQ(LoadScript("s", "START"), 1);  // archive names ignore letter case
  EXPECT_EQ(StoredLines()[1], "archived");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Loader, FolderAndFileNamesIgnoreLetterCase) {
  // Folder, name and extension are all in the other case than the loader's txt/CASE.TXT, which
  // matters on file systems that tell the cases apart.
  WriteFile("TXT/case.txt", "::START\r\nfound\r\n::END\r\n");
  ASSERT_EQ(LoadScript("CASE", "START"), 1);
  EXPECT_EQ(StoredLines()[1], "found");
}

TEST_F(Loader, AMissingFileRunsTheFallback) {
  // A missing script is no failure to the caller: the result is 1 as for a good load, and the box
  // is the only report.
  ASSERT_EQ(LoadScript("NOPE", "START"), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{U8(u8"エラー | 「 NOPE 」スクリプトファイルは存在しません。")}));
  EXPECT_EQ(StoredLines(), kFallbackLines);
  EXPECT_EQ(g_ScriptFrame.lineNo, 1);
  EXPECT_EQ(CurrentText(), "::START");
}

TEST_F(Loader, AMissingLabelRunsTheFallbackAndNothingOfTheFile) {
  // ":FOO" with one colon is a local label and can't be the entry of a load, so the name counts as
  // missing although the text contains it.
  WriteFile("txt/HALF.TXT", "::START\r\nnop\r\n:FOO\r\n::END\r\n");
  ASSERT_EQ(LoadScript("HALF", "FOO"), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         U8(u8"エラー | 「 FOO 」ラベルは存在しません。\\n「 HALF 」ファイルを無効化します。")}));
  EXPECT_EQ(StoredLines(), kFallbackLines);
  // The label asked for is dropped and the fallback is entered at "::START".
  EXPECT_EQ(CurrentText(), "::START");
  EXPECT_TRUE(g_ScriptFrame.localLabels == nullptr);
}

TEST_F(Loader, AMissingFileWithAnotherLabelDoesNotLoop) {
  // The fallback has no "CHAPTER" either, which gives the second box. It is then entered at
  // "::START"; looking for the same label in it again would never come to an end.
  ASSERT_EQ(LoadScript("NOPE", "CHAPTER"), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         U8(u8"エラー | 「 NOPE 」スクリプトファイルは存在しません。"),
                         U8(u8"エラー | 「 CHAPTER 」ラベルは存在しません。\\n「 NOPE 」ファイルを無効化します。")}));
  EXPECT_EQ(StoredLines(), kFallbackLines);
  EXPECT_EQ(CurrentText(), "::START");
}

TEST_F(Loader, OverLongAndUnsafeNamesCountAsMissing) {
  const std::string longLabel(32, 'L');
  // This name has 16 bytes, one more than fits. The file is there, as is the one "../secret" leads
  // to, so those two can only be turned down for their names.
  WriteFile("txt/ABCDEFGHIJKLMNOP.TXT", "::START\r\nnop\r\n::END\r\n");
  WriteFile("txt/OK.TXT", "::START\r\n::" + longLabel + "\r\n::END\r\n");
  WriteFile("secret.TXT", "::START\r\nnop\r\n::END\r\n");
  for (const char* name : {"ABCDEFGHIJKLMNOP", "../secret", "..\\secret", "txt/OK", "C:OK", "", "..OK"}) {
    SCOPED_TRACE(name);
    ResetBoxes();
    ASSERT_EQ(LoadScript(name, "START"), 1);
    EXPECT_EQ(StoredLines(), kFallbackLines);
    ASSERT_EQ(Boxes().size(), 1u);
  }
  ResetBoxes();
  // Here the file is good and holds the label, but 32 bytes are one too many for a label name, so
  // the box speaks of the label and not of the file.
  ASSERT_EQ(LoadScript("OK", longLabel.c_str()), 1);
  EXPECT_EQ(StoredLines(), kFallbackLines);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(U8(u8"ラベルは存在しません")), std::string::npos);
  // Fifteen bytes and 31 bytes still fit.
  WriteFile("txt/ABCDEFGHIJKLMNO.TXT", "::START\r\n::" + longLabel.substr(1) + "\r\nnop\r\n::END\r\n");
  ResetBoxes();
  ASSERT_EQ(LoadScript("ABCDEFGHIJKLMNO", longLabel.substr(1).c_str()), 1);
  EXPECT_EQ(g_ScriptFrame.lineNo, 2);
  EXPECT_TRUE(Boxes().empty());
}

// The block holds a text one byte short of its size (the last byte is the
// text's end). A larger script is refused whole with a box that gives its
// size and the limit, and only the fallback runs: nothing of it runs cut
// short (its lines after the cut never ran, with "::END" never reached).
TEST_F(Loader, AScriptLargerThanTheBlockIsRefusedNeverCut) {
  // Ends in an open comment, so the filler adds bytes but no lines, and the stored lines are the
  // same at any size.
  const std::string head = "::START\r\nnop\r\n#";
  const auto tooLarge = [](const char* name, const char* file, size_t size, size_t limit) {
    return U8(u8"エラー | 「 ") + name + U8(u8" 」スクリプトファイルが大きすぎます。\\n") + file + U8(u8" は ") +
           std::to_string(size) + U8(u8" バイトで、読めるのは ") + std::to_string(limit) + U8(u8" バイトまでです。");
  };
  // Exactly the largest text that fits: head and filler make kPackBufSize - 1 bytes, and the NUL
  // takes the last one.
  std::string text = head + std::string(kPackBufSize - 1 - head.size(), 'x');
  WriteFile("txt/BIG.TXT", text);
  ASSERT_EQ(LoadScript("BIG", "START"), 1);
  EXPECT_EQ(StoredLines(), (Lines{"::START", "nop"}));
  EXPECT_EQ(g_pPackBuf[kPackBufSize - 1], 0);
  EXPECT_TRUE(Boxes().empty());
  // The first size is one byte over the limit.
  for (size_t size : {kPackBufSize, kPackBufSize + 100, 5200000ul}) {
    SCOPED_TRACE(size);
    ResetBoxes();
    WriteFile("txt/BIG.TXT", head + std::string(size - head.size(), 'x'));
    ASSERT_EQ(LoadScript("BIG", "START"), 1);
    EXPECT_EQ(StoredLines(), kFallbackLines);
    EXPECT_EQ(Boxes(), std::vector<std::string>{tooLarge("BIG", "txt/BIG.TXT", size, kPackBufSize - 1)});
  }
  // Many lines load in one pass over the text.
  std::string lines = "::START\r\n";
  for (int i = 0; i < 100000; i++) lines += "nop\r\n";
  WriteFile("txt/MANY.TXT", lines + "::END\r\n");
  ASSERT_EQ(LoadScript("MANY", "START"), 1);
  // The 100000 lines of the body plus "::START" and "::END".
  EXPECT_EQ(StoredLines().size(), 100002u);
}

// A packed script whose text would not fit the block, or whose packed file
// does not, is refused as too large; one that is cut short or broken counts
// as missing.
TEST_F(Loader, PackedScriptsThatDoNotFitAreTooLargeAndBrokenOnesMissing) {
  // The label line has 9 bytes, so the text is 4194304 + 9 = 4194313 bytes, the size the boxes
  // below give. Blanks pack very tightly, so the packed file itself is small and the text is what
  // does not fit.
  std::string big = "::START\r\n" + std::string(kPackBufSize, ' ');
  std::string packed = Packed(big);
  WriteFile("SCR/HUGE.scr", packed);
  WriteFile("SCR/CUT.scr", Packed("::START\r\nnop\r\n::END\r\n").substr(0, 9));
  // A packed file larger than the block, whatever it holds.
  std::string noise(kPackBufSize + 8, 0);
  // Spreads the byte values about evenly, so packing gains nothing and the packed file stays
  // larger than the block.
  for (size_t i = 0; i < noise.size(); i++) noise[i] = static_cast<char>(i * 2654435761u >> 24);
  WriteFile("SCR/NOISE.scr", Packed(noise));
  WriteArchive({{"ARC.SCR", std::vector<uint8_t>(packed.begin(), packed.end())}});
  // The box is a fragment to look for. For NOISE it stops before the number, because the packed
  // size depends on the packer. A script from the archive is named by archive and member.
  const struct {
    const char* name;
    const char8_t* box;
  } cases[] = {{"HUGE", u8"SCR/HUGE.scr は 4194313 バイトで、読めるのは 4194303 バイトまでです。"},
               {"NOISE", u8"SCR/NOISE.scr は "},
               {"ARC", u8"SCR.KVA/ARC.SCR は 4194313 バイトで、読めるのは 4194303 バイトまでです。"},
               {"CUT", u8"スクリプトファイルは存在しません"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBoxes();
    ASSERT_EQ(LoadScript(c.name, "START"), 1);
    EXPECT_EQ(StoredLines(), kFallbackLines);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(U8(c.box)), std::string::npos) << Boxes()[0];
  }
}

// Text lines are joined by the script mode in force when the file is read,
// or as the load of a saved game asks; either way the loader says how it
// read the file, and a later load goes by the mode again.
TEST_F(Loader, TextLinesJoinByTheModeAtTheReadOrAsALoadAsks) {
  // The mode(2) inside the text must not matter: the lines are joined or kept apart while the file
  // is read, before any of its commands runs.
  WriteFile("txt/J.TXT", "::START\r\nmode(2)\r\nあい\r\nうえ\r\n::END\r\n");
  const Lines joined = {"::START", "mode(2)", "あい\\nうえ", "::END"};
  const Lines apart = {"::START", "mode(2)", "あい", "うえ", "::END"};
  struct Case {
    int mode;
    int joinAs;  // -1: LoadScript
    const Lines& lines;
  };
  // Without a request only mode 2 keeps the lines apart. A request wins over the mode in both
  // directions: mode 2 asked to join gives joined lines, mode 0 asked not to gives them apart.
  const Case cases[] = {{0, -1, joined}, {1, -1, joined}, {3, -1, joined}, {2, -1, apart},
                        {2, 1, joined},  {1, 1, joined},  {0, 0, apart}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", asked " + std::to_string(c.joinAs));
    g_nScriptMode = c.mode;
    if (c.joinAs < 0)
      ASSERT_EQ(LoadScript("J", "START"), 1);
    else
      ASSERT_EQ(LoadScriptJoiningLines("J", "START", c.joinAs == 1), 1);
    EXPECT_EQ(StoredLines(), c.lines);
    // The row refers to one of the two lists above, so comparing addresses tells which reading was
    // expected.
    EXPECT_EQ(ScriptLinesJoined(), &c.lines == &joined);
    // Asking for a way of joining must not change the script mode itself.
    EXPECT_EQ(g_nScriptMode, c.mode);
  }
  // The last load read the file apart; this one goes by mode 0.
  ASSERT_EQ(LoadScript("J", "START"), 1);
  EXPECT_EQ(StoredLines(), joined);
  g_nScriptMode = 0;
}

TEST_F(Loader, ReloadingReplacesLinesAndLabels) {
  WriteFile("txt/A.TXT", "::START\r\n:x\r\na\r\n::END\r\n");
  WriteFile("txt/B.TXT", "::START\r\nb\r\n::END\r\n");
  ASSERT_EQ(LoadScript("A", "START"), 1);
  ASSERT_EQ(LoadScript("B", "START"), 1);
  EXPECT_EQ(StoredLines(), (Lines{"::START", "b", "::END"}));
  // Only B's "::START" and "::END" are left, not added to those of A.
  EXPECT_EQ(IntNodes(g_ScriptFrame.labels).size(), 2u);
  // A had ":x" under its start label and B has no local labels, so the list must be empty again.
  EXPECT_EQ(g_ScriptFrame.localLabels, nullptr);
}

}  // namespace
