// The engine's set-up and shutdown run their steps in order. The steps of
// other subsystems are recorded on their way through: the engine's calls of
// them go to __wrap_<symbol> (only in this executable) and on to the real one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/engine_init.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/buffer.h"
#include "gfx/virtual_screen.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "scene/scene.h"
#include "script/frame.h"
#include "script/lists.h"
#include "support/headless.h"

namespace {
// Checks the engine's start and stop by the order in which their steps run. Each wrapper below
// appends its step's name to this shared list and then calls the real function, so the engine does
// its real work while the list grows. The one test runs Init on a headless window, compares the
// list with the expected order and inspects the globals left behind, then empties the list and
// does the same for ShutdownEngine.
std::vector<std::string> g_calls;
}

// Fits only functions that take nothing and return void. The name is recorded before the real
// call, so a step that calls another recorded step stands ahead of it in the list. extern "C"
// keeps the pasted symbol from being mangled a second time.
#define RECORD_VOID(mangled, name)        \
  extern "C" void __real_##mangled();     \
  extern "C" void __wrap_##mangled() {    \
    g_calls.push_back(name);              \
    __real_##mangled();                   \
  }
// The symbols are Itanium-mangled: 14 is the length of LoadSystemData and the final v an empty
// parameter list. A renamed function or changed parameters give another symbol, which needs a new
// entry here.
RECORD_VOID(_Z14LoadSystemDatav, "LoadSystemData")
RECORD_VOID(_Z14LoadGlobalVarsv, "LoadGlobalVars")
RECORD_VOID(_Z13LoadReadFlagsv, "LoadReadFlags")
RECORD_VOID(_Z13BuildFontListv, "BuildFontList")
RECORD_VOID(_Z13ScanSaveSlotsv, "ScanSaveSlots")
RECORD_VOID(_Z20AllocateSceneRecordsv, "AllocateSceneRecords")
RECORD_VOID(_Z25AppendPredefinedConstantsv, "AppendPredefinedConstants")
RECORD_VOID(_Z12MarkTextReadv, "MarkTextRead")
RECORD_VOID(_Z7StopAviv, "StopAvi")
RECORD_VOID(_Z12SoundReleasev, "SoundRelease")
RECORD_VOID(_Z13SaveReadFlagsv, "SaveReadFlags")
RECORD_VOID(_Z14SaveSystemDatav, "SaveSystemData")
RECORD_VOID(_Z16FreeSceneRecordsv, "FreeSceneRecords")
RECORD_VOID(_Z12FreeFontListv, "FreeFontList")
RECORD_VOID(_Z18ReleaseMessageFontv, "ReleaseMessageFont")
#undef RECORD_VOID

extern "C" int __real__Z9SoundInitP6HWND__(HWND);
// The real result is passed back, so Init reacts to the actual outcome of the step.
extern "C" int __wrap__Z9SoundInitP6HWND__(HWND h) {
  g_calls.push_back("SoundInit");
  return __real__Z9SoundInitP6HWND__(h);
}
extern "C" int __real__Z10LoadScriptPKcS0_(const char*, const char*);
// Records the arguments too, so the expected list also pins which script and label are loaded.
extern "C" int __wrap__Z10LoadScriptPKcS0_(const char* name, const char* label) {
  g_calls.push_back(std::string("LoadScript ") + name + " " + label);
  return __real__Z10LoadScriptPKcS0_(name, label);
}
extern "C" int __real__ZN8CKivBase10SetupPathsEv(CKivBase*);
// A member function receives its object as a hidden first argument, which a plain C function has
// to spell out as self.
extern "C" int __wrap__ZN8CKivBase10SetupPathsEv(CKivBase* self) {
  g_calls.push_back("SetupPaths");
  return __real__ZN8CKivBase10SetupPathsEv(self);
}
extern "C" int __real__ZN8CKivBase16EnsureSaveFolderEPKc(CKivBase*, const char*);
extern "C" int __wrap__ZN8CKivBase16EnsureSaveFolderEPKc(CKivBase* self, const char* sub) {
  g_calls.push_back("EnsureSaveFolder");
  return __real__ZN8CKivBase16EnsureSaveFolderEPKc(self, sub);
}

namespace {

TEST(Setup, StepsInOrderAndTheirResults) {
  // Must be a writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/kiv-setup-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  plat::DriverSettings s;
  s.registryFile = std::string(dir) + "/registry.ini";
  s.logFile = std::string(dir) + "/log.txt";
  ASSERT_TRUE(kiv_test::StartHeadless(s));

  CWindow window;
  CCreateParams p{};
  p.hInstance = GetModuleHandleA(nullptr);
  p.nWidth = 800;
  p.nHeight = 600;
  p.dwStyle = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  p.pszTitle = "TidewalkLumora";
  p.pszClassName = "KIVSETUPTEST";
  ASSERT_EQ(window.Create(&p), 0);
  g_app.m_pWindow = &window;
  CKeyManager keys;
  // Lives on the heap and outlasts ShutdownEngine; the test still uses it afterwards and deletes
  // it itself.
  auto* engine = new CKivBase();
  g_app.m_pEngine = engine;

  ASSERT_EQ(engine->Init(&keys, &window, p.hInstance), 1);
  // The whole list must match, so an extra, lost or swapped step fails. LoadGlobalVars is expected
  // twice, the second time after ScanSaveSlots.
  std::vector<std::string> setup{"SetupPaths",   "EnsureSaveFolder",     "LoadSystemData",
                                 "LoadGlobalVars", "LoadReadFlags",      "BuildFontList",
                                 "ScanSaveSlots", "LoadGlobalVars",      "SoundInit",
                                 "AllocateSceneRecords",
                                 "AppendPredefinedConstants", "LoadScript START START", "MarkTextRead"};
  EXPECT_EQ(g_calls, setup);

  // What set-up leaves behind.
  ASSERT_NE(g_pVsScreen, nullptr);
  ASSERT_NE(g_pVsNext, nullptr);
  EXPECT_EQ(g_pVsCurrent, g_pVsScreen);
  ASSERT_NE(engine->m_pBackBuffer, nullptr);
  EXPECT_EQ(engine->m_pBackBuffer->Width(), 800);
  EXPECT_EQ(engine->m_pBackBuffer->Height(), 600);
  EXPECT_NE(g_pFileBuf, nullptr);
  EXPECT_NE(g_pPackBuf, nullptr);
  EXPECT_NE(g_pOutputBuffer, nullptr);
  EXPECT_EQ(g_ScriptFrame.outCursor, g_pOutputBuffer);
  ASSERT_NE(g_ppAlphaMul, nullptr);
  // 128 * 255 / 255 is 128, whereas dividing by 256 would round down to 127.
  EXPECT_EQ(g_ppAlphaMul[128][255], 128);
  // The callback is installed but not yet switched on, as the zero flag shows.
  EXPECT_EQ(g_pfnFrameProc, &ResetSceneCallback);
  EXPECT_EQ(g_bRunFrameProc, 0);
  EXPECT_EQ(engine->m_bSaveAllowed, 0);
  EXPECT_EQ(engine->m_bLoadAllowed, 0);
  EXPECT_EQ(g_nCurWindow, -1);
  EXPECT_STREQ(g_szWindowTitle, "TidewalkLumora");
  // Follows the list from its head, so the order reg, dbg, bgm counts; nodes after the third are
  // not looked at.
  NamedValue* v = g_ScriptFrame.variables;
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->name, "reg");
  ASSERT_NE(v->next, nullptr);
  EXPECT_STREQ(v->next->name, "dbg");
  ASSERT_NE(v->next->next, nullptr);
  EXPECT_STREQ(v->next->next->name, "bgm");
  ASSERT_NE(g_ScriptFrame.controlStack, nullptr);
  EXPECT_STREQ(g_ScriptFrame.controlStack->name, "top");
  EXPECT_NE(GetMenu(window.m_hWnd), nullptr);

  // Drops the set-up steps so that the next comparison sees shutdown alone.
  g_calls.clear();
  ShutdownEngine();
  // Both save steps come before the scene records are freed.
  std::vector<std::string> shutdown{"StopAvi",          "SoundRelease", "SaveReadFlags",     "SaveSystemData",
                                    "FreeSceneRecords", "FreeFontList", "ReleaseMessageFont"};
  EXPECT_EQ(g_calls, shutdown);
  EXPECT_EQ(g_ppAlphaMul, nullptr);
  EXPECT_EQ(g_pVsScreen, nullptr);
  EXPECT_EQ(g_pVsCurrent, nullptr);
  EXPECT_EQ(g_pFileBuf, nullptr);
  EXPECT_EQ(g_ScriptFrame.variables, nullptr);
  MSG m;
  // The loop empties the queue, and the flag keeps a WM_QUIT found before other messages.
  bool quit = false;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit |= m.message == WM_QUIT;
  EXPECT_TRUE(quit);

  // Shutdown leaves the back buffer to its holder, so it is released here while the window still
  // exists.
  engine->m_pBackBuffer->Destroy();
  delete engine->m_pBackBuffer;
  engine->m_pBackBuffer = nullptr;
  g_app.m_pEngine = nullptr;
  delete engine;
  DestroyWindow(window.m_hWnd);
  g_app.m_pWindow = nullptr;
  system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
