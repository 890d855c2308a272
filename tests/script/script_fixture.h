// The interpreter's tests run on the headless platform: message boxes are
// answered at once and logged. Each test gets a temporary game folder as
// g_szBaseDir, a fresh box log and empty interpreter lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/frame.h"

namespace scripttest {

// Texts of the log (UTF-8) are written as u8 literals; plain literals of these
// tests are CP932 bytes, as script text is.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes bytes to a file below the game folder (folders are made).
  void WriteFile(const std::string& relative, const std::string& bytes);
  void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes);
  void RemoveFile(const std::string& relative);
  // Every box shown since the test began, as "CAPTION | TEXT" (UTF-8, line
  // breaks written as "\n").
  std::vector<std::string> Boxes() const;
  // Forgets the boxes shown so far.
  void ResetBoxes();
  // The stored lines of g_pLineList in order.
  static std::vector<std::string> StoredLines();
  // The names and values of a list of integer nodes.
  static std::vector<std::pair<std::string, int>> IntNodes(NamedValueList list);

  std::string dir_;
  std::string log_;
};

}  // namespace scripttest
