// The polled keyboard and mouse on the headless backend: creation and call
// checks, the scan-code layout of the keys, fresh state at every read, taps
// between two reads, input while another program has the focus, a scenario
// driving the devices, and the cursor set from another thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/user/user_internal.h"
#include "platform/win.h"

namespace plat::user {
EventSink* TheSink();
}

namespace {

// The scenario starts long after anything the other tests do with the
// virtual clock, and ends in a wait that no test reaches.
constexpr DWORD kScenarioStart = 100000000;
const char kScenario[] =
    "wait 100000000\n"
    "key Z down\n"
    "click right 5 6\n"
    "wait 100\n"
    "key Z up\n"
    "wait 1000000000\n";

class HeadlessEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char dir[] = "/tmp/kiv-dinput-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string scenario = std::string(dir) + "/input.scn";
    FILE* f = fopen(scenario.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(kScenario, f);
    fclose(f);
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    s.scenario = scenario;
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

plat::EventSink* Sink() { return plat::user::TheSink(); }

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    Sink()->OnFocus(true);
    ASSERT_EQ(DirectInputCreateEx(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput7A, (LPVOID*)&di,
                                  nullptr),
              DI_OK);
    keyboard = Open(GUID_SysKeyboard, &c_dfDIKeyboard);
    mouse = Open(GUID_SysMouse, &c_dfDIMouse);
    ASSERT_TRUE(keyboard && mouse);
  }
  void TearDown() override {
    if (keyboard) keyboard->Release();
    if (mouse) mouse->Release();
    if (di) di->Release();
    for (int k = 1; k < (int)plat::Key::Count; k++) Sink()->OnKey((plat::Key)k, false);
    for (int b = 0; b < 3; b++) Sink()->OnPointerButton(b, false, 0, 0);
    // Also lets go of taps that no read has seen.
    Sink()->OnFocus(false);
  }
  LPDIRECTINPUTDEVICE7A Open(const GUID& guid, LPCDIDATAFORMAT format) {
    LPDIRECTINPUTDEVICE7A d = nullptr;
    if (di->CreateDeviceEx(guid, IID_IDirectInputDevice7A, (LPVOID*)&d, nullptr) != DI_OK) return nullptr;
    EXPECT_EQ(d->SetDataFormat(format), DI_OK);
    EXPECT_EQ(d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND | DISCL_NOWINKEY), DI_OK);
    EXPECT_EQ(d->Acquire(), DI_OK);
    return d;
  }
  // The DIK codes read as held.
  std::vector<int> HeldKeys() {
    BYTE state[256];
    EXPECT_EQ(keyboard->GetDeviceState(sizeof state, state), DI_OK);
    std::vector<int> held;
    for (int i = 0; i < 256; i++) {
      if (state[i] & 0x80) held.push_back(i);
      EXPECT_TRUE(state[i] == 0 || state[i] == 0x80);
    }
    return held;
  }
  DIMOUSESTATE MouseState() {
    DIMOUSESTATE s;
    memset(&s, 0xCC, sizeof s);
    EXPECT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
    return s;
  }

  LPDIRECTINPUT7A di = nullptr;
  LPDIRECTINPUTDEVICE7A keyboard = nullptr;
  LPDIRECTINPUTDEVICE7A mouse = nullptr;
};

TEST(DirectInput, CreationChecksItsArguments) {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  LPVOID out = (LPVOID)1;
  EXPECT_EQ(DirectInputCreateEx(inst, 0x0800, IID_IDirectInput7A, &out, nullptr), DIERR_BETADIRECTINPUTVERSION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DirectInputCreateEx(inst, 0x0200, IID_IDirectInput7A, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
  EXPECT_EQ(DirectInputCreateEx(inst, DIRECTINPUT_VERSION, IID_IDirectInputDevice7A, &out, nullptr),
            DIERR_NOINTERFACE);
  EXPECT_EQ(DirectInputCreateEx(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput7A, &out, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(DirectInputCreateEx(inst, DIRECTINPUT_VERSION, IID_IDirectInput7A, nullptr, nullptr), DIERR_INVALIDPARAM);

  LPDIRECTINPUT7A di = nullptr;
  ASSERT_EQ(DirectInputCreateEx(inst, DIRECTINPUT_VERSION, IID_IDirectInput7A, (LPVOID*)&di, nullptr), DI_OK);
  LPDIRECTINPUTDEVICE7A d = (LPDIRECTINPUTDEVICE7A)1;
  EXPECT_EQ(di->CreateDeviceEx(IID_IDirectInput7A, IID_IDirectInputDevice7A, (LPVOID*)&d, nullptr),
            DIERR_DEVICENOTREG);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(di->CreateDeviceEx(GUID_SysMouse, IID_IDirectInput7A, (LPVOID*)&d, nullptr), DIERR_NOINTERFACE);
  ASSERT_EQ(di->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, (LPVOID*)&d, nullptr), DI_OK);
  // A device keeps the object alive until it is released itself.
  EXPECT_EQ(di->Release(), 1u);
  EXPECT_EQ(d->Release(), 0u);
}

TEST_F(Devices, CallsOutOfOrderOrWithWrongArguments) {
  LPDIRECTINPUTDEVICE7A d = nullptr;
  ASSERT_EQ(di->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, (LPVOID*)&d, nullptr), DI_OK);
  BYTE state[256];
  EXPECT_EQ(d->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  EXPECT_EQ(d->GetDeviceState(sizeof state, state), DIERR_NOTACQUIRED);
  EXPECT_EQ(d->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
  EXPECT_EQ(d->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  const DWORD bad[] = {0,
                       DISCL_NONEXCLUSIVE,
                       DISCL_BACKGROUND,
                       DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_BACKGROUND,
                       DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND,
                       DISCL_NONEXCLUSIVE | DISCL_BACKGROUND | 0x40};
  for (DWORD flags : bad) EXPECT_EQ(d->SetCooperativeLevel(nullptr, flags), DIERR_INVALIDPARAM) << flags;
  // The foreground level needs a window.
  EXPECT_EQ(d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(d->SetCooperativeLevel((HWND)(uintptr_t)0x7777, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(d->Acquire(), DI_OK);
  EXPECT_EQ(d->Acquire(), DI_NOEFFECT);
  EXPECT_EQ(d->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
  EXPECT_EQ(d->GetDeviceState(255, state), DIERR_INVALIDPARAM);
  EXPECT_EQ(d->GetDeviceState(sizeof state, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(d->GetDeviceState(sizeof state, state), DI_OK);
  EXPECT_EQ(d->Unacquire(), DI_OK);
  EXPECT_EQ(d->Unacquire(), DI_NOEFFECT);
  EXPECT_EQ(d->GetDeviceState(sizeof state, state), DIERR_NOTACQUIRED);
  d->Release();
}

// Each key the program asks for lands on its own scan code, the keypad apart
// from the arrows and the two Enter keys apart.
TEST_F(Devices, KeysReadAtTheirScanCodes) {
  const struct {
    plat::Key key;
    int dik;
  } cases[] = {
      {plat::Key::Return, DIK_RETURN},  {plat::Key::KpEnter, DIK_NUMPADENTER}, {plat::Key::Space, DIK_SPACE},
      {plat::Key::Up, DIK_UP},          {plat::Key::Kp8, DIK_NUMPAD8},         {plat::Key::Down, DIK_DOWN},
      {plat::Key::Kp2, DIK_NUMPAD2},    {plat::Key::Left, DIK_LEFT},           {plat::Key::Kp4, DIK_NUMPAD4},
      {plat::Key::Right, DIK_RIGHT},    {plat::Key::Kp6, DIK_NUMPAD6},         {plat::Key::RShift, DIK_RSHIFT},
      {plat::Key::LShift, DIK_LSHIFT},  {plat::Key::RCtrl, DIK_RCONTROL},      {plat::Key::LCtrl, DIK_LCONTROL},
      {plat::Key::PgUp, DIK_PRIOR},     {plat::Key::PgDn, DIK_NEXT},           {plat::Key::Home, DIK_HOME},
      {plat::Key::End, DIK_END},        {plat::Key::Z, DIK_Z},                 {plat::Key::X, DIK_X},
      {plat::Key::C, DIK_C},            {plat::Key::V, DIK_V},
  };
  EXPECT_TRUE(HeldKeys().empty());
  for (const auto& c : cases) {
    Sink()->OnKey(c.key, true);
    EXPECT_EQ(HeldKeys(), std::vector<int>{c.dik}) << plat::GetKeyInfo(c.key).name;
    Sink()->OnKey(c.key, false);
    EXPECT_TRUE(HeldKeys().empty()) << plat::GetKeyInfo(c.key).name;
  }
  // Both Enter keys at once, one let go: the other stays held.
  Sink()->OnKey(plat::Key::Return, true);
  Sink()->OnKey(plat::Key::KpEnter, true);
  EXPECT_EQ(HeldKeys(), (std::vector<int>{DIK_RETURN, DIK_NUMPADENTER}));
  Sink()->OnKey(plat::Key::Return, false);
  EXPECT_EQ(HeldKeys(), std::vector<int>{DIK_NUMPADENTER});
}

TEST_F(Devices, MouseButtonsAndMotion) {
  HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 100, 50, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  Sink()->OnPointerMove(10, 10);
  DIMOUSESTATE s = MouseState();
  EXPECT_EQ(s.rgbButtons[0] | s.rgbButtons[1] | s.rgbButtons[2] | s.rgbButtons[3], 0);
  Sink()->OnPointerMove(15, 7);
  Sink()->OnPointerButton(1, true, 15, 7);
  s = MouseState();
  EXPECT_EQ(s.lX, 5);
  EXPECT_EQ(s.lY, -3);
  EXPECT_EQ(s.lZ, 0);
  EXPECT_EQ(s.rgbButtons[0], 0);
  EXPECT_EQ(s.rgbButtons[1], 0x80);
  s = MouseState();  // no motion since the last read
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.lY, 0);
  Sink()->OnPointerButton(0, true, 15, 7);
  Sink()->OnPointerButton(1, false, 15, 7);
  s = MouseState();
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  EXPECT_EQ(s.rgbButtons[1], 0);
  DestroyWindow(w);
}

// Input that goes to another program is not the game's: while the focus is
// elsewhere every key and button reads as released, even ones the layer
// still records as down.
TEST_F(Devices, NothingIsHeldWhileAnotherProgramHasTheFocus) {
  Sink()->OnKey(plat::Key::Return, true);
  Sink()->OnPointerButton(0, true, 0, 0);
  EXPECT_EQ(HeldKeys(), std::vector<int>{DIK_RETURN});
  Sink()->OnFocus(false);
  EXPECT_TRUE(HeldKeys().empty());
  Sink()->OnKey(plat::Key::Space, true);
  plat::user::Input().scanKeys[DIK_V] = true;
  plat::user::Input().buttons[0] = true;
  EXPECT_TRUE(HeldKeys().empty());
  EXPECT_EQ(MouseState().rgbButtons[0], 0);
  Sink()->OnFocus(true);
  plat::user::Input().scanKeys[DIK_V] = false;
  Sink()->OnKey(plat::Key::Space, false);
  Sink()->OnKey(plat::Key::Z, true);
  EXPECT_EQ(HeldKeys(), std::vector<int>{DIK_Z});
}

// One pass of the program's message loop.
void NextPass() {
  MSG m;
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
}

// A layer box that takes the input while it is open.
struct Box : plat::user::ModalInput {
  void OnKey(plat::Key, bool) override {}
  void OnPointerMove(int, int) override {}
  void OnPointerButton(int, bool, int, int) override {}
};

// A press and its release that both come between two reads (a tap shorter
// than a pass) still read as held: in every read up to the end of the pass
// after the one that took them in, so that each query of a pass sees it.
// A press that a read has seen ends with its release, as before.
TEST_F(Devices, APressLetGoBeforeAnyReadSawItReadsAsHeldForAPass) {
  Sink()->OnKey(plat::Key::Z, true);
  Sink()->OnKey(plat::Key::Z, false);
  Sink()->OnPointerButton(1, true, 5, 5);
  Sink()->OnPointerButton(1, false, 5, 5);
  for (int pass = 0; pass < 2; pass++) {
    for (int read = 0; read < 3; read++) {
      EXPECT_EQ(HeldKeys(), std::vector<int>{DIK_Z}) << pass << " " << read;
      EXPECT_EQ(MouseState().rgbButtons[1], 0x80) << pass << " " << read;
    }
    NextPass();
  }
  EXPECT_TRUE(HeldKeys().empty());
  EXPECT_EQ(MouseState().rgbButtons[1], 0);

  // Seen while held: the release reads at once.
  Sink()->OnKey(plat::Key::Return, true);
  EXPECT_EQ(HeldKeys(), std::vector<int>{DIK_RETURN});
  Sink()->OnKey(plat::Key::Return, false);
  EXPECT_TRUE(HeldKeys().empty());
  // The mouse read sees only the buttons: a key tapped meanwhile waits for
  // the keyboard's read.
  Sink()->OnKey(plat::Key::Space, true);
  Sink()->OnKey(plat::Key::Space, false);
  MouseState();
  EXPECT_EQ(HeldKeys(), std::vector<int>{DIK_SPACE});
  NextPass();
  NextPass();
  EXPECT_TRUE(HeldKeys().empty());

  // A tap that went to a box of the layer is not the program's.
  Box box;
  plat::user::PushModal(&box);
  Sink()->OnKey(plat::Key::Return, true);
  Sink()->OnKey(plat::Key::Return, false);
  Sink()->OnPointerButton(0, true, 5, 5);
  Sink()->OnPointerButton(0, false, 5, 5);
  plat::user::PopModal(&box);
  EXPECT_TRUE(HeldKeys().empty());
  EXPECT_EQ(MouseState().rgbButtons[0], 0);
  // Nor one made before the focus went to another program.
  Sink()->OnKey(plat::Key::V, true);
  Sink()->OnKey(plat::Key::V, false);
  Sink()->OnFocus(false);
  Sink()->OnFocus(true);
  EXPECT_TRUE(HeldKeys().empty());
}

// A box of the layer that counts the presses it is given.
struct CountingBox : plat::user::ModalInput {
  void OnKey(plat::Key, bool) override {}
  void OnPointerMove(int, int) override {}
  void OnPointerButton(int button, bool down, int, int) override {
    if (down && button >= 0 && button < 2) presses[button]++;
  }
  int presses[2] = {};
};

// The click that activates the window, in every order its events come in:
// the focus before the press (the press queued with it, or still to come),
// the press before the focus, with either button or both. Neither its press
// nor its release reaches the program: no device read finds it held, also as
// a tap between two reads, no button message is posted, and an open box of
// the layer is not given it. A click the focus came without (the keyboard
// brought it, or the click was let go on the window's frame), and a click
// into an active window, arrive as ever.
TEST_F(Devices, TheClickThatActivatesTheWindowGoesNowhere) {
  // Steps: "F" the focus comes, "L" it leaves, "A<mask>" the backend names
  // the buttons of the click that brought it, "D<b>" and "U<b>" a press and
  // a release of button b (0 left, 1 right).
  const struct {
    const char* name;
    bool active;  // the window has the focus before the first step
    std::vector<std::string> steps;
    int left, right;  // the presses the program gets
  } cases[] = {
      {"focus before the press, left", false, {"F", "A1", "D0", "U0"}, 0, 0},
      {"focus before the press, right", false, {"F", "A2", "D1", "U1"}, 0, 0},
      {"press before the focus, left", false, {"D0", "F", "A1", "U0"}, 0, 0},
      {"press before the focus, right", false, {"D1", "F", "A2", "U1"}, 0, 0},
      {"press and release before the focus", false, {"D0", "U0", "F", "A0"}, 0, 0},
      {"both buttons, queued with the focus", false, {"F", "A3", "D0", "D1", "U1", "U0"}, 0, 0},
      {"both buttons, one before the focus", false, {"D1", "F", "A3", "D0", "U0", "U1"}, 0, 0},
      {"the focus leaves while the press is held", false, {"F", "A1", "D0", "L", "F", "A0", "U0"}, 0, 0},
      {"the next click acts", false, {"F", "A1", "D0", "U0", "D0", "U0", "D1", "U1"}, 1, 1},
      {"the focus came by the keyboard", false, {"F", "A0", "D0", "U0"}, 1, 0},
      {"the click was let go on the frame", false, {"F", "A1", "A0", "D0", "U0"}, 1, 0},
      {"a click into an active window", true, {"D0", "U0", "D1", "U1"}, 1, 1},
  };
  HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);
  for (int pass = 0; pass < 3; pass++) NextPass();  // the backend's own focus change is taken in
  auto run = [&](const auto& c, bool readEachStep, bool withBox) {
    Sink()->OnFocus(false);
    if (c.active) Sink()->OnFocus(true);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    CountingBox box;
    if (withBox) plat::user::PushModal(&box);
    int seen[2] = {}, messages[2] = {};
    bool held[2] = {};
    auto read = [&] {
      DIMOUSESTATE s = MouseState();
      for (int b = 0; b < 2; b++) {
        bool now = s.rgbButtons[b] != 0;
        if (now && !held[b]) seen[b]++;
        held[b] = now;
      }
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_LBUTTONDOWN) messages[0]++;
        if (m.message == WM_RBUTTONDOWN) messages[1]++;
        DispatchMessageA(&m);
      }
    };
    for (const std::string& step : c.steps) {
      if (step == "F") Sink()->OnFocus(true);
      if (step == "L") Sink()->OnFocus(false);
      if (step[0] == 'A') Sink()->OnActivatingClick((unsigned)(step[1] - '0'));
      if (step[0] == 'D' || step[0] == 'U') Sink()->OnPointerButton(step[1] - '0', step[0] == 'D', 400, 300);
      if (readEachStep) read();
    }
    for (int pass = 0; pass < 3; pass++) {
      read();
      NextPass();
    }
    if (withBox) plat::user::PopModal(&box);
    const std::string what = std::string(c.name) + (readEachStep ? ", read at every step" : ", taps") +
                             (withBox ? ", a box open" : "");
    const int want[2] = {withBox ? 0 : c.left, withBox ? 0 : c.right};
    for (int b = 0; b < 2; b++) {
      EXPECT_EQ(seen[b], readEachStep ? want[b] : std::min(want[b], 1)) << what << ": button " << b;
      EXPECT_EQ(messages[b], want[b]) << what << ": messages of button " << b;
    }
    EXPECT_EQ(box.presses[0], withBox ? c.left : 0) << what;
    EXPECT_EQ(box.presses[1], withBox ? c.right : 0) << what;
  };
  for (const auto& c : cases)
    for (bool readEachStep : {true, false})
      for (bool withBox : {false, true}) run(c, readEachStep, withBox);
  DestroyWindow(w);
  for (int pass = 0; pass < 3; pass++) NextPass();  // and the backend's focus change on its closing
}

// The glide thread sets the cursor from its own thread; the main thread sees
// the position at its next read.
TEST(Cursor, SetFromAnotherThreadReachesTheMainThread) {
  ASSERT_TRUE(SetCursorPos(10, 20));
  std::thread([] { SetCursorPos(300, 200); }).join();
  POINT p{};
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 300);
  EXPECT_EQ(p.y, 200);
  // A later position set on the main thread wins over an earlier one.
  std::thread([] { SetCursorPos(1, 2); }).join();
  SetCursorPos(7, 8);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 8);
}

// The scenario's commands run while the program only reads the devices:
// every read takes in the backend's events first.
TEST_F(Devices, ScenarioInputArrivesThroughTheReadsAlone) {
  HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(HeldKeys().empty());  // the scenario's first wait runs from here at the latest
  Sleep(kScenarioStart);
  EXPECT_EQ(HeldKeys(), std::vector<int>{DIK_Z});
  EXPECT_EQ(MouseState().rgbButtons[1], 0x80);
  // The click lets go after its hold, Z after the wait that follows.
  bool clickUp = false;
  for (int i = 0; i < 10; i++) {
    Sleep(40);
    clickUp |= MouseState().rgbButtons[1] == 0 && HeldKeys() == std::vector<int>{DIK_Z};
  }
  EXPECT_TRUE(clickUp);
  EXPECT_TRUE(HeldKeys().empty());
  DestroyWindow(w);
}

}  // namespace
