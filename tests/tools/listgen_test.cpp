// listgen, run as the built program: a list that holds more than the
// galleries show is written whole, with a warning that says what the screen
// will take of it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#ifndef KIV_LISTGEN
#define KIV_LISTGEN KIV_BINARY_DIR "/tools/listgen/listgen"
#endif

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian 32-bit word, with fromEnd counting words back from the end, so 1 is the
// last. On input that is too short the subtraction wraps and at() throws instead of reading out of
// bounds.
int32_t LastWord(const std::string& bytes, size_t fromEnd) {
  uint32_t v = 0;
  const size_t at = bytes.size() - 4 * fromEnd;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(at + i))) << (8 * i);
  return static_cast<int32_t>(v);
}

TEST(Listgen, AListLongerThanItsScreenShowsIsWrittenWholeWithAWarning) {
  const std::string dir = ::testing::TempDir() + "listgen_" + std::to_string(getpid());
  ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
  // The hm counts straddle a byte's range: 300 mod 256 is 44, and 256 leaves 0.
  const struct {
    const char* kind;
    int lines;
    int groupEvery;  // cg: lines a group
    const char* warned;  // part of the warning; empty: none
  } cases[] = {
      {"cg", 180, 2, ""},  // 90 items of two pictures: all shown
      {"cg", 91, 1, "91 items; the CG gallery shows at most 90 (10 pages of 9), so item 91 and those after"},
      {"hm", 90, 1, ""},
      {"hm", 91, 1, "91 scenes; the scene replay shows at most 90"},
      {"hm", 300, 1, "300 scenes; the scene replay reads only the lowest byte of the count, so it takes 44 of them"},
      {"hm", 256, 1, "so it takes 0 of them"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.lines));
    const std::string recipe = dir + "/recipe.txt", out = dir + "/list.dat", errors = dir + "/errors.txt";
    {
      // The inner scope closes the stream, so the recipe is flushed to disk before the tool reads
      // it.
      std::ofstream r(recipe);
      for (int i = 0; i < c.lines; i++) r << "pic" << i << " " << (i / c.groupEvery + 1) << "\n";
    }
    const std::string command = std::string(KIV_LISTGEN) + " " + c.kind + " '" + recipe + "' '" + out + "' 2>'" +
                                errors + "'";
    // Exit code 0 is expected even where a warning is due.
    ASSERT_EQ(WEXITSTATUS(system(command.c_str())), 0);
    const std::string list = ReadAll(out), warning = ReadAll(errors);
    // A cg list ends in two words, the line count first; an hm list ends in the count alone.
    const size_t words = std::string(c.kind) == "cg" ? 2 : 1;
    ASSERT_EQ(list.size(), 48u * c.lines + 4 * words);
    // The stored count is the full one, 300 rather than 44.
    EXPECT_EQ(LastWord(list, words), c.lines);
    if (c.warned[0]) {
      EXPECT_NE(warning.find(std::string("listgen: warning: ") + recipe + ": "), std::string::npos) << warning;
      EXPECT_NE(warning.find(c.warned), std::string::npos) << warning;
    } else {
      EXPECT_EQ(warning, "");
    }
  }
  // A failed ASSERT returns before this, leaving the directory behind to inspect.
  system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
