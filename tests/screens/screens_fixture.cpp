/*
 * Builds one game world for all screen tests, a headless main window with engine, virtual screen
 * and sound, and feeds it timed input. The world is made by the first suite that needs it and torn
 * down after the last test, while SetUp and TearDown reset the shared globals around each test.
 * Drive stores timed steps and posts a message that the driver hook handles and posts again, so
 * the steps run inside whatever message loop the tested screen is in. Keys, pointer and focus go
 * through the platform's event sink; pictures are read back from the virtual screen or the window.
 */
#include "screens_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/window.h"
#include "base/globals.h"
#include "gfx/virtual_screen.h"
#include "platform/internal/log.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "sound/sound.h"
#include "support/headless.h"
#include "support/main_window.h"
#include "tools/soundgen/ogg_write.h"

namespace plat::user {
EventSink* TheSink();
}

namespace screens_test {

// A null engine means that the world does not exist; both building and destroying it check this
// pointer.
CKivBase* ScreenTest::engine = nullptr;
CWindow* ScreenTest::mainWindow = nullptr;
std::string ScreenTest::gameDir;

uint32_t GamePixel(int x, int y) {
  // Red runs from 40 to 240, green from 60 to 240 and blue from 30 to 229, so no channel spills
  // into the next. The top byte is 0.
  return (uint32_t)(40 + x * 200 / 799) << 16 | (uint32_t)(60 + y * 180 / 599) << 8 | (uint32_t)(30 + (x + y) % 200);
}

namespace {

constexpr UINT kDriveMessage = WM_APP + 0x55;

// The pass driver: one message of its own on every pump while a test drives.
struct Driver : IWinHook {
  bool active = false;
  DWORD start = 0;
  std::vector<Step> steps;
  size_t next = 0;
  std::function<void(DWORD)> every;

  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
    if (msg == WM_USER + 1) {  // a sound ended: what the engine's hook does
      OnSoundChannelEnd((int)wParam);
      return 0;
    }
    // Returns 0 for messages that are not the driver's, and also drops its own message once
    // driving has stopped, which ends the chain.
    if (msg != kDriveMessage || !active) return 0;
    // All steps that are due run in this pass, in vector order; one that is not due holds back
    // those behind it.
    DWORD now = GetProgramTime() - start;
    while (active && next < steps.size() && steps[next].at <= now) steps[next++].action();
    if (!active) return 1;  // a step went quiet
    if (every) every(now);
    // Exactly one message stays in the queue, so the driver gets one turn per round of the loop.
    PostMessageA(hWnd, kDriveMessage, 0, 0);
    return 1;
  }
};
Driver g_driver;

struct CloseSwallower : IWinHook {
  LRESULT OnMessage(HWND, UINT msg, WPARAM, LPARAM) override { return msg == WM_CLOSE ? 1 : 0; }
};
CloseSwallower g_closeSwallower;

class ScreensWorld : public ::testing::Environment {
 public:
  void TearDown() override {
    if (ScreenTest::engine) ScreenTest::DestroyWorld();
  }
};
// Registered during static initialisation, before the tests run; the test framework takes
// ownership of the object.
const auto* g_world = ::testing::AddGlobalTestEnvironment(new ScreensWorld);

// Runs until the queue is empty. An active driver posts itself again on each dispatch and would
// keep this going forever, so it has to be stopped first.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

}  // namespace

void ScreenTest::SetUpTestSuite() {
  // Called once for each suite, but the world is shared by all of them.
  if (engine) return;
  ASSERT_TRUE(kiv_test::StartHeadless());
  // The process id keeps test programs running at the same time out of each other's directory.
  gameDir = std::string(KIV_BINARY_DIR) + "/screens-test-game-" + std::to_string(getpid());
  ASSERT_EQ(system(("rm -rf '" + gameDir + "' && mkdir -p '" + gameDir + "/GRP'").c_str()), 0);
  snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", gameDir.c_str());

  mainWindow = kiv_test::OpenMainWindow("KIVSCREENSTEST");
  ASSERT_NE(mainWindow, nullptr);
  ShowWindow(mainWindow->m_hWnd, SW_SHOWNORMAL);
  Pump();
  ASSERT_EQ(GetActiveWindow(), mainWindow->m_hWnd);
  CKeyManager* keys = g_app.m_pKeyManager;
  ASSERT_EQ(keys->Init(mainWindow->m_hWnd), 1);
  keys->SetClientSize(800, 600);
  engine = new CKivBase();
  engine->m_hWnd = mainWindow->m_hWnd;
  engine->m_pKeyManager = keys;
  g_app.m_pEngine = engine;
  engine->m_pBackBuffer = new CBuffer();
  ASSERT_EQ(engine->m_pBackBuffer->Create(1, 800, 600), 0);
  mainWindow->m_HookList.Add(&g_driver);

  g_hdcWindow = GetDC(mainWindow->m_hWnd);
  g_pVsScreen = VsCreate();
  ASSERT_NE(g_pVsScreen, nullptr);
  // Points into the virtual screen and does not own the pixels, so DestroyWorld clears it together
  // with that screen.
  g_pPixScreen = g_pVsScreen->pixels;
  g_pVsCurrent = g_pVsScreen;
  g_bSoundEnabled = SoundInit(g_hWnd);
  ASSERT_EQ(g_bSoundEnabled, 1);
}

void ScreenTest::DestroyWorld() {
  // Goes roughly backwards through the set-up: sound and device context are released while their
  // window still exists, and the window is closed last.
  SoundRelease();
  g_bSoundEnabled = 0;
  g_pVsCurrent = nullptr;
  VsDestroy(g_pVsScreen);
  g_pVsScreen = nullptr;
  g_pPixScreen = nullptr;
  ReleaseDC(mainWindow->m_hWnd, g_hdcWindow);
  g_hdcWindow = nullptr;
  mainWindow->m_HookList.Remove(&g_driver);
  g_app.m_pEngine = nullptr;
  engine->m_pBackBuffer->Destroy();
  delete engine->m_pBackBuffer;
  engine->m_pBackBuffer = nullptr;
  delete engine;
  engine = nullptr;
  kiv_test::CloseMainWindow(mainWindow);
  mainWindow = nullptr;
  system(("rm -rf '" + gameDir + "'").c_str());
}

void ScreenTest::SetUp() {
  logPath = std::string(KIV_BINARY_DIR) + "/screens-test-" + std::to_string(getpid()) + ".log";
  plat::OpenLog(logPath);
  g_bEffectCut = 0;
  g_nDisplayMode = 0;
  g_nSeMode = 0;
  g_nWaitState = PND_NONE;
  // Without the glide the pointer is on its target at once, and tests can read its position right
  // after a key.
  g_app.m_pKeyManager->m_bCursorGlide = 0;
  plat::user::TheSink()->OnFocus(true);
  Pump();
  ReleaseAll();
  MoveTo(10, 10);
  FillDisplay(GamePixel);
  BlitToWindow(0, 0, 800, 600, 0, 0, nullptr);
}

void ScreenTest::StopPoster() {
  if (!posterStop_) return;
  SetEvent(posterStop_);
  if (poster_.joinable()) poster_.join();
  // Closed after the join, because the thread waits on this handle.
  CloseHandle(posterStop_);
  posterStop_ = nullptr;
}

void ScreenTest::TearDown() {
  // The poster thread goes first, so that it cannot put a message into the queue after the pumping
  // below.
  StopPoster();
  StopDriving();
  mainWindow->m_HookList.Remove(&g_closeSwallower);
  ReleaseAll();
  SoundStopChannel(SOUND_SE);
  plat::OpenLog("");
  unlink(logPath.c_str());
}

void ScreenTest::Drive(std::vector<Step> steps, std::function<void(DWORD)> every) {
  g_driver.steps = std::move(steps);
  g_driver.next = 0;
  g_driver.every = std::move(every);
  g_driver.start = GetProgramTime();
  // While the driver is active its message is already under way; a second one would double the
  // passes.
  if (!g_driver.active) PostMessageA(mainWindow->m_hWnd, kDriveMessage, 0, 0);
  g_driver.active = true;
}

void ScreenTest::StopDriving() {
  g_driver.active = false;
  // Takes out the driver's last message while it is inactive; left in the queue, it would run
  // beside the one posted by the next Drive.
  Pump();
  g_driver.steps.clear();
  g_driver.every = nullptr;
}

// Neither pumps nor clears the steps, so a step may call it while it is itself running.
void ScreenTest::GoQuiet() { g_driver.active = false; }

void ScreenTest::PostAfter(DWORD ms, UINT msg) {
  StopPoster();
  posterStop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The thread gets copies of window and event and does not touch the fixture's members.
  HWND target = mainWindow->m_hWnd;
  HANDLE stop = posterStop_;
  poster_ = std::thread([=] {
    if (WaitForSingleObject(stop, ms) == WAIT_TIMEOUT) PostMessageA(target, msg, 0, 0);
  });
}

void ScreenTest::SwallowClosesFromHere() {
  // Removing it first keeps it in the list once and lets a later call add it anew behind hooks
  // that have come since.
  mainWindow->m_HookList.Remove(&g_closeSwallower);
  mainWindow->m_HookList.Add(&g_closeSwallower);
}

DWORD ScreenTest::Elapsed() const { return GetProgramTime() - g_driver.start; }

void ScreenTest::SetKey(plat::Key key, bool down) { plat::user::TheSink()->OnKey(key, down); }

void ScreenTest::SetButton(int button, bool down) {
  POINT c;
  GetCursorPos(&c);
  POINT origin{0, 0};
  ClientToScreen(mainWindow->m_hWnd, &origin);
  // The cursor is in desktop coordinates: taking off the client corner gives a point in the game
  // picture, and adding the sink's own origin gives what the sink expects.
  POINT o = plat::user::TheSink()->ClientOrigin();
  plat::user::TheSink()->OnPointerButton(button, down, c.x - origin.x + o.x, c.y - origin.y + o.y);
}

void ScreenTest::MoveTo(int x, int y) {
  POINT o = plat::user::TheSink()->ClientOrigin();
  plat::user::TheSink()->OnPointerMove(x + o.x, y + o.y);
}

void ScreenTest::ReleaseAll() {
  for (int k = 1; k < (int)plat::Key::Count; k++) SetKey((plat::Key)k, false);
  for (int b = 0; b < 3; b++) SetButton(b, false);
  // The key-up messages go now, not into the next screen's pumps.
  Pump();
}

void ScreenTest::Focus(bool gained) { plat::user::TheSink()->OnFocus(gained); }

void ScreenTest::PutPicture(const std::string& name, const imagegen::Bytes& data) {
  std::ofstream out(gameDir + "/GRP/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
}

void ScreenTest::RemovePicture(const std::string& name) { unlink((gameDir + "/GRP/" + name).c_str()); }

std::string ScreenTest::PutSound(const std::string& name, int ms) {
  // The channels play 44.1 kHz stereo.
  std::vector<int16_t> pcm((size_t)44100 * ms / 1000 * 2);
  // A square wave: it flips every 100 values, which is 50 stereo frames, so a period takes 100
  // frames and sounds at 441 Hz.
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (int16_t)((i / 100) % 2 ? 3000 : -3000);
  std::vector<uint8_t> wave = soundgen::MakeWave(pcm, 2, 44100);
  std::ofstream(gameDir + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(wave.data()), (std::streamsize)wave.size());
  std::string path = gameDir + "/" + name;
  // The file is written under its normal path; just the returned copy carries backslashes.
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

uint32_t ScreenTest::DisplayPx(int x, int y) {
  return reinterpret_cast<const uint32_t*>(g_pPixScreen)[y * 800 + x] & 0xFFFFFF;
}

void ScreenTest::FillDisplay(const std::function<uint32_t(int, int)>& pixel) {
  uint32_t* px = reinterpret_cast<uint32_t*>(g_pPixScreen);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) px[y * 800 + x] = pixel(x, y);
}

std::vector<uint32_t> ScreenTest::WindowPicture() {
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  EXPECT_TRUE(plat::user::TheSink()->CapturePicture(false, &pixels, &w, &h));
  std::vector<uint32_t> out((size_t)w * h);
  // Also stops at the end of the captured bytes, leaving the remaining pixels 0 if there are fewer
  // than width and height promise.
  for (size_t i = 0; i < out.size() && i * 4 + 3 < pixels.size(); i++) {
    uint32_t v;
    memcpy(&v, &pixels[i * 4], 4);
    out[i] = v & 0xFFFFFF;
  }
  return out;
}

std::vector<std::string> ScreenTest::Boxes() const {
  std::vector<std::string> out;
  std::ifstream in(logPath);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("box ", 0) == 0) out.push_back(line);
  return out;
}

}  // namespace screens_test
