// The sample game's scripts as the build converts and packs them, and the
// converter itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "script/frame.h"
#include "script/lists.h"
#include "script/loader.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"

namespace {

namespace fs = std::filesystem;
using scripttest::ScriptTest;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GameScripts : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", KIV_GAME_DIR);
    ASSERT_EQ(g_app.m_pEngine->m_ScrArc.Open(KIV_GAME_DIR "/SCR.KVA", 0), 1);
  }
};

TEST_F(GameScripts, EachLoadsFromItsOwnSourceWithoutABox) {
  // Where each script lies: START loose, CH01 packed in SCR, TITLE only in the archive.
  EXPECT_TRUE(fs::exists(KIV_GAME_DIR "/txt/START.TXT"));
  EXPECT_TRUE(fs::exists(KIV_GAME_DIR "/SCR/CH01.scr"));
  EXPECT_FALSE(fs::exists(KIV_GAME_DIR "/txt/TITLE.TXT"));
  EXPECT_FALSE(fs::exists(KIV_GAME_DIR "/SCR/TITLE.scr"));
  EXPECT_GE(g_app.m_pEngine->m_ScrArc.Find("TITLE.SCR"), 0);

  for (const char* name : {"START", "TITLE", "CH01"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(LoadScript(name, "START"), 1);
    std::vector<std::string> lines = StoredLines();
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "::START");
    EXPECT_EQ(lines.back(), "::END");
    EXPECT_STREQ(NodeText(g_ScriptFrame.curLine), "::START");
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameScripts, EverySpeakerNameStartsAPage) {
  // A message with a speaker name is typed from the window's first text
  // line, over whatever the page holds: the stored line before it is no
  // message (an empty line that ends the page, a command, a keyword).
  const auto message = [](const std::string& line) {
    const unsigned char c = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
    return IsSjisLeadByte(c) || c == '\\' || c == '@' || c == '[';
  };
  for (const char* name : {"START", "SETUP", "TITLE", "CH01", "CH02", "CH03", "CH04", "REPLAY"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(LoadScript(name, "START"), 1);
    const std::vector<std::string> lines = StoredLines();
    for (size_t i = 1; i < lines.size(); i++) {
      if (lines[i][0] == '[') {
        EXPECT_FALSE(message(lines[i - 1])) << "line " << i + 1;
      }
    }
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameScripts, ConvertedTextIsCp932WithCrLf) {
  std::string text = ReadAll(KIV_GAME_DIR "/txt/START.TXT");
  ASSERT_FALSE(text.empty());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << i;
    } else if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << i;
    }
  }
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.find("潮の満ちる音で、目が覚めた。\r\n"), std::string::npos);  // CP932 bytes
}

class Converter : public ScriptTest {
 protected:
  // Runs the converter; its standard error goes to `error`.
  int Run(const std::string& in, const std::string& out) {
    std::string command = std::string(KIV_SCRIPTCONV) + " '" + in + "' '" + out + "' 2>'" + dir_ + "/stderr.txt'";
    int status = WEXITSTATUS(system(command.c_str()));
    error = ReadAll(dir_ + "/stderr.txt");
    return status;
  }
  std::string error;
};

TEST_F(Converter, LineEndsByteOrderMarkAndRefusals) {
  // UTF-8 source bytes, written out explicitly: this file's literals are CP932.
  WriteFile("a.txt", std::string("\xEF\xBB\xBF" "a\n\xE3\x81\x82\r\nb\rc"));
  ASSERT_EQ(Run(dir_ + "/a.txt", dir_ + "/a.TXT"), 0);
  EXPECT_EQ(ReadAll(dir_ + "/a.TXT"), "a\r\n\x82\xa0\r\nb\r\nc\r\n");

  // The refusal names the line, the column and the character that CP932
  // lacks (U+1F600 here, after four characters of the line), or the byte that
  // is not UTF-8.
  WriteFile("emoji.txt", std::string("ok\n\xE3\x81\x82" "ab\xE3\x81\x82\xF0\x9F\x98\x80\n"));
  WriteFile("broken.txt", std::string("ok\nab\xFF\n"));
  const std::pair<const char*, std::string> refusals[] = {
      {"emoji", "emoji.txt:2:5: the character \xF0\x9F\x98\x80 (U+1F600) has no CP932 form"},
      {"broken", "broken.txt:2:3: not UTF-8 (the byte 0xFF)"},
  };
  for (const auto& [name, message] : refusals) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run(dir_ + "/" + name + ".txt", dir_ + "/" + name + ".TXT"), 1);
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir_ + "/" + name + ".TXT"));
  }
  EXPECT_EQ(Run(dir_ + "/missing.txt", dir_ + "/missing.TXT"), 1);
}

}  // namespace
