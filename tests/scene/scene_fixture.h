// The scene tests' world: the platform headless with a main window, the
// engine object, the four screens with the message font, the output buffer
// and the page text, and one message window with a frame, two prompt icons
// and two buttons, over a scene with a picture in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/kiv_base.h"
#include "gfx/sprite_record.h"
#include "scene/message_window.h"

namespace scene_test {

// A UTF-8 text (the event log's) in a test compiled with CP932 literals.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Colours that differ by at most a step or two in each channel (an opaque
// pixel blended by its alpha of 255 keeps 255/256 of its colour).
inline bool Near(uint32_t a, uint32_t b, int steps = 2) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
    if (d > steps || d < -steps) return false;
  }
  return true;
}

// The window's geometry.
constexpr int kWinX = 20, kWinY = 390, kWinW = 760, kWinH = 200;
constexpr int kOriginX = 40, kOriginY = 72;
constexpr int kColumns = 20, kLines = 4, kLineGap = 6;
// The prompt icons: 24x24 cells, four of them, solid colours.
constexpr int kIcon = 24;
extern const uint32_t kLineCells[4];
extern const uint32_t kPageCells[4];
constexpr int kPageIconX = 700, kPageIconY = 160;
// The buttons: 60x20 cells (normal, hover, pressed).
constexpr int kButtonW = 60, kButtonH = 20;
extern const uint32_t kButtonCells[3];
constexpr int kAutoX = 560, kLogX = 640, kButtonY = 12;

// The scene picture: a pattern that tells each pixel apart.
uint32_t ScenePixel(int x, int y);

// Fills an image record (kind 32) of width x (cells x cellHeight) pixels.
void MakeImage(SpriteRecord* image, const char* name, int width, int cellHeight, int cells,
               const std::function<uint32_t(int x, int y)>& pixel);

class SceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 public:
  static void DestroyWorld();

 protected:
  void SetUp() override;
  void TearDown() override;

  // One pass of the engine frame.
  void Pass();
  // n passes with `ms` of virtual time before each.
  void Passes(int n, int ms = 0);
  void Advance(int ms);
  // The message as a text line leaves it: the output buffer, both positions
  // at its start, slot 0 code 75 for window 0, PND_TEXT, the window hidden (0).
  void StartMessage(const std::string& text);
  // The pointer's game position.
  void Pointer(int x, int y);
  // Pixels of the presented screen, the scene screen, and the window's
  // picture as the player sees it.
  static uint32_t ScreenPx(int x, int y);
  static uint32_t ScenePx(int x, int y);
  static uint32_t WindowPx(const std::vector<uint8_t>& picture, int x, int y);
  std::vector<uint8_t> CapturePicture();
  // Writes the picture as a 24-bit BMP.
  static bool WriteBmp(const std::string& path, const std::vector<uint8_t>& picture);
  // The box lines ("box CAPTION | TEXT -> ANSWER") logged since SetUp.
  std::vector<std::string> Boxes();
  // Count of pixels of a rectangle of the presented screen that differ from
  // the same rectangle of `before`.
  static int ChangedPixels(const std::vector<uint32_t>& before, int x, int y, int w, int h);
  static std::vector<uint32_t> ScreenCopy();

  MsgWindowRecord* window() { return MessageWindow(0); }

 public:
  static CKivBase* engine;
  static CWindow* mainWindow;
  std::string logPath;
};

}  // namespace scene_test
