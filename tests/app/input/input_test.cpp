// The key manager and the input dispatch on the headless backend: key masks
// from injected device states, the client-area rule, the frozen cursor, the
// wheel value, the pointer glide, the dispatch table and the hot keys.
//
// The scene's handlers are replaced by recorders: the link sends the engine
// frame's calls to the __wrap_ functions below (see tests/CMakeLists.txt).
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/app_base.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "base/thread.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/user/user_internal.h"
#include "scene/scene.h"
#include "script/script.h"
#include "support/thread_switches.h"

namespace plat::user {
EventSink* TheSink();
}

namespace {

std::vector<std::string> g_calls;
int g_windowShown = 1;      // what AnyMsgWindowShown answers
int g_windowHidden = 0;     // what AnyMsgWindowHiddenByPlayer answers
bool g_decideAtClick = false;  // a decide input was still down when OnClick came

bool DecideDown() {
  const auto& in = plat::user::Input();
  return in.scanKeys[DIK_RETURN] || in.scanKeys[DIK_NUMPADENTER] || in.buttons[0];
}

}  // namespace

extern "C" {
void __wrap__Z12OnClickPressv() { g_calls.push_back("press"); }
void __wrap__Z7OnClicki(int kind) {
  g_decideAtClick = DecideDown();
  g_calls.push_back("click " + std::to_string(kind));
}
void __wrap__Z12OnRightClickv() { g_calls.push_back("right"); }
void __wrap__Z13OnInputActioni(int action) {
  g_calls.push_back("action " + std::to_string(action));
  // What the scene does with the skip key.
  if (action == KEY_CTRL && g_nMessageMode != MM_LOCKED) g_nMessageMode = MM_SKIPHELD;
}
void __wrap__Z24MovePointerToFirstChoicev() { g_calls.push_back("first choice"); }
void __wrap__Z8SkipWaitv() { g_calls.push_back("skip wait"); }
int __wrap__Z17AnyMsgWindowShownv() { return g_windowShown; }
int __wrap__Z26AnyMsgWindowHiddenByPlayerv() { return g_windowHidden; }
void __wrap__Z12OnMouseWheelm(WPARAM wParam) { g_calls.push_back("wheel " + std::to_string(wParam)); }
}

namespace {

using plat::Key;
using Strings = std::vector<std::string>;

class HeadlessEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

plat::EventSink* Sink() { return plat::user::TheSink(); }

// One input of the devices: a key or a mouse button (0 left, 1 right).
using Input = std::variant<Key, int>;

HWND g_window = nullptr;  // the test's main window

void Set(const Input& in, bool down) {
  if (const Key* k = std::get_if<Key>(&in)) {
    Sink()->OnKey(*k, down);
    return;
  }
  // At the pointer's place, in the backend window's coordinates.
  POINT c;
  GetCursorPos(&c);
  RECT r{};
  if (g_window) GetWindowRect(g_window, &r);
  Sink()->OnPointerButton(std::get<int>(in), down, c.x - r.left, c.y - r.top);
}

void ReleaseAll() {
  for (int k = 1; k < (int)Key::Count; k++) Sink()->OnKey((Key)k, false);
  for (int b = 0; b < 3; b++) Set(b, false);
}

CKeyManager* g_keys = nullptr;
int g_wheelMessages = 0;

LRESULT TestWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEWHEEL) {
    g_wheelMessages++;
    if (g_keys) g_keys->OnMessage(hWnd, msg, wParam, lParam);
    return 0;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// The frame procedure counts the passes and runs what a test schedules.
int g_passes = 0;
std::function<void(int)> g_onPass;
void CountingFrameProc() {
  ++g_passes;
  if (g_onPass) g_onPass(g_passes);
  if (g_passes > 20000) {  // a wait that never ends
    ADD_FAILURE() << "input never released";
    g_onPass = nullptr;
    ReleaseAll();
  }
}

constexpr int kWindowX = 100, kWindowY = 50;

class InputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KIVINPUTTEST";
    RegisterClassExA(&wc);
    engine = new CKivBase();
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }

  void SetUp() override {
    hwnd = CreateWindowExA(0, "KIVINPUTTEST", "input", WS_POPUP, kWindowX, kWindowY, 800, 600, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    g_window = hwnd;
    ShowWindow(hwnd, SW_SHOW);
    Sink()->OnFocus(true);
    Drain();
    ASSERT_EQ(keys.Init(hwnd), 1);
    keys.SetClientSize(800, 600);
    g_keys = &keys;
    g_hWnd = hwnd;
    engine->m_hWnd = hwnd;
    engine->m_pKeyManager = &keys;
    engine->m_bSaveAllowed = 0;
    engine->m_bLoadAllowed = 0;
    g_pfnFrameProc = CountingFrameProc;
    g_bRunFrameProc = 0;
    g_EffectQueue[0].code = 0;
    g_nWaitState = PND_NONE;
    g_nMessageMode = MM_NORMAL;
    g_nScriptMode = 1;
    g_windowShown = 1;
    g_windowHidden = 0;
    g_passes = 0;
    g_onPass = nullptr;
    g_wheelMessages = 0;
    MoveTo(400, 300);
    keys.Check(KEY_DECIDE, nullptr);
    keys.Check(KEY_CANCEL, nullptr);
    g_calls.clear();
  }
  void TearDown() override {
    g_onPass = nullptr;
    ReleaseAll();
    g_keys = nullptr;
    engine->m_pKeyManager = nullptr;
    g_pfnFrameProc = nullptr;
    keys.Release();
    DestroyWindow(hwnd);
    Drain();
    g_hWnd = nullptr;
    g_window = nullptr;
  }

  static void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // The pointer to a point of the client area.
  static void MoveTo(int x, int y) {
    POINT o = Sink()->ClientOrigin();
    Sink()->OnPointerMove(x + o.x, y + o.y);
  }
  static void Press(std::initializer_list<Input> inputs) {
    for (const Input& in : inputs) Set(in, true);
  }
  static void Release(std::initializer_list<Input> inputs) {
    for (const Input& in : inputs) Set(in, false);
  }

  static CKivBase* engine;
  HWND hwnd = nullptr;
  CKeyManager keys;
};
CKivBase* InputTest::engine = nullptr;

constexpr int kAllMasks[] = {KEY_DECIDE, KEY_CANCEL, KEY_UP,     KEY_DOWN, KEY_LEFT, KEY_RIGHT,
                             KEY_SHIFT,  KEY_CTRL,   KEY_PAGEUP, KEY_PAGEDOWN, KEY_HOME, KEY_END,
                             KEY_WHEEL,  KEY_Z,      KEY_X,      KEY_C,    KEY_V};

// ---- key masks --------------------------------------------------------------------------
TEST_F(InputTest, EachInputHoldsItsOwnMaskAndNoOther) {
  const struct {
    int mask;
    std::vector<Input> inputs;
  } table[] = {
      {KEY_DECIDE, {Key::Return, Key::KpEnter, 0}},
      {KEY_CANCEL, {Key::Space, 1}},
      {KEY_UP, {Key::Up, Key::Kp8}},
      {KEY_DOWN, {Key::Down, Key::Kp2}},
      {KEY_LEFT, {Key::Left, Key::Kp4}},
      {KEY_RIGHT, {Key::Right, Key::Kp6}},
      {KEY_SHIFT, {Key::LShift, Key::RShift}},
      {KEY_CTRL, {Key::LCtrl, Key::RCtrl}},
      {KEY_PAGEUP, {Key::PgUp}},
      {KEY_PAGEDOWN, {Key::PgDn}},
      {KEY_HOME, {Key::Home}},
      {KEY_END, {Key::End}},
      {KEY_Z, {Key::Z}},
      {KEY_X, {Key::X}},
      {KEY_C, {Key::C}},
      {KEY_V, {Key::V}},
  };
  for (const auto& row : table) {
    for (const Input& in : row.inputs) {
      Set(in, true);
      for (int mask : kAllMasks)
        EXPECT_EQ(keys.Check(mask, nullptr), mask == row.mask ? 1 : 0) << row.mask << " " << mask;
      Set(in, false);
      EXPECT_EQ(keys.Check(row.mask, nullptr), 0) << row.mask;
    }
  }
  // Keys that belong to no mask, and masks that name no input.
  Press({Key::A, Key::Tab, Key::Escape, Key::Kp5, Key::Insert});
  for (int mask : kAllMasks) EXPECT_EQ(keys.Check(mask, nullptr), 0) << mask;
  Press({Key::Return, Key::Space, Key::Up, Key::Z, 0, 1});
  for (int mask : {0, 3, 8192, 16384, 32768, 0x100000, -1}) EXPECT_EQ(keys.Check(mask, nullptr), 0) << mask;
}

TEST_F(InputTest, ButtonsCountInsideTheClientAreaBothEdgesIncluded) {
  const struct {
    int x, y;
    int held;
  } cases[] = {
      {0, 0, 1},  {800, 600, 1}, {800, 0, 1},  {0, 600, 1},  {400, 300, 1},
      {-1, 300, 0}, {801, 300, 0}, {400, -1, 0}, {400, 601, 0}, {-50, -50, 0},
  };
  for (const auto& c : cases) {
    MoveTo(c.x, c.y);
    Press({0, 1});
    POINT pt{};
    EXPECT_EQ(keys.Check(KEY_DECIDE, &pt), c.held) << c.x << "," << c.y;
    EXPECT_EQ(keys.Check(KEY_CANCEL, nullptr), c.held) << c.x << "," << c.y;
    EXPECT_EQ(pt.x, c.x);
    EXPECT_EQ(pt.y, c.y);
    Release({0, 1});
    keys.Check(KEY_DECIDE, nullptr);
    keys.Check(KEY_CANCEL, nullptr);
  }
  // The keys of the same masks do not care where the pointer is.
  MoveTo(-10, 900);
  Press({Key::Return});
  EXPECT_EQ(keys.Check(KEY_DECIDE, nullptr), 1);
  Release({Key::Return});
  keys.Check(KEY_DECIDE, nullptr);
  // A larger client area (the full-screen modes).
  keys.SetClientSize(1024, 768);
  MoveTo(1024, 768);
  Press({0});
  EXPECT_EQ(keys.Check(KEY_DECIDE, nullptr), 1);
}

TEST_F(InputTest, CursorStaysAtThePressWhileDecideOrCancelIsHeld) {
  POINT pt{};
  MoveTo(100, 120);
  Press({0});
  EXPECT_EQ(keys.Check(KEY_DECIDE, &pt), 1);
  MoveTo(300, 330);
  // Every query, of any mask, reports the press position.
  EXPECT_EQ(keys.Check(KEY_UP, &pt), 0);
  EXPECT_EQ(pt.x, 100);
  EXPECT_EQ(pt.y, 120);
  // Return as well: decide is held until both are let go.
  Press({Key::Return});
  Release({0});
  EXPECT_EQ(keys.Check(KEY_DECIDE, &pt), 1);
  EXPECT_EQ(pt.x, 100);
  Release({Key::Return});
  // The query that first sees the release still reports the press position.
  EXPECT_EQ(keys.Check(KEY_DECIDE, &pt), 0);
  EXPECT_EQ(pt.x, 100);
  EXPECT_EQ(keys.Check(KEY_UP, &pt), 0);
  EXPECT_EQ(pt.x, 300);
  EXPECT_EQ(pt.y, 330);

  // The same for cancel; the frame pass leaves the cursor alone too.
  Press({1});
  EXPECT_EQ(keys.Check(KEY_CANCEL, &pt), 1);
  MoveTo(50, 60);
  engine->ProcessFrame();
  EXPECT_EQ(engine->m_ptCursor.x, 300);
  EXPECT_EQ(keys.Check(KEY_Z, &pt), 0);
  EXPECT_EQ(pt.x, 300);
  Release({1});
  EXPECT_EQ(keys.Check(KEY_CANCEL, &pt), 0);
  engine->ProcessFrame();
  EXPECT_EQ(engine->m_ptCursor.x, 50);
  EXPECT_EQ(engine->m_ptCursor.y, 60);
}

TEST_F(InputTest, WheelValueIsHeldUntilTheFramePassTakesIt) {
  Sink()->OnWheel(-WHEEL_DELTA);
  Drain();
  EXPECT_EQ(g_wheelMessages, 1);
  EXPECT_EQ(keys.m_nWheel, (WPARAM)0xFF880000u);  // the delta in the high word
  for (int i = 0; i < 3; i++) EXPECT_EQ(keys.Check(KEY_WHEEL, nullptr), 1);
  engine->ProcessFrame();
  engine->ProcessFrame();
  EXPECT_EQ(keys.m_nWheel, 0u);
  EXPECT_EQ(keys.Check(KEY_WHEEL, nullptr), 0);
  EXPECT_EQ(g_calls, Strings{"wheel " + std::to_string(0xFF880000u)});
}

TEST_F(InputTest, OnceTheWindowIsGoneNoFramePassRunsAndNoStoredInputActs) {
  // A wheel step left by a screen, then the end: the window destroyed, or its
  // end confirmed on the way there.
  const std::function<void(bool)> ends[] = {
      [](bool on) { engine->m_bQuit = on ? 1 : 0; },
      [](bool on) { g_app.m_nState = on ? 3 : 0; },
      [](bool on) { g_app.m_nState = on ? 4 : 0; },
  };
  for (const auto& end : ends) {
    g_nWaitState = PND_PPROMPT;
    Sink()->OnWheel(WHEEL_DELTA);
    Drain();
    ASSERT_NE(keys.m_nWheel, 0u);
    end(true);
    for (int i = 0; i < 4; i++) engine->ProcessFrame();
    end(false);
    EXPECT_EQ(g_passes, 0);
    EXPECT_EQ(g_calls, Strings{});
    keys.m_nWheel = 0;
  }
  // The key manager lets a stored step go with the window.
  Sink()->OnWheel(WHEEL_DELTA);
  Drain();
  keys.OnMessage(hwnd, WM_DESTROY, 0, 0);
  EXPECT_EQ(keys.m_nWheel, 0u);
  engine->ProcessFrame();
  EXPECT_EQ(g_calls, Strings{});
}

// ---- the pointer glide --------------------------------------------------------------------
TEST_F(InputTest, GlideStepsCoverPartOfTheDistance) {
  const struct {
    int from, to;
    std::vector<int> visits;
  } cases[] = {
      {0, 100, {46, 71, 84, 91, 95, 97, 98, 100}},
      {100, 0, {54, 29, 16, 9, 5, 3, 2, 0}},
      {0, 2, {2}},
      {7, 7, {7}},
  };
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  CMouse glide;
  glide.SetClientOrigin(origin);
  for (const auto& c : cases) {
    glide.m_nCurX = c.from;
    glide.m_nTargetX = c.to;
    glide.m_nCurY = glide.m_nTargetY = 40;
    glide.m_bGliding = 1;
    std::vector<int> seen;
    for (int i = 0; i < 30 && glide.m_bGliding; i++) {
      glide.Step();
      POINT p;
      GetCursorPos(&p);
      EXPECT_EQ(p.y - origin.y, 40);
      seen.push_back(p.x - origin.x);
    }
    EXPECT_EQ(seen, c.visits) << c.from << " -> " << c.to;
    EXPECT_EQ(glide.m_nCurX, c.to);
    // Without a glide, a step moves nothing.
    SetCursorPos(origin.x + 500, origin.y + 5);
    glide.Step();
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, origin.x + 500);
  }
  // Across the width, both axes: the glide ends when the longer one arrives.
  glide.m_nCurX = 0;
  glide.m_nCurY = 590;
  glide.m_nTargetX = 800;
  glide.m_nTargetY = 10;
  glide.m_bGliding = 1;
  int steps = 0;
  while (glide.m_bGliding && steps < 50) {
    glide.Step();
    steps++;
  }
  EXPECT_EQ(steps, 12);
  EXPECT_EQ(glide.m_nCurX, 800);
  EXPECT_EQ(glide.m_nCurY, 10);
}

// The thread steps on its own every 33 ms of the clock; the test only lets
// time pass and reads the cursor.
TEST_F(InputTest, GlideThreadMovesTheCursorToTheTarget) {
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  SetCursorPos(origin.x + 10, origin.y + 20);
  keys.ReadCursor();
  {
    CScopedLock hold(&keys.m_Mouse.m_Lock);
    keys.m_Mouse.m_nCurX = 10;
    keys.m_Mouse.m_nCurY = 20;
    keys.m_Mouse.m_nTargetX = 700;
    keys.m_Mouse.m_nTargetY = 500;
    keys.m_Mouse.m_bGliding = 1;
  }
  keys.m_Mouse.Glide();
  POINT p{};
  int lastX = 10;
  bool monotonic = true;
  for (int i = 0; i < 2000; i++) {
    Sleep(33);
    GetCursorPos(&p);
    if (p.x - origin.x < lastX) monotonic = false;
    lastX = p.x - origin.x;
    int gliding;
    {
      CScopedLock hold(&keys.m_Mouse.m_Lock);
      gliding = keys.m_Mouse.m_bGliding;
    }
    if (!gliding) break;
    usleep(1000);  // real time for the thread to take its step
  }
  GetCursorPos(&p);
  EXPECT_EQ(p.x - origin.x, 700);
  EXPECT_EQ(p.y - origin.y, 500);
  EXPECT_TRUE(monotonic);
}

using test_support::ThreadIds;
using test_support::VoluntarySwitches;

// Between glides the thread sleeps: time passing does not wake it (on the
// virtual clock a timed wait would wake at every step of the clock), and a
// glide set up afterwards still runs to its target.
TEST_F(InputTest, GlideThreadSleepsBetweenGlides) {
  const std::set<std::string> before = ThreadIds();
  CMouse glide;
  ASSERT_EQ(glide.Start(), 0);
  std::string tid;
  for (int i = 0; i < 1000 && tid.empty(); i++) {
    for (const std::string& id : ThreadIds())
      if (!before.count(id)) tid = id;
    if (tid.empty()) usleep(1000);
  }
  ASSERT_FALSE(tid.empty());
  usleep(20000);  // the thread reaches its wait
  const long start = VoluntarySwitches(tid);
  for (int i = 0; i < 300; i++) {
    Sleep(1);
    usleep(300);  // real time for a woken thread to run
  }
  usleep(20000);
  EXPECT_LE(VoluntarySwitches(tid) - start, 3);

  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  glide.SetClientOrigin(origin);
  {
    CScopedLock hold(&glide.m_Lock);
    glide.m_nCurX = glide.m_nCurY = 0;
    glide.m_nTargetX = 300;
    glide.m_nTargetY = 200;
    glide.m_bGliding = 1;
  }
  glide.Glide();
  for (int i = 0; i < 2000; i++) {
    {
      CScopedLock hold(&glide.m_Lock);
      if (!glide.m_bGliding) break;
    }
    Sleep(1);
    usleep(200);
  }
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x - origin.x, 300);
  EXPECT_EQ(p.y - origin.y, 200);
}

// ---- creation and release -------------------------------------------------------------------
TEST_F(InputTest, ReleaseIsSafeTwiceAndAfterAFailedInit) {
  EXPECT_EQ(g_nDirectInputUsers, 1);
  {
    CKeyManager second;
    ASSERT_EQ(second.Init(hwnd), 1);
    EXPECT_EQ(g_nDirectInputUsers, 2);
    second.Release();
    second.Release();
    EXPECT_EQ(g_nDirectInputUsers, 1);
    EXPECT_NE(g_pDirectInput, nullptr);  // still the first manager's
  }
  // A window without a module instance: Init fails before any device.
  HWND bare = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  {
    CKeyManager failed;
    EXPECT_EQ(failed.Init(bare), 0);
    EXPECT_EQ(failed.Check(KEY_DECIDE, nullptr), 0);
    failed.Release();
    failed.Release();
  }
  DestroyWindow(bare);
  EXPECT_EQ(g_nDirectInputUsers, 1);
  keys.Release();
  keys.Release();
  EXPECT_EQ(g_nDirectInputUsers, 0);
  EXPECT_EQ(g_pDirectInput, nullptr);
  EXPECT_EQ(keys.Check(KEY_DECIDE, nullptr), 0);
}

// ---- the dispatch table ----------------------------------------------------------------------
// Holds the inputs, runs one dispatch, and lets everything go at the first
// frame procedure of a wait.
Strings DispatchHolding(CKivBase* engine, std::initializer_list<Input> inputs) {
  for (const Input& in : inputs) Set(in, true);
  g_onPass = [](int) { ReleaseAll(); };
  g_calls.clear();
  engine->DispatchInput();
  g_onPass = nullptr;
  ReleaseAll();
  return g_calls;
}

TEST_F(InputTest, FirstHeldInputOfTheTableIsHandled) {
  const struct {
    const char* what;
    std::vector<Input> held;
    uint32_t wait;
    Strings calls;
  } table[] = {
      {"decide key", {Key::Return}, PND_NONE, {"press", "click 1"}},
      {"decide button", {0}, PND_NONE, {"press", "click 1"}},
      {"decide before cancel", {Key::Space, Key::KpEnter}, PND_NONE, {"press", "click 1"}},
      {"cancel before up", {Key::Up, 1}, PND_NONE, {"right"}},
      {"up before down", {Key::Down, Key::Up}, PND_NONE, {"action 4"}},
      {"keypad down", {Key::Kp2}, PND_NONE, {"action 8"}},
      {"down before left", {Key::Left, Key::Down}, PND_NONE, {"action 8"}},
      {"left blocks Z", {Key::Left, Key::Z}, PND_PPROMPT, {}},
      {"right blocks V", {Key::Right, Key::V}, PND_PPROMPT, {}},
      {"shift blocks page up", {Key::LShift, Key::PgUp}, PND_NONE, {}},
      {"page up", {Key::PgUp}, PND_NONE, {"action 256"}},
      {"page down", {Key::PgDn}, PND_NONE, {"action 512"}},
      {"home", {Key::Home}, PND_NONE, {"action 1024"}},
      {"end", {Key::End}, PND_NONE, {"action 2048"}},
      {"page up before Z", {Key::Z, Key::PgUp}, PND_PPROMPT, {"action 256"}},
      {"X in a choice", {Key::X}, PND_SLCT, {"first choice"}},
      {"Z before X", {Key::X, Key::Z}, PND_SLCT, {}},  // no save allowed: no pointer move
      {"V at a prompt", {Key::V}, PND_PPROMPT, {"skip wait"}},
  };
  for (const auto& row : table) {
    g_nWaitState = row.wait;
    g_nMessageMode = MM_NORMAL;
    for (const Input& in : row.held) Set(in, true);
    EXPECT_EQ(DispatchHolding(engine, {}), row.calls) << row.what;
  }
}

// A tap shorter than a pass: its press and its release both come before the
// dispatcher's queries. It acts as a press does, once (the right button is
// read after the decide query has read the mouse once already).
TEST_F(InputTest, ATapBetweenTwoPassesActsOnce) {
  const struct {
    const char* what;
    Input tap;
    uint32_t wait;
    Strings calls;
  } table[] = {
      {"decide key", Key::Return, PND_NONE, {"press", "click 1"}},
      {"decide button", 0, PND_NONE, {"press", "click 1"}},
      {"cancel button", 1, PND_NONE, {"right"}},
      {"cancel key", Key::Space, PND_NONE, {"right"}},
      {"down", Key::Down, PND_NONE, {"action 8"}},
      {"page down", Key::PgDn, PND_NONE, {"action 512"}},
      {"V at a prompt", Key::V, PND_PPROMPT, {"skip wait"}},
  };
  for (const auto& row : table) {
    g_nWaitState = row.wait;
    g_nMessageMode = MM_NORMAL;
    g_calls.clear();
    Set(row.tap, true);
    Set(row.tap, false);
    engine->DispatchInput();
    EXPECT_EQ(g_calls, row.calls) << row.what;
    g_calls.clear();
    for (int i = 0; i < 3; i++) {
      engine->PumpMessage();
      engine->DispatchInput();
    }
    EXPECT_EQ(g_calls, Strings{}) << row.what;
  }
}

// Decide in script modes 0 and 3 is passed over: the inputs after it in the
// table still act.
TEST_F(InputTest, ScriptModesZeroAndThreeTakeNoDecideInput) {
  for (int mode : {0, 3}) {
    g_nScriptMode = mode;
    g_passes = 0;
    EXPECT_EQ(DispatchHolding(engine, {Key::Return}), Strings{}) << mode;
    EXPECT_EQ(DispatchHolding(engine, {0}), Strings{}) << mode;
    EXPECT_EQ(g_passes, 0);  // not waited for either
    EXPECT_EQ(DispatchHolding(engine, {0, 1}), Strings{"right"}) << mode;
    EXPECT_EQ(DispatchHolding(engine, {Key::KpEnter, Key::Up}), Strings{"action 4"}) << mode;
  }
  for (int mode : {1, 2}) {
    g_nScriptMode = mode;
    EXPECT_EQ(DispatchHolding(engine, {0, 1}), (Strings{"press", "click 1"})) << mode;
  }
  // The ignored press still freezes the cursor for its hit test and lets it go.
  g_nScriptMode = 0;
  MoveTo(10, 10);
  Press({0});
  engine->DispatchInput();
  MoveTo(20, 20);
  engine->DispatchInput();
  EXPECT_EQ(engine->m_ptCursor.x, 10);
  Release({0});
  engine->DispatchInput();
  engine->DispatchInput();
  EXPECT_EQ(engine->m_ptCursor.x, 20);
}

// A press acts once, on release, after the pressed look; the scene runs on
// while the input is held.
TEST_F(InputTest, OnePressActsOnceOnItsRelease) {
  Press({Key::Return});
  g_onPass = [](int pass) {
    if (pass == 5) Sink()->OnKey(Key::Return, false);
  };
  for (int i = 0; i < 20; i++) {
    engine->DispatchInput();
    engine->ProcessFrame();
  }
  EXPECT_EQ(g_calls, (Strings{"press", "click 1"}));
  EXPECT_FALSE(g_decideAtClick);
  EXPECT_GE(g_passes, 5);
  // The dispatcher's queries keep the engine's cursor copy.
  MoveTo(123, 45);
  engine->DispatchInput();
  EXPECT_EQ(engine->m_ptCursor.x, 123);
  EXPECT_EQ(engine->m_ptCursor.y, 45);
}

// A held input typed while another program has the focus does nothing.
TEST_F(InputTest, InputWhileInactiveIsNotDispatched) {
  Sink()->OnFocus(false);
  plat::user::Input().scanKeys[DIK_RETURN] = true;
  plat::user::Input().buttons[1] = true;
  engine->DispatchInput();
  EXPECT_EQ(g_calls, Strings{});
  plat::user::Input().scanKeys[DIK_RETURN] = false;
  plat::user::Input().buttons[1] = false;
  Sink()->OnFocus(true);
}

// ---- hot keys ----------------------------------------------------------------------------------
TEST_F(InputTest, HotKeysActOnlyAtAPromptOrAChoice) {
  const struct {
    Key key;
    int mask;
  } hotKeys[] = {{Key::Z, KEY_Z}, {Key::X, KEY_X}, {Key::C, KEY_C}, {Key::V, KEY_V}};
  for (const auto& h : hotKeys) {
    for (uint32_t wait : {PND_NONE, PND_TEXT, PND_BTN, PND_LOG, PND_TIMER}) {
      g_nWaitState = wait;
      g_passes = 0;
      Press({h.key});
      engine->DispatchInput();  // neither acted on nor waited for
      EXPECT_EQ(g_passes, 0) << h.mask << " " << wait;
      EXPECT_EQ(keys.Check(h.mask, nullptr), 1);
      Release({h.key});
    }
  }
  EXPECT_EQ(g_calls, Strings{});
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
  // Save and load want a shown message window as well.
  g_windowShown = 0;
  g_nWaitState = PND_SLCT;
  EXPECT_EQ(DispatchHolding(engine, {Key::X}), Strings{});
  EXPECT_EQ(g_passes, 0);
  g_windowShown = 1;
  EXPECT_EQ(DispatchHolding(engine, {Key::X}), Strings{"first choice"});
  EXPECT_GT(g_passes, 0);
}

TEST_F(InputTest, KeyCPostsOneWheelStepPerPress) {
  g_nWaitState = PND_PPROMPT;
  // Each press is let go at the first frame procedure of its wait.
  g_onPass = [](int) { Sink()->OnKey(Key::C, false); };
  for (int i = 0; i < 10; i++) {
    if (i == 0 || i == 5) Press({Key::C});
    engine->PumpMessage();
    engine->DispatchInput();
    engine->ProcessFrame();
  }
  Drain();
  EXPECT_EQ(g_wheelMessages, 2);
  EXPECT_EQ(g_calls, (Strings{"wheel 65536", "wheel 65536"}));
}

TEST_F(InputTest, KeyVTogglesSkipMode) {
  g_nWaitState = PND_PPROMPT;
  DispatchHolding(engine, {Key::V});
  EXPECT_EQ(g_nMessageMode, MM_SKIP);
  EXPECT_EQ(g_calls, Strings{"skip wait"});
  DispatchHolding(engine, {Key::V});
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
  EXPECT_EQ(g_calls, Strings{});
  g_nMessageMode = MM_LOCKED;
  DispatchHolding(engine, {Key::V});
  EXPECT_EQ(g_nMessageMode, MM_LOCKED);
  EXPECT_GT(g_passes, 0);  // waited for, but locked
}

TEST(ToggleSkipMode, Table) {
  const struct {
    int mode;
    uint32_t wait;
    int hidden;
    int after;
    bool skipWait;
  } cases[] = {
      {MM_SKIP, PND_PPROMPT, 0, MM_NORMAL, false}, {MM_SKIP, PND_SLCT, 1, MM_NORMAL, false},
      {MM_NORMAL, PND_SLCT, 0, MM_NORMAL, false},  {MM_NORMAL, PND_LOG, 0, MM_NORMAL, false},
      {MM_NORMAL, PND_PPROMPT, 1, MM_NORMAL, false}, {MM_PAGE, PND_FPROMPT, 1, MM_PAGE, false},
      {MM_NORMAL, PND_PPROMPT, 0, MM_SKIP, true},  {MM_SKIPHELD, PND_FPROMPT, 0, MM_SKIP, true},
      {MM_NORMAL, PND_TEXT, 1, MM_SKIP, true},     {MM_NORMAL, PND_NONE, 0, MM_SKIP, true},
  };
  for (const auto& c : cases) {
    g_nMessageMode = c.mode;
    g_nWaitState = c.wait;
    g_windowHidden = c.hidden;
    g_calls.clear();
    ToggleSkipMode();
    EXPECT_EQ(g_nMessageMode, c.after) << c.mode << " " << c.wait << " " << c.hidden;
    EXPECT_EQ(g_calls == Strings{"skip wait"}, c.skipWait) << c.mode << " " << c.wait << " " << c.hidden;
  }
  g_windowHidden = 0;
  g_nMessageMode = MM_NORMAL;
  g_nWaitState = PND_NONE;
}

// While Ctrl is held the scene skips and the other inputs are dispatched;
// Shift does not hold them up then.
TEST_F(InputTest, CtrlHeldSkipsAndDispatchesTheRest) {
  g_nWaitState = PND_TEXT;
  Press({Key::LCtrl});
  g_onPass = [](int pass) {
    if (pass == 2) Press({Key::Return});
    if (pass == 4) Release({Key::Return});
    if (pass == 6) Press({Key::LShift, Key::PgUp});
    if (pass == 8) Release({Key::LShift, Key::PgUp});
    if (pass == 10) Release({Key::LCtrl});
  };
  engine->DispatchInput();
  EXPECT_EQ(g_calls, (Strings{"action 128", "press", "click 1", "action 256"}));
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);

  // Skip mode switched on while Ctrl is held stays on.
  g_calls.clear();
  g_passes = 0;
  g_nWaitState = PND_PPROMPT;
  Press({Key::RCtrl});
  g_onPass = [](int pass) {
    if (pass == 2) Press({Key::V});
    if (pass == 4) Release({Key::V});
    if (pass == 6) Release({Key::RCtrl});
  };
  engine->DispatchInput();
  EXPECT_EQ(g_calls, (Strings{"action 128", "skip wait"}));
  EXPECT_EQ(g_nMessageMode, MM_SKIP);
}

}  // namespace
