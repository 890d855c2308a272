// CP932 <-> UTF-8 conversion and the ASCII-only name comparison.
#include "platform/internal/text.h"

#include <gtest/gtest.h>

namespace {

// One pair is checked in both directions, so a row belongs here only if each string converts to
// exactly the other.
struct RoundTrip {
  const char* what;
  std::string cp932;
  std::string utf8;
};

TEST(Cp932Text, RoundTripsTheCharactersThatDifferFromShiftJis) {
  const RoundTrip cases[] = {
      {"backslash stays a backslash, not a yen sign", "\x5C", "\\"},
      {"tilde stays a tilde, not an overline", "~", "~"},
      {"ソ has 5C as its trail byte", "\x83\x5C", "ソ"},
      {"表示: another 5C trail byte", "\x95\x5C\x8E\xA6", "表示"},
      {"～ is the full-width tilde in CP932", "\x81\x60", "～"},
      {"￢ is the full-width not sign", "\x81\xCA", "￢"},
      {"① is an NEC extension", "\x87\x40", "①"},
      {"half-width katakana, first and last", "\xA1\xDF", "｡ﾟ"},
      {"half-width ｱ", "\xB1", "ｱ"},
      {"mixed text", "save\\\x83\x5A\x81\x5B\x83\x75.dat", "save\\セーブ.dat"},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plat::Cp932ToUtf8(c.cp932), c.utf8);
    // Starts as true, the opposite of the expected result, so the check below passes only if the
    // call itself clears the flag.
    bool lossy = true;
    EXPECT_EQ(plat::Utf8ToCp932(c.utf8, &lossy), c.cp932);
    EXPECT_FALSE(lossy);
  }
}

// Checked in one direction only: a replacement character does not convert back to the bytes it
// stood for, but to "?".
TEST(Cp932Text, BytesThatAreNotCp932BecomeReplacementCharacters) {
  const char* fffd = "\xEF\xBF\xBD";
  // In the FD row the literal is split before "b" because a hex escape takes every hex digit that
  // follows, and b is one.
  struct Case {
    const char* what;
    std::string cp932;
    std::string utf8;
  } cases[] = {
      {"single byte 80", "\x80", fffd},
      {"single byte FD", "a\xFD" "b", std::string("a") + fffd + "b"},
      {"lone lead byte at the end", "A\x82", std::string("A") + fffd},
      {"lead byte before a byte that cannot trail: only the lead is lost", "\x82\x20x", std::string(fffd) + " x"},
      {"unassigned pair: one substitute for both bytes", "\x85\x40Z", std::string(fffd) + "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plat::Cp932ToUtf8(c.cp932), c.utf8);
  }
}

TEST(Cp932Text, CharactersCp932LacksAndBadUtf8BecomeQuestionMarks) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp932;
  } cases[] = {
      {"hangul", "a한b", "a?b"},
      {"emoji (four bytes)", "😀", "?"},
      {"stray continuation byte", "x\x80y", "x?y"},
      {"truncated sequence", "\xE3\x82", "??"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"encoded surrogate", "\xED\xA0\x80", "???"},
      {"the replacement character itself", "\xEF\xBF\xBD", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool lossy = false;
    EXPECT_EQ(plat::Utf8ToCp932(c.utf8, &lossy), c.cp932);
    EXPECT_TRUE(lossy);
  }
}

TEST(Cp932Text, DecodesAndEncodesUtf8AtTheLimitsOfEachLength) {
  // Apart from the two ends of the range, the values pair the last code point of one length with
  // the first of the next: 7F takes one byte, 80 takes two.
  for (uint32_t cp : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string s;
    plat::AppendUtf8(&s, cp);
    size_t pos = 0;
    EXPECT_EQ(plat::DecodeUtf8(s, &pos), cp);
    // The position must move past the whole sequence; for code point 0 that is one byte, since a
    // NUL is ordinary content here.
    EXPECT_EQ(pos, s.size());
  }
}

TEST(Cp932Text, CompareNoCaseFoldsAsciiLettersOnly) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {"GRP.KVA", "grp.kva", 0},
      {"abc", "ABD", -1},
      {"ab", "ABC", -1},
      {"b", "A", 1},
      // Letters fold to lower case, so "Z" sorts after "[" (0x5B), as _stricmp does.
      {"Z", "[", 1},
      {"\xC4", "\xE4", -1},            // bytes above 0x7F are not folded
      {"\x83\x41", "\x83\x61", 0},     // byte by byte: a trail byte that is a letter folds too
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    int r = plat::CompareNoCase(c.a, c.b);
    // Only the sign of the result is compared, not its size: -7 becomes 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    EXPECT_EQ(plat::EqualsNoCase(c.a, c.b), c.sign == 0);
  }
}

}  // namespace
