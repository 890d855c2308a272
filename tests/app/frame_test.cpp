// The application frame: the hook list, the frame-pass protocol, the engine
// object's tables and menu bookkeeping, the recursive lock and the worker
// thread base.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/base.h"
#include "base/globals.h"
#include "base/hooks.h"
#include "base/thread.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "scene/scene.h"
#include "support/headless.h"

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new kiv_test::HeadlessEnvironment);

// ---- hook list -----------------------------------------------------------------
struct Hook : IWinHook {
  std::vector<int>* log;
  int id;
  LRESULT result = 0;
  std::function<void()> action;
  Hook(std::vector<int>* l, int i, LRESULT r = 0) : log(l), id(i), result(r) {}
  LRESULT OnMessage(HWND, UINT, WPARAM, LPARAM) override {
    log->push_back(id);
    if (action) action();
    return result;
  }
};

TEST(HookList, DispatchGoesInOrderUntilTheFirstNonzeroResult) {
  std::vector<int> log;
  Hook a(&log, 1), b(&log, 2, 7), c(&log, 3);
  CWinHookList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  EXPECT_EQ(list.Dispatch(nullptr, WM_USER, 0, 0), 7);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  b.result = 0;
  log.clear();
  EXPECT_EQ(list.Dispatch(nullptr, WM_USER, 0, 0), 0);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST(HookList, RemoveTakesEveryNodeOfTheHook) {
  std::vector<int> log;
  Hook a(&log, 1), b(&log, 2);
  CWinHookList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  list.Remove(&a);
  EXPECT_EQ(list.Count(), 1);
  list.Dispatch(nullptr, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<int>{2}));
}

TEST(HookList, HooksAddedAndRemovedDuringADispatch) {
  std::vector<int> log;
  CWinHookList list;
  Hook a(&log, 1), b(&log, 2), c(&log, 3), late(&log, 4);
  // The first hook removes itself and the next one, and adds a new one at
  // the end (as a screen does while it runs inside a dispatch).
  a.action = [&] {
    list.Remove(&a);
    list.Remove(&b);
    list.Add(&late);
  };
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  list.Dispatch(nullptr, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<int>{1, 3, 4}));
  log.clear();
  a.action = nullptr;
  list.Dispatch(nullptr, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<int>{3, 4}));
  EXPECT_EQ(list.Count(), 2);
}

TEST(HookList, NestedDispatchFromAHook) {
  std::vector<int> log;
  CWinHookList list;
  Hook a(&log, 1), b(&log, 2);
  int depth = 0;
  a.action = [&] {
    if (depth++ == 0) list.Dispatch(nullptr, WM_USER, 0, 0);
  };
  list.Add(&a);
  list.Add(&b);
  list.Dispatch(nullptr, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<int>{1, 1, 2, 2}));
}

// ---- engine object -------------------------------------------------------------
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.reset(new CKivBase());
    g_app.m_pEngine = engine.get();
    g_hMenu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
    g_pfnFrameProc = nullptr;
    g_bRunFrameProc = 0;
    g_EffectQueue[0].code = 0;
    g_nWaitState = PND_NONE;
    calls = 0;
  }
  void TearDown() override {
    g_app.m_pEngine = nullptr;
    DestroyMenu(g_hMenu);
    g_hMenu = nullptr;
  }
  std::unique_ptr<CKivBase> engine;
  static int calls;
};
int Engine::calls = 0;

TEST_F(Engine, FadeAndAlphaTablesSpotValues) {
  EXPECT_EQ(engine->m_MulTable[0][255], 0);
  EXPECT_EQ(engine->m_MulTable[255][255], 255);
  EXPECT_EQ(engine->m_MulTable[127][200], 100);
  EXPECT_EQ(engine->m_BlendTable[128][255][255], 255);
  EXPECT_EQ(engine->m_BlendTable[128][100][50], 75);
  for (int v : {0, 1, 77, 254, 255}) {
    EXPECT_EQ(engine->m_BlendTable[255][v][13], v);
    EXPECT_EQ(engine->m_BlendTable[0][13][v], v);
  }
  // The blend table lies directly behind the multiply table.
  EXPECT_EQ((const BYTE*)engine->m_BlendTable, &engine->m_MulTable[0][0] + 65536);

  std::vector<BYTE> rows(256 * 256);
  std::vector<BYTE*> ptrs(256);
  for (int i = 0; i < 256; i++) ptrs[i] = rows.data() + i * 256;
  g_ppAlphaMul = ptrs.data();
  BuildAlphaTable();
  EXPECT_EQ(g_ppAlphaMul[255][255], 255);
  EXPECT_EQ(g_ppAlphaMul[128][255], 128);
  EXPECT_EQ(g_ppAlphaMul[1][254], 0);
  EXPECT_EQ(g_ppAlphaMul[200][0], 0);
  g_ppAlphaMul = nullptr;
}

TEST_F(Engine, ConstructedState) {
  EXPECT_EQ(engine->m_bReadColor, 1);
  EXPECT_EQ(engine->m_nRbtnValue, -1);
  EXPECT_EQ(engine->m_bNtFamily, 1);
  EXPECT_EQ(engine->m_bSaveAllowed, 0);
  EXPECT_EQ(engine->m_bLoadAllowed, 0);
  EXPECT_EQ(engine->m_bQuit, 0);
}

TEST_F(Engine, FrameProcedureRunsOnEverySecondPass) {
  g_pfnFrameProc = [] { calls++; };
  for (int i = 0; i < 10; i++) engine->ProcessFrame();
  EXPECT_EQ(calls, 5);
}

TEST_F(Engine, FrameProcedureRunsOnEveryPassWhileAMessageTypes) {
  g_pfnFrameProc = [] { calls++; };
  g_EffectQueue[0].code = kEffectMessageOutput;
  g_nWaitState = PND_TEXT;
  g_bRunFrameProc = 1;
  for (int i = 0; i < 10; i++) engine->ProcessFrame();
  EXPECT_EQ(calls, 10);
  // A prompt stops it: back to every second pass.
  g_nWaitState = PND_PPROMPT;
  calls = 0;
  for (int i = 0; i < 10; i++) engine->ProcessFrame();
  EXPECT_EQ(calls, 5);
  g_EffectQueue[0].code = 0;
}

TEST_F(Engine, RepeatRunsTheProcedureAgainUntilAReturnToTitle) {
  static CKivBase* e;
  e = engine.get();
  g_pfnFrameProc = [] {
    calls++;
    e->m_bRepeatFrameProc = 1;
    if (calls == 3) e->m_bToTitle = 1;
  };
  g_bRunFrameProc = 1;
  engine->ProcessFrame();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(engine->m_bToTitle, 0);  // the request was consumed
}

TEST_F(Engine, MenuBookkeepingAroundTheQuestion) {
  auto grayed = [](UINT id) { return (GetMenuState(g_hMenu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  engine->SetMenuBusy(0);
  EXPECT_TRUE(grayed(112));
  EXPECT_TRUE(grayed(113));
  EXPECT_EQ(engine->m_bScreenRunning, 1);
  engine->SetMenuBusy(1);
  EXPECT_FALSE(grayed(112));
  EXPECT_FALSE(grayed(113));
  EXPECT_EQ(engine->m_bScreenRunning, 0);
  // While the backlog is open, the return to the title stays greyed.
  engine->m_bLogOpen = 1;
  engine->SetMenuBusy(0);
  engine->SetMenuBusy(1);
  EXPECT_TRUE(grayed(112));
  EXPECT_FALSE(grayed(113));
}

TEST_F(Engine, RunnersAndTheirGates) {
  // A save request while saving is not allowed does nothing.
  EXPECT_EQ(engine->RunSaveMode(), 0);
  EXPECT_EQ(engine->RunLoadMode(), 0);
  // A question asked while one is showing gets "no" at once.
  engine->m_bConfirmOpen = 1;
  EXPECT_EQ(engine->RunConfirmDialog(1), 2);
  engine->m_bConfirmOpen = 0;
  // A dialog that cannot be shown answers -1, and the menu comes back.
  EXPECT_EQ(engine->RunConfirmDialog(1), -1);
  EXPECT_EQ(engine->m_bConfirmOpen, 0);
  EXPECT_FALSE(GetMenuState(g_hMenu, 113, MF_BYCOMMAND) & MF_GRAYED);
}

TEST(ProgramClock, FollowsTheChosenSource) {
  g_app.m_bUseTickCount = 1;
  DWORD a = GetProgramTime();
  Sleep(20);
  EXPECT_GE(GetProgramTime() - a, 20u);
  g_app.m_bUseTickCount = 0;
  a = GetProgramTime();
  Sleep(20);
  EXPECT_GE(GetProgramTime() - a, 20u);
}

TEST(Cpu, ProbeIsCachedAndSeesMmx) {
  int first = ProbeCpuFeatures();
  EXPECT_EQ(first, 4);  // every x86-64 processor has the identification instruction, MMX and CMOV
  EXPECT_EQ(ProbeCpuFeatures(), first);
}

// ---- locks and threads -----------------------------------------------------------
TEST(Lock, RecursiveCountsAndForeignUnlock) {
  CCriticalSection cs;
  for (int i = 0; i < 3; i++) cs.Lock();
  EXPECT_EQ(cs.m_nCount, 3);
  EXPECT_EQ(cs.IsOwnedByCaller(), 1);
  // Another thread can neither release it nor see it as its own.
  std::thread([&] {
    cs.Unlock();
    EXPECT_EQ(cs.IsOwnedByCaller(), 0);
  }).join();
  EXPECT_EQ(cs.m_nCount, 3);
  for (int i = 0; i < 3; i++) cs.Unlock();
  EXPECT_EQ(cs.m_nCount, 0);
  EXPECT_EQ(cs.m_nOwner, -1);
  cs.Unlock();  // a fourth release does nothing
  EXPECT_EQ(cs.m_nCount, 0);
  // Free again for another thread.
  std::thread([&] {
    cs.Lock();
    cs.Unlock();
  }).join();
}

TEST(Lock, DestroyedWhileHeldAndScopedRelease) {
  auto* cs = new CCriticalSection;
  cs->Lock();
  cs->Lock();
  delete cs;  // released twice, then deleted
  CCriticalSection other;
  {
    CScopedLock hold(&other);
    EXPECT_EQ(other.m_nCount, 1);
  }
  EXPECT_EQ(other.m_nCount, 0);
}

struct Counter : CThread {
  std::atomic<int> steps{0};
  int Run() override {
    for (;;) {
      m_Lock.Lock();
      steps++;
      m_Lock.Unlock();
      if (WaitForSingleObject(m_hStopEvent, 5) != WAIT_TIMEOUT) return 0;
    }
  }
  ~Counter() override { Stop(); }
};

TEST(Thread, StartsRunsAndStopsOnce) {
  Counter t;
  ASSERT_EQ(t.Start(), 0);
  while (t.steps < 3) Sleep(1);
  t.Stop();
  int after = t.steps;
  Sleep(20);
  EXPECT_EQ(t.steps, after);
  EXPECT_EQ(t.m_hThread, nullptr);
  EXPECT_EQ(t.m_hStopEvent, nullptr);
  t.Stop();  // a second stop does nothing
}

}  // namespace
