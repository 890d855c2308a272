/*
 * Runs interpreter tests without a display. A global environment starts the headless platform once
 * and allocates the shared work buffers and engine object, which later tests reuse. Around each
 * test the fixture resets the interpreter's global lists and frame, and points the base folder and
 * event log at a new temporary directory. Message boxes come back to a test through that log file,
 * which is parsed on request.
 */
#include "tests/script/script_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/internal/log.h"
#include "scene/scene.h"
#include "script/script.h"

namespace scripttest {
namespace {

namespace fs = std::filesystem;

class HeadlessEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    // The settings must be in place before StartPlatform runs.
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
    // The work blocks and the engine object, as the engine's set-up makes them.
    g_pFileBuf = static_cast<BYTE*>(calloc(kFileBufSize, 1));
    g_pPackBuf = static_cast<BYTE*>(calloc(kPackBufSize, 1));
    g_pOutputBuffer = static_cast<char*>(calloc(kOutputBufferSize, 1));
    g_pszPageText = static_cast<char*>(calloc(65536, 1));
    engine_ = std::make_unique<CKivBase>();
    g_app.m_pEngine = engine_.get();
  }
  void TearDown() override {
    // The global pointer is cleared first, so it never refers to a destroyed engine.
    g_app.m_pEngine = nullptr;
    engine_.reset();
    free(g_pFileBuf);
    free(g_pPackBuf);
    free(g_pOutputBuffer);
    free(g_pszPageText);
    g_pFileBuf = g_pPackBuf = nullptr;
    g_pOutputBuffer = g_pszPageText = nullptr;
  }

 private:
  std::unique_ptr<CKivBase> engine_;
};
// Registration happens during static initialisation, before the tests run; googletest takes
// ownership and deletes the object.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

void ClearInterpreter() {
  EndMacroFrames();
  ListClear(&g_pLineList);
  ListClear(&g_pMacroList);
  ScriptFrame& f = g_ScriptFrame;
  ListClear(&f.controlStack);
  ListClear(&f.variables);
  ListClear(&f.labels);
  ListClear(&f.localLabels);
  ListClear(&f.constants);
  // Resetting the frame overwrites its list heads, so the lists have to be cleared first or their
  // nodes would be lost.
  f = ScriptFrame{};
  g_nScriptMode = 0;
}

}  // namespace

void ScriptTest::SetUp() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/kiv_script_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  log_ = dir_ + "/events.log";
  plat::OpenLog(log_);
  snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir_.c_str());
  ClearInterpreter();
  // No script archive until a test opens one.
  g_app.m_pEngine->m_ScrArc.Open((dir_ + "/none.kva").c_str(), 0);
  g_pszPageText[0] = 0;
  g_app.m_pEngine->m_bRepeatFrameProc = 0;
}

void ScriptTest::TearDown() {
  ClearInterpreter();
  // Moves the log off the test folder before the folder is deleted.
  plat::OpenLog("");
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void ScriptTest::WriteFile(const std::string& relative, const std::string& bytes) {
  fs::path path = fs::path(dir_) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Building the string from iterators keeps zero bytes.
void ScriptTest::WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
  WriteFile(relative, std::string(bytes.begin(), bytes.end()));
}

void ScriptTest::RemoveFile(const std::string& relative) { fs::remove(fs::path(dir_) / relative); }

void ScriptTest::ResetBoxes() { plat::OpenLog(log_); }

std::vector<std::string> ScriptTest::Boxes() const {
  std::vector<std::string> boxes;
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("box ", 0) != 0) continue;
    line = line.substr(4);
    // Searching from the right cuts only the last arrow: "box A | B -> C -> 1" yields "A | B ->
    // C".
    size_t arrow = line.rfind(" -> ");
    if (arrow != std::string::npos) line.resize(arrow);
    boxes.push_back(line);
  }
  return boxes;
}

std::vector<std::string> ScriptTest::StoredLines() {
  std::vector<std::string> lines;
  int expected = 1;
  for (NamedValue* n = g_pLineList; n; n = n->next, expected++) {
    // Names must count up from "1" without gaps; a mismatch fails the test, but the remaining
    // lines are still collected.
    EXPECT_EQ(std::string(n->name), std::to_string(expected));
    lines.push_back(NodeText(n));
  }
  return lines;
}

std::vector<std::pair<std::string, int>> ScriptTest::IntNodes(NamedValueList list) {
  std::vector<std::pair<std::string, int>> nodes;
  for (NamedValue* n = list; n; n = n->next) nodes.emplace_back(n->name, NodeInt(n));
  return nodes;
}

}  // namespace scripttest
