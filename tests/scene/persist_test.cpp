// The persistent files of the folder "save": "system.dat" field by field,
// "global.dat" and "readal.dat" byte by byte, damaged files, and the
// failures of a file that another handle holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/display.h"
#include "base/globals.h"
#include "platform/internal/log.h"
#include "platform/win.h"
#include "scene/message_text.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "script/script.h"
#include "support/headless.h"

namespace {

namespace fs = std::filesystem;

// Namespace-scope initialisation registers the environment before main runs the tests, and gtest
// takes ownership of the object, so nothing here deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new kiv_test::HeadlessEnvironment);

// u8 literals are char8_t in C++20, so they need this cast before they can be compared with the
// bytes of the log. Plain literals won't do for Japanese text, since they use the narrow encoding
// in which the default face is 13 bytes long.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

using Bytes = std::string;

// Lays a value out as four little-endian bytes whatever the host's order: Word(37) is 25 00 00 00.
// Going through uint32_t keeps the shifts well defined for negative values such as -50.
Bytes Word(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return Bytes{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}

// The reverse of Word, with the index counted in words, so word 15 starts at byte 60. The uint8_t
// cast stops a byte of 0x80 or more from sign-extending over the higher bytes, and at() throws if
// the file is too short instead of reading past its end.
int32_t WordAt(const Bytes& bytes, size_t word) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(word * 4 + i))) << (8 * i);
  return static_cast<int32_t>(v);
}

// Every live setting that "system.dat" holds, by name, in file order after the face.
struct Setting {
  const char* name;
  int* value;
};
// Words 0 to 10 of the file. The order is the file's order and must stay so, because the
// round-trip test pairs these entries with its expected values by position.
const Setting kHead[] = {
    {"display mode", &g_nDisplayMode}, {"bgm on", &g_bBgmOn},         {"voice on", &g_bVoiceOn},
    {"se on", &g_bSeOn},               {"effect cut", &g_bEffectCut}, {"bgm atten", &g_nBgmAtten},
    {"voice atten", &g_nVoiceAtten},   {"se atten", &g_nSeAtten},     {"text speed", &g_nTextSpeed},
    {"smooth text", &g_bSmoothText},   {"skip read", &g_bSkipReadOnly},
};
// These 13 words come straight after the face, whose length varies, so their place is 11 + n +
// index for a face of n words. With the default face n is 4, which puts the font size at word 15
// and the content flag at word 27.
const Setting kTail[] = {
    {"font size", &g_nFontSize},          {"fade out", &g_bSoundFadeOut},   {"duck", &g_bDuckOnVoice},
    {"click stops voice", &g_bClickStopsVoice}, {"group bits", &g_nVoiceGroupBits}, {"auto mode", &g_bAutoMode},
    {"auto ms", &g_nAutoCharMs},          {"auto base", &g_nAutoBaseSec},   {"auto min", &g_nAutoMinSec},
    {"no deadline", &g_bAutoNoDeadline},  {"opacity", &g_nWindowOpacity},   {"glide", &g_bCursorGlide},
    {"content flag", &g_bContentFlag},
};

// Gives each test its own temporary base folder with an empty "save" in it, an event log to read
// message boxes from, and empty lists. The settings themselves are globals that nothing here
// restores, so a test sets or scrambles what it depends on.
class Persist : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/kiv_persist_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    log_ = dir_ + "/events.log";
    plat::OpenLog(log_);
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir_.c_str());
    mkdir((dir_ + "/save").c_str(), 0700);
    // Defaults are built here because the tests compare the live settings with g_ConfigDefault,
    // and a load without a file is expected to yield them.
    BuildConfigDefaults(&g_ConfigDefault);
    Clear();
  }
  void TearDown() override {
    Clear();
    // The log is pointed elsewhere before the folder that contains events.log is deleted. The
    // error_code overload below keeps a failed removal from throwing out of the teardown.
    plat::OpenLog("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static void Clear() {
    // readMark points at a node of the read mark list, so it is dropped before that list is freed
    // and never dangles.
    g_ScriptFrame.readMark = nullptr;
    ListClear(&g_pGlobalVarList);
    ListClear(&g_pReadMarkList);
  }

  std::string Path(const std::string& name) const { return dir_ + "/save/" + name; }
  // A missing file gives the same empty result as an empty one. Where the difference matters, a
  // test must ask Exists first.
  Bytes Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const Bytes& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the code under test opens the file.
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
  // Collects the message boxes logged so far, in order. A line "box TITLE | TEXT -> RESULT" is
  // reduced to "TITLE | TEXT"; other log lines are skipped.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("box ", 0) != 0) continue;
      line = line.substr(4);
      // The last arrow is the one searched for, so an arrow inside the message text would survive
      // and only the trailing result is cut.
      size_t arrow = line.rfind(" -> ");
      if (arrow != std::string::npos) line.resize(arrow);
      boxes.push_back(line);
    }
    return boxes;
  }

  // Every setting of the file to a distinct value (1000 + its place), the face
  // to `face`.
  static void SetDistinctSettings(const char* face) {
    // The counter runs on from kHead into kTail, giving 1000 to 1010 and then 1011 to 1023. Two
    // fields swapped by the writer or the reader therefore show up as a mismatch.
    int i = 0;
    for (const Setting& s : kHead) *s.value = 1000 + i++;
    for (const Setting& s : kTail) *s.value = 1000 + i++;
    for (int c = 0; c < 128; c++) {
      g_anCharaVoiceAtten[c] = 2000 + c;
      g_abCharaVoiceOn[c] = 3000 + c;
    }
    snprintf(g_szFontFace, sizeof g_szFontFace, "%s", face);
  }
  // Puts -7, a value found in no default, into every setting and empties the face. A field that a
  // later load fails to set then can't pass by holding its earlier value.
  static void Scramble() {
    for (const Setting& s : kHead) *s.value = -7;
    for (const Setting& s : kTail) *s.value = -7;
    for (int c = 0; c < 128; c++) g_anCharaVoiceAtten[c] = g_abCharaVoiceOn[c] = -7;
    g_szFontFace[0] = 0;
  }
  // Adds an integer variable: '%' is the integer kind, and its code 37 is the type word that the
  // expected files contain.
  static NamedValue* Append(NamedValueList* list, const char* name, int32_t value) {
    return ListAppend(name, list, '%', &value, nullptr);
  }

  std::string dir_;
  std::string log_;
};

// The image of the defaults: the fields of the file's table, n = 4.
Bytes DefaultImage() {
  // Built independently of the writer, so it pins the layout: 11 head words, 4 face words, 13 tail
  // words, 128 attenuations and 128 voice switches make 284 words. The rest is zero up to 1292
  // bytes, which is 323 words.
  Bytes b;
  for (int32_t v : {0, 1, 1, 1, 0, 65, 0, 50, 3, 1, 1}) b += Word(v);
  b += "ＭＳ ゴシック";  // 13 bytes: 4 words with the zero byte and padding
  // The head takes 44 bytes and the face 13, so this pads from 57 to 60 bytes, where the tail
  // begins.
  b.resize(15 * 4, 0);
  for (int32_t v : {20, 1, 0, 0, 3, 0, 50, 1, 0, 0, 70, 0, 1}) b += Word(v);
  for (int i = 0; i < 128; i++) b += Word(0);
  for (int i = 0; i < 128; i++) b += Word(1);
  b.resize(1292, 0);
  return b;
}

// ---- system.dat -------------------------------------------------------------------------

TEST_F(Persist, AMissingSettingsFileGivesTheDefaultsAndIsWrittenWithThem) {
  Scramble();
  LoadSystemData();
  EXPECT_EQ(Read("system.dat"), DefaultImage());
  EXPECT_EQ(WordAt(DefaultImage(), 15), 20);   // the font size
  EXPECT_EQ(WordAt(DefaultImage(), 283), 1);   // the last filled word
  ConfigData live;
  CaptureConfigRecord(&live);
  // The deadline is not one of the file's fields, so it is cleared to keep it out of the
  // comparison of the whole record.
  live.dwAutoDeadline = 0;
  EXPECT_EQ(memcmp(&live, &g_ConfigDefault, sizeof live), 0);
  EXPECT_EQ(g_bSmoothText, 1);
  EXPECT_EQ(g_nFontSize, 20);
  EXPECT_EQ(g_bAutoMode, 0);
  EXPECT_EQ(g_bAutoNoDeadline, 0);
  EXPECT_EQ(g_nWindowOpacity, 70);
  EXPECT_EQ(g_bContentFlag, 1);
  EXPECT_TRUE(Boxes().empty());
  // Read back unchanged.
  Scramble();
  LoadSystemData();
  SaveSystemData();
  EXPECT_EQ(Read("system.dat"), DefaultImage());
}

TEST_F(Persist, EverySettingRoundTripsAndTheFaceMovesTheLaterFields) {
  struct Case {
    const char* face;
    int n;
  };
  // A face of L bytes takes floor(L / 4) + 1 words, since its zero byte must fit too. Eleven
  // letters fill 3 words exactly, a twelfth needs a fourth word, the empty face still takes one,
  // and 31 letters, the longest face kept, take 8.
  for (const Case& c : {Case{"ABCDEFGHIJK", 3}, Case{"ABCDEFGHIJKL", 4}, Case{"", 1},
                        Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 8}}) {
    SCOPED_TRACE(c.face);
    // The values of 1000 and up would be brought into range on load and break the comparison, so
    // the checked fields get legal values next. The others keep theirs, which also shows that the
    // reader passes switches through without reducing them to 0 or 1.
    SetDistinctSettings(c.face);
    // In range where the reader checks the range.
    g_nDisplayMode = 2;
    g_nBgmAtten = 10;
    g_nVoiceAtten = 20;
    g_nSeAtten = 30;
    g_nFontSize = 24;
    g_nWindowOpacity = 55;
    for (int i = 0; i < 128; i++) g_anCharaVoiceAtten[i] = i % 101;
    // Copied before the save, because Scramble overwrites the globals that the loaded values would
    // otherwise be compared with.
    std::vector<int> expected;
    for (const Setting& s : kHead) expected.push_back(*s.value);
    for (const Setting& s : kTail) expected.push_back(*s.value);
    SaveSystemData();
    Bytes file = Read("system.dat");
    ASSERT_EQ(file.size(), 1292u);
    EXPECT_EQ(WordAt(file, 11 + c.n), 24);                  // the font size follows the face
    EXPECT_EQ(WordAt(file, 23 + c.n), g_bContentFlag);      // the content flag
    // The two character tables start at words 24 + n and 152 + n, so the last voice switch is at
    // 279 + n. Everything from 280 + n to word 322 is padding and must be zero.
    EXPECT_EQ(WordAt(file, 279 + c.n), g_abCharaVoiceOn[127]);
    for (size_t w = 280 + c.n; w < 323; w++) EXPECT_EQ(WordAt(file, w), 0) << w;

    Scramble();
    // Zeroed so that the 24 checked below can only have come from the load.
    g_nGlyphWidth = 0;
    LoadSystemData();
    size_t i = 0;
    for (const Setting& s : kHead) EXPECT_EQ(*s.value, expected[i++]) << s.name;
    for (const Setting& s : kTail) EXPECT_EQ(*s.value, expected[i++]) << s.name;
    for (int k = 0; k < 128; k++) {
      EXPECT_EQ(g_anCharaVoiceAtten[k], k % 101) << k;
      EXPECT_EQ(g_abCharaVoiceOn[k], 3000 + k) << k;
    }
    EXPECT_STREQ(g_szFontFace, c.face);
    EXPECT_EQ(g_nGlyphWidth, 24);  // the font size word sets the glyph advance too
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Persist, AShortSettingsFileLeavesTheLaterFieldsZero) {
  // 100 bytes are 25 whole words, 0 to 24, so the cut falls between the "no deadline" and the
  // opacity fields. Missing fields become zero and do not fall back to the defaults: the opacity
  // is 0 here, not 70.
  Write("system.dat", DefaultImage().substr(0, 100));
  Scramble();
  LoadSystemData();
  EXPECT_EQ(g_nBgmAtten, 65);
  EXPECT_STREQ(g_szFontFace, "ＭＳ ゴシック");
  EXPECT_EQ(g_nFontSize, 20);        // word 15
  EXPECT_EQ(g_nVoiceGroupBits, 3);   // word 19
  EXPECT_EQ(g_nAutoBaseSec, 1);      // word 22
  EXPECT_EQ(g_bAutoNoDeadline, 0);   // word 24, the last one read
  EXPECT_EQ(g_nWindowOpacity, 0);    // word 25 on: zero
  EXPECT_EQ(g_bContentFlag, 0);
  for (int i = 0; i < 128; i++) EXPECT_EQ(g_abCharaVoiceOn[i], 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Persist, DamagedSettingsFilesAreReadWithinTheirBytesAndBroughtIntoRange) {
  // A face with no end: only 31 bytes of it are kept, and the fields behind
  // it lie past the file.
  Bytes noEnd = DefaultImage();
  // Byte 44 is word 11, where the face starts, so everything from there to the end of the file is
  // face without a zero byte. The tail fields have no bytes left and read as zero, and the font
  // size then falls back to 20.
  std::fill(noEnd.begin() + 44, noEnd.end(), 'A');
  Scramble();
  Write("system.dat", noEnd);
  LoadSystemData();
  EXPECT_EQ(std::string(g_szFontFace), std::string(31, 'A'));
  EXPECT_EQ(g_nFontSize, 20);  // zero is no size
  EXPECT_EQ(g_bContentFlag, 0);

  // Values out of range; the file is longer than a settings file.
  Bytes wild = DefaultImage();
  // Word 0 becomes 9, word 6 becomes -3, and words 5 and 7 become 500. An attenuation is clamped
  // to 0..100, giving 100, 0 and 100, whereas a display mode out of range is replaced by 0.
  for (int w : {0, 5, 6, 7}) wild.replace(w * 4, 4, Word(w == 0 ? 9 : (w == 6 ? -3 : 500)));
  wild.replace(15 * 4, 4, Word(1000));   // font size
  wild.replace(25 * 4, 4, Word(-50));    // window opacity
  // The attenuation table starts at word 28 with the default face, so word 30 belongs to character
  // 2.
  wild.replace(30 * 4, 4, Word(777));    // a character's attenuation
  wild += Bytes(3000, '\x55');
  Write("system.dat", wild);
  LoadSystemData();
  EXPECT_EQ(g_nDisplayMode, 0);
  EXPECT_EQ(g_nBgmAtten, 100);
  EXPECT_EQ(g_nVoiceAtten, 0);
  EXPECT_EQ(g_nSeAtten, 100);
  EXPECT_EQ(g_nFontSize, 20);
  EXPECT_EQ(g_nWindowOpacity, 0);
  EXPECT_EQ(g_anCharaVoiceAtten[2], 100);
  // The next save writes the settings file's own length and cuts the rest.
  SaveSystemData();
  EXPECT_EQ(Read("system.dat").size(), 1292u);

  // An empty file reads as all zero.
  Write("system.dat", "");
  Scramble();
  LoadSystemData();
  EXPECT_EQ(g_bBgmOn, 0);
  EXPECT_STREQ(g_szFontFace, "");
  EXPECT_EQ(g_nFontSize, 20);
  EXPECT_TRUE(Boxes().empty());
}

// ---- global.dat ---------------------------------------------------------------------------

TEST_F(Persist, GlobalRecordsByteByByte) {
  // One record of each kind: '%' integer, '!' float, '$' text, and '*', which carries no value.
  // Their character codes 37, 33, 36 and 42 are the type words in the expected bytes.
  Append(&g_pGlobalVarList, "abc", 7);
  float f = 1.5f;
  ListAppend("abcd", &g_pGlobalVarList, '!', &f, nullptr);
  ListAppend("s", &g_pGlobalVarList, '$', "xyz", nullptr);
  // This record is written as name and type word only. The reader drops it, which is why three
  // names come back from four.
  ListAppend("q", &g_pGlobalVarList, '*', nullptr, nullptr);  // no value kind
  SaveGlobalVars();
  // 0x80 added to every name byte; the end mark 0x80; the name field of
  // floor((L + 5) / 4) words.
  const Bytes expected = Bytes("\xE1\xE2\xE3\x80\0\0\0\0", 8) + Word(37) + Word(7) +
                         Bytes("\xE1\xE2\xE3\xE4\x80\0\0\0", 8) + Word(33) + Word(0x3FC00000) +
                         Bytes("\xF3\x80\0\0", 4) + Word(36) + Bytes("xyz\0", 4) + Bytes("\xF1\x80\0\0", 4) + Word(42) +
                         Bytes("RF\0\0", 4);
  EXPECT_EQ(Read("global.dat"), expected);

  ListClear(&g_pGlobalVarList);
  LoadGlobalVars();
  std::vector<std::string> names;
  for (NamedValue* n = g_pGlobalVarList; n; n = n->next) names.push_back(n->name);
  EXPECT_EQ(names, (std::vector<std::string>{"abc", "abcd", "s"}));  // the record of no kind is dropped
  EXPECT_EQ(NodeInt(g_pGlobalVarList), 7);
  EXPECT_EQ(NodeFloat(g_pGlobalVarList->next), 1.5f);
  EXPECT_STREQ(NodeText(g_pGlobalVarList->next->next), "xyz");

  // The empty list.
  ListClear(&g_pGlobalVarList);
  SaveGlobalVars();
  EXPECT_EQ(Read("global.dat"), Bytes("RF\0\0", 4));
  // A successful load replaces the list, so a file with nothing but the end marker must remove
  // this entry.
  Append(&g_pGlobalVarList, "stale", 1);
  LoadGlobalVars();
  EXPECT_EQ(g_pGlobalVarList, nullptr);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Persist, AMissingGlobalFileIsCreatedAndTheListKept) {
  Append(&g_pGlobalVarList, "kept", 3);
  // The new file holds only the end marker, not the variable in the list. Creating it is not a
  // save of the current state, and the list in memory is left untouched.
  LoadGlobalVars();
  EXPECT_EQ(Read("global.dat"), Bytes("RF\0\0", 4));
  ASSERT_NE(g_pGlobalVarList, nullptr);
  EXPECT_STREQ(g_pGlobalVarList->name, "kept");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Persist, DamagedGlobalFilesKeepTheRecordsBeforeTheDamage) {
  const Bytes good = Bytes("\xE1\x80\0\0", 4) + Word(37) + Word(5);  // a = 5
  // 300 name bytes (each 'A' plus 0x80), the end mark and three zeros make a well-formed field of
  // 304 bytes, so the record is refused for the length of its name alone.
  const Bytes longName = Bytes(300, '\xC1') + Bytes("\x80\0\0\0", 4) + Word(37) + Word(1);
  struct Case {
    const char* what;
    Bytes file;
    size_t kept;
  };
  // The lengths are passed explicitly because the records contain zero bytes, at which a plain
  // literal would end. Each cut leaves the record "b" incomplete at a different field, and only
  // the whole record before it may be kept. An unknown type word is skipped without ending the
  // read, whereas "RF" ends it even if records follow.
  const Case cases[] = {
      {"empty", "", 0},
      {"no end marker", good, 1},
      {"name without its end", good + Bytes("\xE2\xE3", 2), 1},
      {"name field cut", good + Bytes("\xE2\x80", 2), 1},
      {"type word cut", good + Bytes("\xE2\x80\0\0", 4) + Bytes("%\0", 2), 1},
      {"value cut", good + Bytes("\xE2\x80\0\0", 4) + Word(37) + Bytes("\1", 1), 1},
      {"text without its end", good + Bytes("\xE2\x80\0\0", 4) + Word(36) + Bytes("abcdef", 6), 1},
      {"text padding cut", good + Bytes("\xE2\x80\0\0", 4) + Word(36) + Bytes("abcd\0\0", 6), 1},
      {"a stray byte after whole records", good + Bytes("\xE2\x80\0\0", 4) + Word(36) + Bytes("abc\0", 4) + "x", 2},
      {"name longer than a name", good + longName + Bytes("RF\0\0", 4), 1},
      {"unknown tag then a record", Bytes("\xE2\x80\0\0", 4) + Word(99) + good + Bytes("RF\0\0", 4), 1},
      {"marker in the middle", good + Bytes("RF\0\0", 4) + good, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An entry from before the load, so that the count also proves that a damaged file still
    // replaces the old list: with "before" left in place each count would be one too high.
    Append(&g_pGlobalVarList, "before", 0);
    Write("global.dat", c.file);
    LoadGlobalVars();
    size_t count = 0;
    for (NamedValue* n = g_pGlobalVarList; n; n = n->next) count++;
    EXPECT_EQ(count, c.kept);
    if (count) {
      EXPECT_STREQ(g_pGlobalVarList->name, "a");
      EXPECT_EQ(NodeInt(g_pGlobalVarList), 5);
    }
    ListClear(&g_pGlobalVarList);
  }
  EXPECT_TRUE(Boxes().empty());
}

// ---- read marks -----------------------------------------------------------------------------

TEST_F(Persist, AMarkNeverGoesDownAndTheFirstVisitCreatesIt) {
  // The three parts are joined with commas into the key of a mark, so the two blocks of S01, L1
  // get separate nodes. Returning to the first block finds its node again, which is why the list
  // ends with two entries in the order of first visit.
  SetScriptPosition("S01", "L1", "");
  g_ScriptFrame.lineNo = 40;
  MarkTextRead();
  g_ScriptFrame.lineNo = 25;
  MarkTextRead();
  SetScriptPosition("S01", "L1", "^if120");
  g_ScriptFrame.lineNo = 121;
  MarkTextRead();
  SetScriptPosition("S01", "L1", "");
  g_ScriptFrame.lineNo = 44;
  MarkTextRead();
  std::vector<std::pair<std::string, int>> marks;
  for (NamedValue* n = g_pReadMarkList; n; n = n->next) marks.emplace_back(n->name, NodeInt(n));
  EXPECT_EQ(marks, (std::vector<std::pair<std::string, int>>{{"S01,L1,", 44}, {"S01,L1,^if120", 121}}));
  EXPECT_EQ(g_ScriptFrame.readMark, g_pReadMarkList);  // the cache is the current block's node
}

TEST_F(Persist, ReadMarksRoundTripByteByByte) {
  // Keys are stored unshifted and padded with one to four zero bytes to a whole word: 12 letters
  // take 16 bytes and so do 13. Each is followed by the type word 37 and the line number, and a
  // zero word ends the file.
  Append(&g_pReadMarkList, "START,START,", 12);
  SetScriptPosition("S01", "L1", "^if120");
  g_ScriptFrame.lineNo = 130;
  SaveReadFlags();  // raises the current mark first
  const Bytes expected = Bytes("START,START,\0\0\0\0", 16) + Word(37) + Word(12) + Bytes("S01,L1,^if120\0\0\0", 16) +
                         Word(37) + Word(130) + Word(0);
  EXPECT_EQ(Read("readal.dat"), expected);
  ListClear(&g_pReadMarkList);
  // The list was just freed, so the cached node must go with it. The load leaves the cache null as
  // well, since a pointer into the replaced list would be invalid.
  g_ScriptFrame.readMark = nullptr;
  Append(&g_pReadMarkList, "stale", 1);
  LoadReadFlags();
  std::vector<std::pair<std::string, int>> marks;
  for (NamedValue* n = g_pReadMarkList; n; n = n->next) marks.emplace_back(n->name, NodeInt(n));
  EXPECT_EQ(marks, (std::vector<std::pair<std::string, int>>{{"START,START,", 12}, {"S01,L1,^if120", 130}}));
  EXPECT_EQ(g_ScriptFrame.readMark, nullptr);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Persist, AMissingReadMarkFileIsMadeEmptyAndLeftAlone) {
  Append(&g_pReadMarkList, "kept,,", 3);
  LoadReadFlags();
  // Checked separately because Read returns empty bytes for a missing file too.
  ASSERT_TRUE(Exists("readal.dat"));
  EXPECT_EQ(Read("readal.dat"), "");
  EXPECT_STREQ(g_pReadMarkList->name, "kept,,");
  // An empty file reads as no marks.
  LoadReadFlags();
  EXPECT_EQ(g_pReadMarkList, nullptr);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Persist, DamagedReadMarkFilesKeepTheMarksBeforeTheDamage) {
  // The key is four letters long, so its zero byte needs a second word and the field is 8 bytes.
  const Bytes good = Bytes("A,B,\0\0\0\0", 8) + Word(37) + Word(9);
  struct Case {
    const char* what;
    Bytes file;
    size_t kept;
  };
  // The empty key starts with a zero byte but its word is not zero, so it is damage and not the
  // end word; reading stops there all the same. Data behind a real end word is ignored.
  const Case cases[] = {
      {"no end word", good, 1},
      {"end word cut", good + Bytes("\0\0", 2), 1},
      {"key without its end", good + Bytes("C,D,EFGH", 8), 1},
      {"value cut", good + Bytes("C,D,\0\0\0\0", 8) + Word(37) + Bytes("\1\0", 2), 1},
      {"key longer than a name", good + Bytes(400, 'k') + Bytes("\0\0\0\0", 4) + Word(37) + Word(1) + Word(0), 1},
      {"empty key", good + Bytes("\0k\0\0", 4) + Word(37) + Word(1) + Word(0), 1},
      {"data after the end word", good + Word(0) + good, 1},
  };
  // The list isn't cleared between the cases: every load replaces the marks of the one before, so
  // the count stays at 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("readal.dat", c.file);
    LoadReadFlags();
    size_t count = 0;
    for (NamedValue* n = g_pReadMarkList; n; n = n->next) count++;
    EXPECT_EQ(count, c.kept);
    if (count) {
      EXPECT_STREQ(g_pReadMarkList->name, "A,B,");
      EXPECT_EQ(NodeInt(g_pReadMarkList), 9);
    }
  }
  EXPECT_TRUE(Boxes().empty());
}

// ---- failures ---------------------------------------------------------------------------------

TEST_F(Persist, AFileHeldByAnotherHandleIsNeitherWrittenNorRead) {
  struct Case {
    const char* file;
    void (*save)();
    void (*load)();
    const char8_t* saveBox;
    const char8_t* loadBox;
  };
  const Case cases[] = {
      {"system.dat", SaveSystemData, LoadSystemData, u8"確認 | システム情報のセーブに失敗しました。",
       u8"エラー | システム情報のロードに失敗しました。"},
      {"global.dat", SaveGlobalVars, LoadGlobalVars, u8"確認 | グローバル変数のセーブに失敗しました。",
       u8"エラー | グローバル変数のロードに失敗しました。"},
      {"readal.dat", SaveReadFlags, LoadReadFlags, u8"確認 | 既読情報のセーブに失敗しました。",
       u8"エラー | 既読情報のロードに失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Opening the log again starts it afresh, as the check below expects exactly the two boxes of
    // this case.
    plat::OpenLog(log_);
    Write(c.file, "old contents");
    Append(&g_pGlobalVarList, "g", 1);
    Append(&g_pReadMarkList, "r,,", 1);
    g_ScriptFrame.readMark = nullptr;
    g_nBgmAtten = 33;
    // Share mode 0 denies every other open for as long as this handle lives, so both the save and
    // the load fail at opening the file.
    HANDLE held = CreateFileA(Path(c.file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    c.save();
    c.load();
    // The handle is released before the contents are read back and before the next case begins.
    CloseHandle(held);
    EXPECT_EQ(Read(c.file), "old contents");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{U8(c.saveBox), U8(c.loadBox)}));
    // What the failed load would have replaced is as it was.
    EXPECT_EQ(g_nBgmAtten, 33);
    ASSERT_NE(g_pGlobalVarList, nullptr);
    EXPECT_STREQ(g_pGlobalVarList->name, "g");
    ASSERT_NE(g_pReadMarkList, nullptr);
    EXPECT_STREQ(g_pReadMarkList->name, "r,,");
    Clear();
  }
}

TEST_F(Persist, WithoutASaveFolderTheDefaultsStillHold) {
  // With the folder gone the loaders can neither open nor create their files. The settings still
  // end up with the defaults; the settings and the global variables each report an error, while
  // the read marks fail without a box.
  fs::remove_all(dir_ + "/save");
  Scramble();
  LoadSystemData();
  LoadGlobalVars();
  LoadReadFlags();
  EXPECT_EQ(g_nBgmAtten, 65);
  EXPECT_STREQ(g_szFontFace, "ＭＳ ゴシック");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{U8(u8"エラー | システム情報のロードに失敗しました。"),
                                               U8(u8"エラー | グローバル変数のロードに失敗しました。")}));
}

}  // namespace
