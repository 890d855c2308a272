// The command table. The handlers of the rows live in the files of their
// topics; every row without one runs CmdNone.
#include "script/commands.h"

#include <cstdint>
#include <cstring>
#include <string_view>

// Holds one row for each command code and derives the other tables from those rows at compile
// time: the words, the handlers and an index of the words by first byte. A script word becomes a
// code through FindCommandWord, and the code then selects the handler, the usage text and the
// argument counts. The counts are worked out from the usage text itself, so that text is data as
// well as help. Static assertions stop the build when an edit breaks the order of the rows, leaves
// a word empty or marks arguments as needed without naming them.
constexpr CommandRow kCommandRows[kCommandCount] = {
    {0x00, "nop", CmdNone, kCmdPlain},
    {0x01, "debug", CmdDebug, kCmdPlain, "(value)"},
    {0x02, "def", CmdDef, kCmdPlain, " name value"},
    {0x03, "var", CmdVar, kCmdPlain, " %name, $name, !name, ..."},
    {0x04, "array", CmdArray, kCmdPlain, "(values...)"},
    {0x05, "que", CmdQue, kCmdPlain, "(name, first)"},
    {0x06, "stack", CmdStack, kCmdPlain, "(name, first)"},
    {0x07, "pool", CmdPool, kCmdPlain, "(name, first)"},
    {0x08, "enque", CmdEnque, kCmdPlain, "(name, values...)"},
    {0x09, "deque", CmdDeque, kCmdPlain, "(name)"},
    {0x0a, "push", CmdPush, kCmdPlain, "(name, values...)"},
    {0x0b, "pop", CmdPop, kCmdPlain, "(name)"},
    {0x0c, "pick", CmdNone, kCmdPlain},
    {0x0d, "insp", CmdNone, kCmdPlain},
    {0x0e, "delp", CmdNone, kCmdPlain},
    {0x0f, "swap", CmdNone, kCmdPlain},
    {0x10, "global", CmdGlobal, kCmdPlain, "(%name[, value])"},
    {0x11, "dummy", CmdNone, kCmdPlain},
    {0x12, "dummy", CmdNone, kCmdPlain},
    {0x13, "dummy", CmdNone, kCmdPlain},
    {0x14, "dummy", CmdNone, kCmdPlain},
    {0x15, "dummy", CmdNone, kCmdPlain},
    {0x16, "dummy", CmdNone, kCmdPlain},
    {0x17, "dummy", CmdNone, kCmdPlain},
    {0x18, "dummy", CmdNone, kCmdPlain},
    {0x19, "dummy", CmdNone, kCmdPlain},
    {0x1a, "dummy", CmdNone, kCmdPlain},
    {0x1b, "dummy", CmdNone, kCmdPlain},
    {0x1c, "dummy", CmdNone, kCmdPlain},
    {0x1d, "dummy", CmdNone, kCmdPlain},
    {0x1e, "dummy", CmdNone, kCmdPlain},
    {0x1f, "dummy", CmdNone, kCmdPlain},
    {0x20, "dummy", CmdNone, kCmdPlain},
    {0x21, "dummy", CmdNone, kCmdPlain},
    {0x22, "dummy", CmdNone, kCmdPlain},
    {0x23, "dummy", CmdNone, kCmdPlain},
    {0x24, "dummy", CmdNone, kCmdPlain},
    {0x25, "dummy", CmdNone, kCmdPlain},
    {0x26, "dummy", CmdNone, kCmdPlain},
    {0x27, "dummy", CmdNone, kCmdPlain},
    {0x28, "dummy", CmdNone, kCmdPlain},
    {0x29, "dummy", CmdNone, kCmdPlain},
    {0x2a, "dummy", CmdNone, kCmdPlain},
    {0x2b, "dummy", CmdNone, kCmdPlain},
    {0x2c, "dummy", CmdNone, kCmdPlain},
    {0x2d, "dummy", CmdNone, kCmdPlain},
    {0x2e, "dummy", CmdNone, kCmdPlain},
    {0x2f, "dummy", CmdNone, kCmdPlain},
    {0x30, "dummy", CmdNone, kCmdPlain},
    {0x31, "dummy", CmdNone, kCmdPlain},
    {0x32, "dummy", CmdNone, kCmdPlain},
    {0x33, "dummy", CmdNone, kCmdPlain},
    {0x34, "dummy", CmdNone, kCmdPlain},
    {0x35, "dummy", CmdNone, kCmdPlain},
    {0x36, "dummy", CmdNone, kCmdPlain},
    {0x37, "dummy", CmdNone, kCmdPlain},
    {0x38, "dummy", CmdNone, kCmdPlain},
    {0x39, "dummy", CmdNone, kCmdPlain},
    {0x3a, "dummy", CmdNone, kCmdPlain},
    {0x3b, "dummy", CmdNone, kCmdPlain},
    {0x3c, "dummy", CmdNone, kCmdPlain},
    {0x3d, "dummy", CmdNone, kCmdPlain},
    {0x3e, "dummy", CmdNone, kCmdPlain},
    {0x3f, "dummy", CmdNone, kCmdPlain},
    {0x40, "dummy", CmdNone, kCmdPlain},
    {0x41, "dummy", CmdNone, kCmdPlain},
    {0x42, "dummy", CmdNone, kCmdPlain},
    {0x43, "dummy", CmdNone, kCmdPlain},
    {0x44, "dummy", CmdNone, kCmdPlain},
    {0x45, "dummy", CmdNone, kCmdPlain},
    {0x46, "dummy", CmdNone, kCmdPlain},
    {0x47, "dummy", CmdNone, kCmdPlain},
    {0x48, "dummy", CmdNone, kCmdPlain},
    {0x49, "dummy", CmdNone, kCmdPlain},
    {0x4a, "dummy", CmdNone, kCmdPlain},
    {0x4b, "dummy", CmdNone, kCmdPlain},
    {0x4c, "dummy", CmdNone, kCmdPlain},
    {0x4d, "dummy", CmdNone, kCmdPlain},
    {0x4e, "dummy", CmdNone, kCmdPlain},
    {0x4f, "dummy", CmdNone, kCmdPlain},
    {0x50, "dummy", CmdNone, kCmdPlain},
    {0x51, "dummy", CmdNone, kCmdPlain},
    {0x52, "dummy", CmdNone, kCmdPlain},
    {0x53, "dummy", CmdNone, kCmdPlain},
    {0x54, "dummy", CmdNone, kCmdPlain},
    {0x55, "dummy", CmdNone, kCmdPlain},
    {0x56, "dummy", CmdNone, kCmdPlain},
    {0x57, "dummy", CmdNone, kCmdPlain},
    {0x58, "dummy", CmdNone, kCmdPlain},
    {0x59, "dummy", CmdNone, kCmdPlain},
    {0x5a, "dummy", CmdNone, kCmdPlain},
    {0x5b, "dummy", CmdNone, kCmdPlain},
    {0x5c, "dummy", CmdNone, kCmdPlain},
    {0x5d, "dummy", CmdNone, kCmdPlain},
    {0x5e, "dummy", CmdNone, kCmdPlain},
    {0x5f, "dummy", CmdNone, kCmdPlain},
    {0x60, "dummy", CmdNone, kCmdPlain},
    {0x61, "dummy", CmdNone, kCmdPlain},
    {0x62, "dummy", CmdNone, kCmdPlain},
    {0x63, "dummy", CmdNone, kCmdPlain},
    {0x64, "dummy", CmdNone, kCmdPlain},
    {0x65, "dummy", CmdNone, kCmdPlain},
    {0x66, "dummy", CmdNone, kCmdPlain},
    {0x67, "dummy", CmdNone, kCmdPlain},
    {0x68, "dummy", CmdNone, kCmdPlain},
    {0x69, "dummy", CmdNone, kCmdPlain},
    {0x6a, "dummy", CmdNone, kCmdPlain},
    {0x6b, "dummy", CmdNone, kCmdPlain},
    {0x6c, "dummy", CmdNone, kCmdPlain},
    {0x6d, "dummy", CmdNone, kCmdPlain},
    {0x6e, "dummy", CmdNone, kCmdPlain},
    {0x6f, "dummy", CmdNone, kCmdPlain},
    {0x70, "dummy", CmdNone, kCmdPlain},
    {0x71, "dummy", CmdNone, kCmdPlain},
    {0x72, "dummy", CmdNone, kCmdPlain},
    {0x73, "dummy", CmdNone, kCmdPlain},
    {0x74, "dummy", CmdNone, kCmdPlain},
    {0x75, "dummy", CmdNone, kCmdPlain},
    {0x76, "dummy", CmdNone, kCmdPlain},
    {0x77, "dummy", CmdNone, kCmdPlain},
    {0x78, "dummy", CmdNone, kCmdPlain},
    {0x79, "dummy", CmdNone, kCmdPlain},
    {0x7a, "dummy", CmdNone, kCmdPlain},
    {0x7b, "dummy", CmdNone, kCmdPlain},
    {0x7c, "dummy", CmdNone, kCmdPlain},
    {0x7d, "dummy", CmdNone, kCmdPlain},
    {0x7e, "dummy", CmdNone, kCmdPlain},
    {0x7f, "dummy", CmdNone, kCmdPlain},
    {0x80, "title", CmdTitle, kCmdPlain, "(text)"},
    {0x81, "memo", CmdMemo, kCmdPlain, "(text)"},
    {0x82, "menu", CmdNone, kCmdPlain},
    {0x83, "snap", CmdNone, kCmdPlain},
    {0x84, "mode", CmdMode, kCmdPlain, "(n)"},
    {0x85, "set", CmdNone, kCmdPlain},
    {0x86, "layer", CmdNone, kCmdPlain},
    {0x87, "msg", CmdNone, kCmdPlain},
    {0x88, "exit", CmdExit, kCmdPlain, ""},
    {0x89, "pause", CmdPause, kCmdYield, ""},
    {0x8a, "wait", CmdWait, kCmdYield, "(ms)"},
    {0x8b, "call", CmdNone, kCmdPlain},
    {0x8c, "ret", CmdNone, kCmdPlain},
    {0x8d, "backtitle", CmdBackTitle, kCmdPlain, ""},
    {0x8e, "float", CmdFloat, kCmdPlain, "(n[, text])"},
    {0x8f, "fnt", CmdFnt, kCmdPlain, "(size, colour, offset, shadow)"},
    {0x90, "save", CmdNone, kCmdPlain},
    {0x91, "load", CmdNone, kCmdPlain},
    {0x92, "saveenable", CmdSaveEnable, kCmdPlain, ""},
    {0x93, "savedisable", CmdSaveDisable, kCmdPlain, ""},
    {0x94, "loadenable", CmdLoadEnable, kCmdPlain, ""},
    {0x95, "loaddisable", CmdLoadDisable, kCmdPlain, ""},
    {0x96, "skipenable", CmdSkipEnable, kCmdPlain, ""},
    {0x97, "skipdisable", CmdSkipDisable, kCmdPlain, ""},
    {0x98, "max", CmdMax, kCmdPlain, "(values...)"},
    {0x99, "min", CmdMin, kCmdPlain, "(values...)"},
    {0x9a, "num", CmdNum, kCmdPlain, "(text)"},
    {0x9b, "str", CmdStr, kCmdPlain, "(number)"},
    {0x9c, "rand", CmdRand, kCmdPlain, "(n)"},
    {0x9d, "clrbacklog", CmdClrBacklog, kCmdPlain, ""},
    {0x9e, "dummy", CmdNone, kCmdPlain},
    {0x9f, "wbl", CmdWbl, kCmdPlain, "(selector[, a1, a2, a3, a4, a5, a6])"},
    {0xa0, "wnd", CmdWnd, kCmdPlain, "(window, selector[, a1, a2, a3, a4, a5, a6, a7])"},
    {0xa1, "btn", CmdBtn, kCmdPlain, "(button, selector[, a, b])"},
    {0xa2, "spr", CmdSpr, kCmdAllArguments, "(n)"},
    {0xa3, "ch", CmdCh, kCmdPlain, "(sprite, selector, a, b)"},
    {0xa4, "bg", CmdBg, kCmdPlain, "(unused, selector, a, b)"},
    {0xa5, "anm", CmdNone, kCmdPlain},
    {0xa6, "ss", CmdNone, kCmdPlain},
    {0xa7, "gg", CmdGg, kCmdPlain, "(gauge, selector, value, value2)"},
    {0xa8, "bgm", CmdNone, kCmdPlain},
    {0xa9, "env", CmdNone, kCmdPlain},
    {0xaa, "se", CmdNone, kCmdPlain},
    {0xab, "cv", CmdCv, kCmdPlain, "(name)"},
    {0xac, "dummy", CmdNone, kCmdPlain},
    {0xad, "dummy", CmdNone, kCmdPlain},
    {0xae, "dummy", CmdNone, kCmdPlain},
    {0xaf, "dummy", CmdNone, kCmdPlain},
    {0xb0, "bgmon", CmdBgmOn, kCmdPlain, "(name[, mode])"},
    {0xb1, "bgmoff", CmdBgmOff, kCmdPlain, "([nowait, ms])"},
    {0xb2, "envon", CmdEnvOn, kCmdPlain, "(name[, mode])"},
    {0xb3, "envoff", CmdEnvOff, kCmdPlain, "([nowait, ms])"},
    {0xb4, "seon", CmdSeOn, kCmdPlain, "(name[, mode, slot])"},
    {0xb5, "seoff", CmdSeOff, kCmdPlain, "(slot)"},
    {0xb6, "cvon", CmdCvOn, kCmdPlain, "(name)"},
    {0xb7, "cvoff", CmdCvOff, kCmdPlain, ""},
    {0xb8, "avi", CmdAvi, kCmdPlain, "(name)"},
    {0xb9, "movie", CmdMovie, kCmdPlain, "(name[, x, y])"},
    {0xba, "dummy", CmdNone, kCmdPlain},
    {0xbb, "dummy", CmdNone, kCmdPlain},
    {0xbc, "dummy", CmdNone, kCmdPlain},
    {0xbd, "dummy", CmdNone, kCmdPlain},
    {0xbe, "dummy", CmdNone, kCmdPlain},
    {0xbf, "dummy", CmdNone, kCmdPlain},
    {0xc0, "cls", CmdCls, kCmdPlain, "(window)"},
    {0xc1, "print", CmdNone, kCmdPlain},
    {0xc2, "slct", CmdNone, kCmdPlain},
    {0xc3, "fill", CmdFill, kCmdSpriteSet | kCmdAllArguments, "(r, g, b)"},
    {0xc4, "mono", CmdMono, kCmdSpriteSet | kCmdAllArguments, "(n)"},
    {0xc5, "ofs", CmdNone, kCmdPlain},
    {0xc6, "scroll", CmdNone, kCmdPlain},
    {0xc7, "move", CmdNone, kCmdPlain},
    {0xc8, "ef", CmdEf, kCmdSpriteClear | kCmdYield, "(sprite, type[, a2, a3, a4, a5, a6, a7])"},
    {0xc9, "efex", CmdEfex, kCmdPlain, "(sprite, type[, a2, a3, a4, a5, a6])"},
    {0xca, "bout", CmdBout, kCmdSpriteClear | kCmdYield, "([ms])"},
    {0xcb, "bin", CmdBin, kCmdSpriteClear | kCmdYield, "([ms])"},
    {0xcc, "wout", CmdWout, kCmdSpriteClear | kCmdYield, "([ms])"},
    {0xcd, "win", CmdWin, kCmdSpriteClear | kCmdYield, "([ms])"},
    {0xce, "dummy", CmdNone, kCmdPlain},
    {0xcf, "ud", CmdUd, kCmdSpriteClear | kCmdYield, "(type[, a1, a2])"},
    {0xd0, "udwait", CmdNone, kCmdPlain},
    {0xd1, "readal", CmdReadal, kCmdPlain, "(n)"},
    {0xd2, "dummy", CmdNone, kCmdPlain},
    {0xd3, "dummy", CmdNone, kCmdPlain},
    {0xd4, "dummy", CmdNone, kCmdPlain},
    {0xd5, "dummy", CmdNone, kCmdPlain},
    {0xd6, "dummy", CmdNone, kCmdPlain},
    {0xd7, "dummy", CmdNone, kCmdPlain},
    {0xd8, "dummy", CmdNone, kCmdPlain},
    {0xd9, "dummy", CmdNone, kCmdPlain},
    {0xda, "dummy", CmdNone, kCmdPlain},
    {0xdb, "dummy", CmdNone, kCmdPlain},
    {0xdc, "dummy", CmdNone, kCmdPlain},
    {0xdd, "dummy", CmdNone, kCmdPlain},
    {0xde, "dummy", CmdNone, kCmdPlain},
    {0xdf, "dummy", CmdNone, kCmdPlain},
    {0xe0, "wndon", CmdWndOn, kCmdYield, "([ms])"},
    {0xe1, "wndoff", CmdWndOff, kCmdYield, "([ms])"},
    {0xe2, "chon", CmdChOn, kCmdSpriteSet | kCmdAllArguments, "(sprite, image, x, y, cell, cells)"},
    {0xe3, "choff", CmdChOff, kCmdSpriteSet | kCmdAllArguments, "(sprite)"},
    {0xe4, "bgon", CmdBgOn, kCmdSpriteSet | kCmdAllArguments, "(image, x, y)"},
    {0xe5, "bgoff", CmdBgOff, kCmdSpriteSet, ""},
    {0xe6, "cgon", CmdCgOn, kCmdSpriteSet | kCmdAllArguments, "(image, x, y)"},
    {0xe7, "cgoff", CmdBgOff, kCmdSpriteSet, ""},
    {0xe8, "ssset", CmdNone, kCmdPlain},
    {0xe9, "ssreset", CmdNone, kCmdPlain},
    {0xea, "sson", CmdNone, kCmdPlain},
    {0xeb, "ssoff", CmdNone, kCmdPlain},
    {0xec, "anmon", CmdNone, kCmdPlain},
    {0xed, "anmoff", CmdNone, kCmdPlain},
    {0xee, "anmenable", CmdNone, kCmdPlain},
    {0xef, "anmdisable", CmdNone, kCmdPlain},
    {0xf0, "anmnum", CmdAnmNum, kCmdAllArguments, "(sprite, n)"},
    {0xf1, "btnset", CmdBtnSet, kCmdPlain, "(button, image, x, y[, caption, cx, cy])"},
    {0xf2, "btnreset", CmdBtnReset, kCmdPlain, "(button)"},
    {0xf3, "btnon", CmdBtnOn, kCmdPlain, "(button)"},
    {0xf4, "btnoff", CmdBtnOff, kCmdPlain, "(button)"},
    {0xf5, "btnenable", CmdBtnEnable, kCmdPlain, "(n)"},
    {0xf6, "btndisable", CmdBtnDisable, kCmdPlain, ""},
    {0xf7, "rbtn", CmdRbtn, kCmdPlain, "(value)"},
    {0xf8, "ggon", CmdGgOn, kCmdPlain, "(gauge[, ms])"},
    {0xf9, "ggoff", CmdGgOff, kCmdPlain, "(gauge)"},
    {0xfa, "raster", CmdRaster, kCmdPlain, "(n)"},
    {0xfb, "bmp", CmdBmp, kCmdAllArguments, "(image)"},
    {0xfc, "fall", CmdFall, kCmdPlain, "(n)"},
    {0xfd, "filter", CmdFilter, kCmdPlain, "(n[, image, sx, sy])"},
    {0xfe, "dummy", CmdNone, kCmdPlain},

};

namespace {

// A row's position is used as its code throughout, so the two must agree. Leaving out a row in the
// middle shifts the later ones and fails at the gap; leaving out the last one leaves a zeroed row
// whose code 0 is not 254.
constexpr bool RowsInCodeOrder() {
  for (int i = 0; i < kCommandCount; i++)
    if (kCommandRows[i].code != i) return false;
  return true;
}
static_assert(RowsInCodeOrder(), "row i of the command table has code i");

// Copies the words in code order, so a position found in this table is also the command code.
constexpr std::array<const char*, kCommandCount + 1> MakeNameTable() {
  std::array<const char*, kCommandCount + 1> names{};
  for (int i = 0; i < kCommandCount; i++) names[i] = kCommandRows[i].name;
  // The end mark takes the extra place at position 255; the real words fill 0 to 254.
  names[kCommandCount] = "";
  return names;
}

// Takes the handlers from the same rows as the words, so entry i of both tables belongs to code i.
// Rows that do nothing bring CmdNone and not null, so an entry can be called without a test.
constexpr std::array<CommandHandler, kCommandCount> MakeHandlerTable() {
  std::array<CommandHandler, kCommandCount> handlers{};
  for (int i = 0; i < kCommandCount; i++) handlers[i] = kCommandRows[i].handler;
  return handlers;
}

// The codes by the first byte of their words, each group in code order. A
// word that an earlier row already has is left out: the lookup gives the
// first row of a word, and 138 rows are "dummy".
struct CommandIndex {
  // A byte is wide enough because the highest code is 254. The places left over by repeated words
  // stay 0 after the last group and belong to no group.
  std::array<uint8_t, kCommandCount> codes{};
  // One entry more than there are byte values, so that the group of byte 255 also finds its end,
  // at start[256].
  std::array<uint16_t, 257> start{};  // group b: codes[start[b] .. start[b + 1])
};

// True when a lower code already has the same word. For "dummy" it is false at 0x11, the first
// such row, and true at 0x12 and the later ones.
constexpr bool NamedBefore(int code) {
  std::string_view name = kCommandRows[code].name;
  // The first bytes are compared before the whole words, which keeps this scan short for the
  // compiler, as it runs for each row in both passes of MakeCommandIndex.
  for (int i = 0; i < code; i++)
    if (kCommandRows[i].name[0] == name[0] && name == kCommandRows[i].name) return true;
  return false;
}

// A counting sort by first byte: the first pass counts the words of each group, the sums turn the
// counts into starting places, and the second pass puts the codes there. Both passes must leave
// out the same repeated words, or codes would run over into the next group.
constexpr CommandIndex MakeCommandIndex() {
  CommandIndex index;
  // The count of group b is kept at b + 1, so that the running sum below leaves the start of b at
  // b. Eight different words begin with "a", so start['b'] holds 8 after this pass.
  for (int i = 0; i < kCommandCount; i++)
    if (!NamedBefore(i)) index.start[static_cast<unsigned char>(kCommandRows[i].name[0]) + 1]++;
  // Each entry adds up all the groups before it. No word begins with a byte below "a", so
  // start['a'] stays 0 and the group of "a" is codes[0] to codes[7].
  for (int b = 0; b < 256; b++) index.start[b + 1] += index.start[b];
  // The places to fill next are a separate copy, since start must keep the group limits for the
  // lookup.
  std::array<uint16_t, 256> next{};
  for (int b = 0; b < 256; b++) next[b] = index.start[b];
  // Going through the rows upwards keeps each group in code order: the group of "n" becomes 0x00
  // for "nop", then 0x9a for "num".
  for (int i = 0; i < kCommandCount; i++) {
    if (NamedBefore(i)) continue;
    index.codes[next[static_cast<unsigned char>(kCommandRows[i].name[0])]++] = static_cast<uint8_t>(i);
  }
  return index;
}

// Also keeps the group of byte 0 empty, so FindCommandWord gives -1 for an empty word without a
// test of its own.
constexpr bool NoEmptyName() {
  for (int i = 0; i < kCommandCount; i++)
    if (!kCommandRows[i].name[0]) return false;
  return true;
}
static_assert(NoEmptyName(), "an empty word would end the table for FindKeyword");

// What an argument list names: the arguments before any "[" and all of
// them (-1: any number). Only a list in parentheses is counted; "" takes
// none; a declaration's text and a null list take anything.
struct ArgumentCounts {
  // The defaults mean "no limit known": nothing is required and any number may be given.
  int required = 0;
  int most = -1;
};

// Reads the list byte by byte and counts a name when the ",", "[" or ")" after it is reached.
// "(name[, mode])" gives 1 required and 2 at most, "([ms])" gives 0 and 1, and "(name, values...)"
// gives 1 and -1.
constexpr ArgumentCounts CountArguments(const char* list) {
  // Must come before the string_view is made, as building one from a null pointer is undefined.
  if (!list) return {};
  const std::string_view text = list;
  // An empty list means that the command takes nothing, unlike a null one, which sets no limit.
  if (text.empty()) return {0, 0};
  // A declaration such as " name value" is read from the raw text, so its words are not counted.
  if (text[0] != '(') return {};
  ArgumentCounts counts{0, 0};
  // These carry over from byte to byte: "optional" once a "[" was met, "named" while a name has
  // been read, "any" once that name has shown a dot.
  bool optional = false, named = false, any = false;
  for (char c : text) {
    if (c == ',' || c == '[' || c == ')') {
      // The end of an argument's name: "values..." is any number of them.
      if (any)
        counts.most = -1;
      else if (named && counts.most >= 0)
        counts.most++;
      // An argument with dots may be given no times at all, so it is never required.
      if (named && !any && !optional) counts.required++;
      // With the name cleared, the "," straight after a "[" finds nothing to count and adds no
      // empty argument.
      named = any = false;
      // Set after the counting, so the name in front of the "[" still counts as required. It is
      // not reset by "]", so the optional arguments must stand last in a list.
      optional = optional || c == '[';
    } else if (c == '.') {
      // One dot is enough to mark the argument as repeated.
      named = any = true;
    } else if (c != ' ' && c != '(' && c != ']') {
      // Any other byte belongs to a name. Blanks, "(" and "]" are passed over, so "]" leaves the
      // name open until the ")" that follows counts it.
      named = true;
    }
  }
  return counts;
}

// A command that needs its arguments names a fixed number of them.
constexpr bool NeededArgumentsAreNamed() {
  for (const CommandRow& row : kCommandRows) {
    if (!(row.flags & kCmdAllArguments)) continue;
    const ArgumentCounts counts = CountArguments(row.arguments);
    // The second test also turns down a list of any number, whose -1 is below any required count:
    // "(sprite, n)" passes with 2 and 2, while "(name, values...)" would fail with 1 and -1.
    if (counts.required < 1 || counts.most < counts.required) return false;
  }
  return true;
}
static_assert(NeededArgumentsAreNamed(), "a row that needs its arguments names them in parentheses");

// Worked out by the compiler, so a lookup needs no set-up at run time and can be made at any
// moment.
constexpr CommandIndex kCommandIndex = MakeCommandIndex();

}  // namespace

// Compares the word only with the group of its first byte. The match is exact and depends on case,
// and the word must not be null. "bgon" gives 0xe4, and "dummy" gives 0x11, the first of its rows.
int FindCommandWord(const char* word) {
  // Made unsigned before it is used as an index, since a lead byte of a Japanese character would
  // be negative in a signed char.
  const unsigned char first = static_cast<unsigned char>(word[0]);
  for (int k = kCommandIndex.start[first]; k < kCommandIndex.start[first + 1]; k++) {
    const int code = kCommandIndex.codes[k];
    if (strcmp(kCommandRows[code].name, word) == 0) return code;
  }
  return -1;
}

// A code out of range gives an empty string. The list is joined on as it stands, so a declaration
// brings its own leading space: code 0x02 gives "def name value".
std::string CommandUsage(int code) {
  if (code < 0 || code >= kCommandCount) return "";
  const CommandRow& row = kCommandRows[code];
  // Null has to be replaced here, since it cannot be appended to a string.
  return std::string(row.name) + (row.arguments ? row.arguments : "");
}

// Counted again from the row's text at each call, so nothing can differ from the usage shown. A
// code out of range requires nothing. Code 0xb0 with "(name[, mode])" gives 1.
int CommandRequiredArguments(int code) {
  return code < 0 || code >= kCommandCount ? 0 : CountArguments(kCommandRows[code].arguments).required;
}

// A code out of range gives -1, the same as a list without a limit, so no number of arguments is
// too many for it. Code 0xb0 gives 2, and 0x88, whose list is empty, gives 0.
int CommandMostArguments(int code) {
  return code < 0 || code >= kCommandCount ? -1 : CountArguments(kCommandRows[code].arguments).most;
}

// Both tables are initialised as constants, so they are complete before the constructor of any
// global object runs.
constinit const std::array<const char*, kCommandCount + 1> CommandNameTable = MakeNameTable();
constinit std::array<CommandHandler, kCommandCount> CommandHandlerTable = MakeHandlerTable();

// Does nothing on purpose: the words of these rows are still found as commands, and running one
// has no effect from its handler.
void CmdNone() {}
