/*
 * Converts strings between CP932 and UTF-8 one character at a time and compares strings without
 * regard to ASCII case. Bytes below 0x80 are copied straight through; the rest go to ConvertUnit,
 * which runs iconv on a single character with this thread's descriptors. Working per character
 * lets a bad one be replaced, by U+FFFD or by '?', while the text around it survives. DecodeUtf8
 * moves its position by at least one byte even on bad input, which keeps the loop that calls it
 * finite.
 */
#include "platform/internal/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace plat {
namespace {

// iconv descriptors are not thread-safe; each thread keeps its own pair.
struct Converters {
  iconv_t toUtf8 = iconv_open("UTF-8", "CP932");
  iconv_t toCp932 = iconv_open("CP932", "UTF-8");
  ~Converters() {
    if (toUtf8 != (iconv_t)-1) iconv_close(toUtf8);
    if (toCp932 != (iconv_t)-1) iconv_close(toCp932);
  }
};

Converters& Conv() {
  thread_local Converters c;
  return c;
}

// Converts one unit (a single byte, or lead and trail byte) with iconv;
// false when iconv refuses it.
bool ConvertUnit(iconv_t cd, const char* in, size_t inLen, std::string* out) {
  char buf[16];
  char* src = const_cast<char*>(in);
  size_t srcLeft = inLen;
  char* dst = buf;
  size_t dstLeft = sizeof(buf);
  // Puts the descriptor back into its initial state, so that a unit refused earlier cannot affect
  // this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1 || srcLeft != 0) return false;
  out->append(buf, sizeof(buf) - dstLeft);
  return true;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 3 / 2);
  iconv_t cd = Conv().toUtf8;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = (uint8_t)s[i];
    if (b < 0x80) {
      out.push_back((char)b);
      i++;
      continue;
    }
    size_t len = (IsCp932Lead(b) && i + 1 < s.size()) ? 2 : 1;
    if (cd == (iconv_t)-1 || !ConvertUnit(cd, s.data() + i, len, &out)) {
      AppendUtf8(&out, 0xFFFD);
      // A lead byte whose pair is unassigned stands for both bytes, unless
      // the second byte cannot be a trail byte at all.
      uint8_t t = len == 2 ? (uint8_t)s[i + 1] : 0;
      // For 0x81 followed by a line feed only the lead byte is consumed, and the next pass copies
      // the line feed.
      if (len == 2 && !(t >= 0x40 && t <= 0xFC && t != 0x7F)) len = 1;
    }
    i += len;
  }
  return out;
}

std::string Utf8ToCp932(std::string_view s, bool* lossy) {
  std::string out;
  out.reserve(s.size());
  bool lost = false;
  iconv_t cd = Conv().toCp932;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = (uint8_t)s[i];
    if (b < 0x80) {
      out.push_back((char)b);
      i++;
      continue;
    }
    size_t start = i;
    uint32_t cp = DecodeUtf8(s, &i);
    // A genuine U+FFFD in the input also counts as lost, because DecodeUtf8 returns the same value
    // for malformed bytes.
    if (cp == 0xFFFD || cd == (iconv_t)-1 || !ConvertUnit(cd, s.data() + start, i - start, &out)) {
      out.push_back('?');
      lost = true;
    }
  }
  if (lossy) *lossy = lost;
  return out;
}

// *pos must be below s.size(), as the first byte is read without a check. A failure moves on by
// one byte only, so the bytes after a broken lead are each tried as a new start.
uint32_t DecodeUtf8(std::string_view s, size_t* pos) {
  size_t i = *pos;
  uint8_t b = (uint8_t)s[i];
  int len;
  uint32_t cp;
  if (b < 0x80) {
    *pos = i + 1;
    return b;
  } else if ((b & 0xE0) == 0xC0) {
    len = 2;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
    cp = b & 0x07;
  } else {
    *pos = i + 1;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    *pos = i + 1;
    return 0xFFFD;
  }
  for (int k = 1; k < len; k++) {
    uint8_t c = (uint8_t)s[i + k];
    if ((c & 0xC0) != 0x80) {
      *pos = i + 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // The smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes
  // to 0, below the 0x80 that two bytes require.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *pos = i + 1;
    return 0xFFFD;
  }
  *pos = i + len;
  return cp;
}

void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back((char)cp);
  } else if (cp < 0x800) {
    out->push_back((char)(0xC0 | (cp >> 6)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back((char)(0xE0 | (cp >> 12)));
    out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else {
    out->push_back((char)(0xF0 | (cp >> 18)));
    out->push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  }
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; i++) {
    int ca = (uint8_t)a[i], cb = (uint8_t)b[i];
    // Folding to lower case sorts '_' (0x5F) before the letters. Bytes from 0x80 up are compared
    // unsigned and unfolded.
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

}  // namespace plat
