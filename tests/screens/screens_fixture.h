// The menu-screen tests' world: the platform headless with a main window,
// the key manager over its devices, the engine object (its fade tables and
// in-pass word), the presented screen, the sound system, and a game folder
// whose GRP holds the pictures a test puts there.
//
// A screen runs its own loop; a test acts inside it through the pass
// driver: a hook that sees one message of its own on every pump of the
// loop and runs the test's steps whose time has come (keys, pointer, checks).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/kiv_base.h"
#include "platform/internal/backend.h"
#include "tools/imagegen/image_write.h"

namespace screens_test {

// Colours that differ by at most `steps` in each of B, G, R.
inline bool Near(uint32_t a, uint32_t b, int steps = 2) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
    if (d > steps || d < -steps) return false;
  }
  return true;
}

// What a test does at a time (ms since the screen started).
struct Step {
  DWORD at;
  std::function<void()> action;
};

class ScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

 public:
  static void DestroyWorld();

  // The steps run from the pumps of the next screen on; `every` (when set)
  // runs on each pump with the time since the start.
  void Drive(std::vector<Step> steps, std::function<void(DWORD)> every = nullptr);
  // A hook at the end of the list (after the screens that joined so far)
  // swallows WM_CLOSE, which would otherwise destroy the test's window; it
  // leaves the list at the end of the test.
  static void SwallowClosesFromHere();
  // Ends the driving (the driver's message is drained).
  void StopDriving();
  // From a step: the driver's message is not posted again and the steps
  // after this one do not run, so that the screen's loop goes on without a
  // message on every pump (its waits for input are its own).
  static void GoQuiet();
  // Another thread posts `msg` to the main window once `ms` of (virtual)
  // time have passed: it ends a screen's wait, as the player's input would,
  // where no step runs any more.
  void PostAfter(DWORD ms, UINT msg);
  DWORD Elapsed() const;

  // Input through the backend, as the player gives it.
  static void SetKey(plat::Key key, bool down);
  static void SetButton(int button, bool down);  // 0 left, 1 right, at the pointer
  static void MoveTo(int x, int y);           // client coordinates
  static void ReleaseAll();
  // The program's window gains or loses the focus.
  static void Focus(bool gained);

  // Writes a picture into the game's GRP folder, or removes it.
  static void PutPicture(const std::string& name, const imagegen::Bytes& data);
  static void RemovePicture(const std::string& name);
  // A loose sound file of `ms` milliseconds in the game folder; its path in
  // the engine's form.
  static std::string PutSound(const std::string& name, int ms);

  // The presented screen (display) pixel, B G R only.
  static uint32_t DisplayPx(int x, int y);
  static void FillDisplay(const std::function<uint32_t(int, int)>& pixel);
  // The picture on the window as the player sees it, B G R.
  static std::vector<uint32_t> WindowPicture();
  // The lines of the event log that begin with "box ".
  std::vector<std::string> Boxes() const;

  static CKivBase* engine;
  static CWindow* mainWindow;
  static std::string gameDir;
  std::string logPath;

 private:
  void StopPoster();
  std::thread poster_;
  HANDLE posterStop_ = nullptr;
};

// A recognisable 800x600 game picture.
uint32_t GamePixel(int x, int y);

}  // namespace screens_test
