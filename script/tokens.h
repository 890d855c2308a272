// The token readers of the interpreter: identifiers, operators, quoted
// strings and number literals, read from a normalised script line.
#pragma once

#include <cstddef>
#include <cstdint>

// An identifier or a quoted string: at most kTokenSize - 1 bytes and a NUL.
constexpr size_t kTokenSize = 256;
// A number token: at most kNumberTokenMax characters and a NUL.
constexpr size_t kNumberTokenMax = 32;
constexpr size_t kNumberTokenSize = kNumberTokenMax + 1;
// An operator token: one sign and "=" at most.
constexpr size_t kOperatorTokenSize = 3;

// The operators, indexed by their code, ended by an empty string.
extern const char* const OperatorTable[28];
enum OperatorCode : int {
  kOpNone = -1,
  kOpAddAssign = 0,  // +=
  kOpSubAssign = 1,  // -=
  kOpMulAssign = 2,  // *=
  kOpDivAssign = 3,  // /=
  kOpRemAssign = 4,  // %=
  kOpPowAssign = 5,  // `=
  kOpAdd = 6,
  kOpSub = 7,
  kOpMul = 8,
  kOpDiv = 9,
  kOpRem = 10,
  kOpPow = 11,  // the grave accent
  kOpAndAssign = 12,
  kOpOrAssign = 13,
  kOpXorAssign = 14,
  kOpNotAssign = 15,  // ~=: stores the complement
  kOpAnd = 16,
  kOpOr = 17,
  kOpXor = 18,
  kOpNot = 19,
  kOpEq = 20,
  kOpNe = 21,
  kOpLe = 22,
  kOpGe = 23,
  kOpLt = 24,
  kOpGt = 25,
  kOpAssign = 26,
};

// Copies two-byte characters, letters, figures and "_" from *cursor into
// `buffer` (kTokenSize bytes) and stops before any other byte. A longer
// identifier is cut to 255 bytes (never inside a two-byte character), shown
// in a "トークン取得エラー" box, and the rest of it is stepped over.
char* ReadIdentifier(const char** cursor, char* buffer);
// Reads one of ! % & * + - / < = > ^ | ~ ` with a following "=" into
// `buffer` (kOperatorTokenSize bytes) and returns its code in OperatorTable,
// or kOpNone. Any other byte gives an empty token and the cursor stays.
int ReadOperatorToken(char* buffer, const char** cursor);
// Reads a string from just after its opening double quote up to the closing
// one, which is consumed. A backslash is dropped and the byte after it taken
// as it is. A longer string is cut to 255 bytes, shown in a "文字列取得エラー"
// box, and the cursor moves past its closing quote all the same.
char* ReadQuotedString(const char** cursor, char* buffer);
// An optional "-" or "~", an optional "0x" or "0X", then hexadecimal figures
// and "." (kNumberTokenMax characters in all) into `buffer`
// (kNumberTokenSize bytes). A longer token is shown in a "トークン取得エラー"
// box and the rest of it is stepped over.
char* ReadNumberToken(const char** cursor, char* buffer);
// "-" negates and "~" complements the value of the rest: hexadecimal after
// "0x", decimal otherwise, as far as the figures go (none give 0). Values
// wrap as 32-bit integers do.
int32_t ParseIntLiteral(const char* text);
// The decimal floating-point value of the text (0 when there is none).
float ParseFloatLiteral(const char* text);
// Index of the first "." or -1: a number token with one is a float literal.
int FindDecimalPoint(const char* text);

// A float truncated towards zero, saturated to the 32-bit range (NaN gives 0).
int32_t TruncateToInt(double value);
