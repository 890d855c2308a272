// The token readers.
#include "script/tokens.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "script/frame.h"
#include "script/lists.h"

// Splits a script line into tokens and turns number tokens into values. Each reader takes the
// caller's cursor, copies one token into the caller's buffer and moves the cursor past it.
// ReadNumberToken only gathers characters; FindDecimalPoint then tells the caller whether
// ParseFloatLiteral or ParseIntLiteral fits the token. The table's order must match OperatorCode,
// since an operator's index is its code: "==" stands at 20, which is kOpEq.
const char* const OperatorTable[28] = {"+=", "-=", "*=", "/=", "%=", "`=", "+",  "-",  "*",  "/",  "%", "`", "&=", "|=",
                                       "^=", "~=", "&",  "|",  "^",  "~",  "==", "!=", "<=", ">=", "<", ">", "=",  ""};

namespace {

typedef unsigned char uchar;

bool IsWordByte(uchar c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsHexFigure(uchar c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

char* ReadIdentifier(const char** cursor, char* buffer) {
  const char* p = *cursor;
  size_t n = 0;
  bool cut = false;
  for (;;) {
    uchar c = static_cast<uchar>(*p);
    size_t step;
    if (IsSjisLeadByte(c) && p[1])
      step = 2;
    else if (IsWordByte(c))
      step = 1;
    else
      break;
    // The strict "<" keeps a byte for the NUL. With n at 254 a two-byte character would make 256,
    // so it is dropped whole.
    if (!cut && n + step < kTokenSize) {
      memcpy(buffer + n, p, step);
      n += step;
    } else {
      // Stays set, so that a shorter character further on can't fill the last free byte and leave
      // a gap in the name.
      cut = true;
    }
    p += step;
  }
  buffer[n] = 0;
  *cursor = p;
  if (cut) ShowScriptBox(buffer, "トークン取得エラー");
  return buffer;
}

int ReadOperatorToken(char* buffer, const char** cursor) {
  const char* p = *cursor;
  buffer[0] = 0;
  // The NUL is tested first because strchr also finds the string's terminator.
  if (*p == 0 || !strchr("!%&*+-/<=>^|~`", *p)) return kOpNone;
  size_t n = 0;
  buffer[n++] = *p++;
  if (*p == '=') buffer[n++] = *p++;
  buffer[n] = 0;
  *cursor = p;
  return FindKeyword(OperatorTable, buffer);
}

char* ReadQuotedString(const char** cursor, char* buffer) {
  const char* p = *cursor;
  size_t n = 0;
  bool cut = false;
  while (*p && *p != '"') {
    char pair[2];
    size_t step;
    if (*p == '\\') {
      // The backslash goes; the byte after it is taken whatever it is.
      if (!p[1]) {
        p++;
        break;
      }
      pair[0] = p[1];
      step = 1;
      p += 2;
    } else if (IsSjisLeadByte(static_cast<uchar>(*p)) && p[1]) {
      // Both bytes are taken together because the second byte of a Shift_JIS character can equal a
      // backslash, which would otherwise be dropped as an escape.
      pair[0] = p[0];
      pair[1] = p[1];
      step = 2;
      p += 2;
    } else {
      pair[0] = *p++;
      step = 1;
    }
    if (!cut && n + step < kTokenSize) {
      memcpy(buffer + n, pair, step);
      n += step;
    } else {
      cut = true;
    }
  }
  if (*p == '"') p++;
  buffer[n] = 0;
  *cursor = p;
  if (cut) ShowScriptBox(buffer, "文字列取得エラー");
  return buffer;
}

char* ReadNumberToken(const char** cursor, char* buffer) {
  const char* p = *cursor;
  size_t n = 0;
  bool cut = false;
  // Counts on after the buffer is full without storing, so the cursor still passes the whole
  // token.
  auto take = [&](char c) {
    if (n < kNumberTokenMax)
      buffer[n++] = c;
    else
      cut = true;
  };
  if (*p == '-' || *p == '~') take(*p++);
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    take(*p++);
    take(*p++);
  }
  while (IsHexFigure(static_cast<uchar>(*p)) || *p == '.') take(*p++);
  buffer[n] = 0;
  *cursor = p;
  if (cut) ShowScriptBox(buffer, "トークン取得エラー");
  return buffer;
}

int32_t ParseIntLiteral(const char* text) {
  const char* p = text;
  char sign = 0;
  if (*p == '-' || *p == '~') sign = *p++;
  uint32_t value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2; IsHexFigure(static_cast<uchar>(*p)); p++) {
      uchar c = static_cast<uchar>(*p);
      uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      // Unsigned arithmetic makes overflow wrap: "0xFFFFFFFF" gives -1.
      value = value * 16 + digit;
    }
  } else {
    for (; *p >= '0' && *p <= '9'; p++) value = value * 10 + static_cast<uint32_t>(*p - '0');
  }
  if (sign == '-') value = 0u - value;
  // The complement covers all 32 bits: "~0x0F" gives -16.
  if (sign == '~') value = ~value;
  return static_cast<int32_t>(value);
}

float ParseFloatLiteral(const char* text) {
  float value = 0.0f;
  const char* end = text + strlen(text);
  // Reads the longest valid prefix, whatever the locale; text with no number at its start, or a
  // value out of range, gives 0.
  auto result = std::from_chars(text, end, value, std::chars_format::general);
  if (result.ec != std::errc()) return 0.0f;
  return value;
}

int FindDecimalPoint(const char* text) {
  const char* dot = strchr(text, '.');
  return dot ? static_cast<int>(dot - text) : -1;
}

int32_t TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  // The bounds are tested before the cast, which is undefined for values outside the 32-bit range.
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}
