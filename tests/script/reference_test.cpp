// The script reference (docs/script-reference.md) against the command table
// and the named constants: every command with a handler has its heading,
// written as the table writes its arguments (the "expected" of the lines on
// standard error), every word that does nothing is named, and the table of
// constants gives each constant its value.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "script/commands.h"
#include "script/frame.h"
#include "script/lists.h"
#include "script/script.h"
#include "script_fixture.h"

namespace {

using scripttest::ScriptTest;

const char kReference[] = KIV_SOURCE_DIR "/docs/script-reference.md";

std::string ReadReference() {
  std::ifstream in(kReference, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The spans in backticks of the headings of the section "## Commands".
std::vector<std::string> CommandHeadings(const std::vector<std::string>& lines) {
  std::vector<std::string> spans;
  bool inCommands = false;
  for (const std::string& line : lines) {
    if (line.rfind("## ", 0) == 0) inCommands = line == "## Commands";
    if (!inCommands || line.rfind("###", 0) != 0) continue;
    for (size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open + 1)) {
      const size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      spans.push_back(line.substr(open + 1, close - open - 1));
      open = close;
    }
  }
  return spans;
}

std::string WordOf(const std::string& usage) {
  size_t n = 0;
  while (n < usage.size() && (isalnum(static_cast<unsigned char>(usage[n])) || usage[n] == '_')) n++;
  return usage.substr(0, n);
}

TEST(Reference, EveryCommandHasItsHeadingWithTheArgumentsOfTheTable) {
  const std::string text = ReadReference();
  ASSERT_FALSE(text.empty()) << kReference;
  std::map<std::string, int> written;
  for (const std::string& span : CommandHeadings(Lines(text))) {
    const int code = FindCommandWord(WordOf(span).c_str());
    ASSERT_GE(code, 0) << "a heading of no command: " << span;
    EXPECT_EQ(span, CommandUsage(code)) << "the table writes " << CommandUsage(code);
    written[WordOf(span)]++;
  }
  std::set<std::string> idle;
  for (int code = 0; code < kCommandCount; code++) {
    const CommandRow& row = kCommandRows[code];
    if (row.arguments) {
      EXPECT_EQ(written[row.name], 1) << row.name << " needs one heading " << CommandUsage(code);
    } else {
      EXPECT_EQ(written.count(row.name), 0u) << row.name << " does nothing and has no heading";
      idle.insert(row.name);
    }
  }
  for (const std::string& word : idle)
    EXPECT_NE(text.find("`" + word + "`"), std::string::npos) << "the words that do nothing leave out " << word;
}

class ReferenceConstants : public ScriptTest {};

TEST_F(ReferenceConstants, EveryNamedConstantHasItsRowAndValue) {
  const std::string text = ReadReference();
  AppendPredefinedConstants();
  int count = 0;
  for (NamedValue* c = g_ScriptFrame.constants; c; c = c->next, count++) {
    const std::string row = "| `" + std::string(c->name) + "` | " + std::to_string(NodeInt(c)) + " |";
    EXPECT_NE(text.find(row), std::string::npos) << "no row " << row;
  }
  EXPECT_EQ(count, 49);
}

}  // namespace
