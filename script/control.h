// The control keywords: the lines that begin with "^".
#pragma once

#include "script/frame.h"

// The keywords, indexed by their code, ended by an empty string.
extern const char* const ControlKeywordTable[24];
enum ControlKeyword : int {
  kKwJp = 0,
  kKwGo = 1,
  kKwJsb = 2,
  kKwGsb = 3,
  kKwRet = 4,
  kKwIf = 5,
  kKwElif = 6,
  kKwElse = 7,
  kKwEndi = 8,
  kKwSw = 9,
  kKwCase = 10,
  kKwDf = 11,
  kKwEnds = 12,
  kKwWh = 13,
  kKwCont = 14,
  kKwBrk = 15,
  kKwEndw = 16,
  kKwFor = 17,
  kKwEndf = 18,
  kKwDo = 19,
  kKwUntl = 20,
  kKwMacro = 21,
  kKwEndm = 22,
};

// The blocks that SkipBlock knows, each with its opening and end keyword.
enum BlockKind : int { kBlockIf, kBlockSw, kBlockWh, kBlockFor, kBlockDo, kBlockMacro };

// The keyword code of a stored line that begins with "^", or -1 (no "^", or
// a word that is no keyword). Shows no box. *args, when given, receives the
// text after the keyword and its opening parenthesis.
int ControlKeywordOf(const char* text, const char** args = nullptr);

// From `from` on (that line included), the first line that ends the block of
// `kind`: its end keyword, with nested blocks of the same kind skipped whole;
// with `stop` and kind kBlockIf also "else" and "elif". Null when the lines
// end first. A caller that skips the block opened on its current line starts
// on the line after it.
NamedValue* SkipBlock(NamedValue* from, int kind, bool stop);

// Calls (^jsb and ^gsb entries on the control stack) nest at most this deep;
// a deeper call shows its box and does nothing.
constexpr int kMaxCallDepth = 1000;

// Every this many jumps and loop turns, the batch of lines of a pass ends, so
// that a script looping without a wait still lets the program run.
constexpr int kJumpsPerBatch = 10000;
