// The brand logo screen: the two brand pictures shown one after the other at
// start-up, each faded in from black and out to black; Ctrl shortens them,
// cancel ends the screen at once.
#pragma once

#include "gfx/buffer.h"
#include "screens/prog_mode.h"

// 1 while the first sound-effect channel has a sound on it.
int IsLogoSoundPlaying();

class CBlandLogo : public IProgMode {
 public:
  // The start-up step has given the screen its window, hook list, key
  // manager and display and added it to the hook list. 0 after a normal run,
  // -1 when a picture or the buffer is missing or the window closed.
  int Execute(const SurfaceDesc& display, const SurfaceDesc& base, HWND hWnd);

  void Load() override;
  void Frame() override;
  void OnDecide() override;
  void OnSkip() override;

  // The screen's own fades: in by 8 levels a step (8 .. 248), out by 16
  // (240 .. 16) from a snapshot of the display, each step at least 15 ms.
  void FadeIn();
  void FadeOut();

  CBuffer m_DisplayView;
  CBuffer m_BackView;
  CBuffer m_Logo;  // the current logo, and the snapshot of the fade-out
  HWND m_hMsgWnd = nullptr;
  CScreenFont m_Font;

 private:
  // One step of the fades: display := multiply[level][logo bytes], presented;
  // false when the screen ended.
  bool Step(int level);
  // After a step: Ctrl leaves the steps, cancel ends the screen and leaves
  // them; false when the steps are to be left.
  bool KeepStepping();
};
