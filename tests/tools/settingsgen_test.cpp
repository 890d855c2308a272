// settingsgen, run as the built program: the sample game's first settings
// are the engine's defaults with the text typed instead of shown a page at
// once, and a player's own settings are never replaced.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#ifndef KIV_SETTINGSGEN
#define KIV_SETTINGSGEN KIV_BINARY_DIR "/tools/settingsgen/settingsgen"
#endif

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t Word(const std::string& bytes, size_t word) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(word * 4 + i))) << (8 * i);
  return static_cast<int32_t>(v);
}

int RunTool(const std::string& game) {
  return WEXITSTATUS(system((std::string(KIV_SETTINGSGEN) + " '" + game + "' 2>/dev/null").c_str()));
}

TEST(Settingsgen, TheDefaultsWithTypedTextAndNeverOverThePlayersSettings) {
  const std::string game = ::testing::TempDir() + "settingsgen_" + std::to_string(getpid());
  ASSERT_EQ(system(("rm -rf '" + game + "' && mkdir -p '" + game + "'").c_str()), 0);
  ASSERT_EQ(RunTool(game), 0);
  const std::string settings = ReadAll(game + "/save/system.dat");
  ASSERT_EQ(settings.size(), 1292u);
  EXPECT_EQ(Word(settings, 8), 2);   // text speed: typed, the second-fastest
  // The rest as the engine's defaults: the window mode, the music's and the
  // sound effects' attenuations, the message font's size after the 13-byte face.
  EXPECT_EQ(Word(settings, 0), 0);
  EXPECT_EQ(Word(settings, 5), 65);
  EXPECT_EQ(Word(settings, 7), 50);
  EXPECT_EQ(Word(settings, 15), 20);

  // A player's settings stay as they are.
  std::ofstream(game + "/save/system.dat", std::ios::binary | std::ios::trunc) << "mine";
  EXPECT_EQ(RunTool(game), 0);
  EXPECT_EQ(ReadAll(game + "/save/system.dat"), "mine");
  system(("rm -rf '" + game + "'").c_str());
}

}  // namespace
