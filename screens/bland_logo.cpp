/*
 * Plays two logo pictures in sequence, mostly inside Load, which blocks through the first logo's
 * fades and hold and the second one's fade-in and hold. Frame, OnDecide or OnSkip then ends the
 * second logo. The fades share m_Logo as their source and stop early when a step reports that the
 * screen ended; clearing m_bRunning is how the methods end the run.
 */
#include "screens/bland_logo.h"

#include <cstring>

#include "app/key_manager.h"
#include "base/base.h"
#include "gfx/blit.h"
#include "gfx/images.h"
#include "screens/msg_mode.h"
#include "sound/sound.h"

int IsLogoSoundPlaying() { return g_SoundSystem.m_aChannel[SOUND_SE].m_szName[0] ? 1 : 0; }

int CBlandLogo::Execute(const SurfaceDesc& display, const SurfaceDesc& base, HWND hWnd) {
  m_hMsgWnd = hWnd;
  const int height = display.nHeight < 0 ? -display.nHeight : display.nHeight;
  InitImageHeader(&m_DisplayView, display.nWidth, 32, height, display.pBits);
  InitImageHeader(&m_BackView, base.nWidth, 32, base.nHeight < 0 ? -base.nHeight : base.nHeight, base.pBits);
  if (m_DisplayView.m_pPixels && m_BackView.m_pPixels) CopyImageRect(&m_DisplayView, &m_BackView, 0, 0, 800, 600, 0, 0);

  if (m_Logo.Create(1, 800, 600) != 0) {
    m_Logo.Destroy();
    MessageBoxA(hWnd, "Back Surface の作成に失敗しました。", "メッセージ", MB_OK);
    return -1;
  }
  m_Font.Create(display.hDC, 24, 1);

  m_nPointerX = 0;
  m_nPointerY = 0;
  Load();
  Loop();

  StopWaitSe();
  m_Font.Restore();
  m_Logo.Destroy();
  // The picture is not restored: the game draws over the last logo frame.
  return m_nResult;
}

void CBlandLogo::Load() {
  m_bRunning = 1;
  m_nResult = 0;
  // A missing picture gives the result -1 and stops the run before any fade.
  if (!LoadBmpToBuffer("ld_logo.bmp", &m_Logo)) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }
  FadeIn();

  // The first logo stays while the first sound-effect channel sounds, and
  // one second after it fell silent.
  DWORD start = GetProgramTime();
  while (GetProgramTime() - start < 1000) {
    if (!PumpAndWait()) return;
    // Ctrl cuts the hold short but goes on to the fade-out and the second logo, while cancel ends
    // the screen without a fade.
    if (IsHeld(KEY_CTRL)) break;
    if (IsHeld(KEY_CANCEL)) {
      m_bRunning = 0;
      return;
    }
    if (IsLogoSoundPlaying()) start = GetProgramTime();
  }
  FadeOut();

  // Must follow FadeOut, which overwrites m_Logo with its snapshot of the display.
  if (!LoadBmpToBuffer("ld_logo2.bmp", &m_Logo)) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }
  FadeIn();

  start = GetProgramTime();
  // The sound does not prolong this hold, because Frame waits for the channel to fall silent.
  while (GetProgramTime() - start < 1000) {
    if (!PumpAndWait()) return;
    // m_bRunning stays set here, so the closing fade is left to the frame loop.
    if (IsHeld(KEY_CTRL)) return;
    if (IsHeld(KEY_CANCEL)) {
      m_bRunning = 0;
      return;
    }
  }
}

void CBlandLogo::Frame() {
  // The normal end: the second logo fades out once the channel is silent.
  if (!IsLogoSoundPlaying()) OnDecide();
  if (IsHeld(KEY_CANCEL)) {
    StopWaitSe();
    m_bRunning = 0;
  }
}

void CBlandLogo::OnDecide() {
  WaitKeyRelease(KEY_DECIDE);
  StopWaitSe();
  FadeOut();
  m_bRunning = 0;
  WaitKeyRelease(KEY_DECIDE);
}

// The same ending as OnDecide, without waiting for the decide key.
void CBlandLogo::OnSkip() {
  StopWaitSe();
  FadeOut();
  m_bRunning = 0;
}

bool CBlandLogo::Step(int level) { return FadeStep([&] { MapDisplay(MulRow(level), &m_Logo); }, 15) != 0; }

bool CBlandLogo::KeepStepping() {
  if (IsHeld(KEY_CTRL)) return false;
  if (IsHeld(KEY_CANCEL)) {
    m_bRunning = 0;
    return false;
  }
  return true;
}

// Takes 31 steps. Level 248 is still slightly dark, so the plain copy at the end brings the exact
// picture, also after Ctrl or cancel broke off the steps.
void CBlandLogo::FadeIn() {
  for (int level = 8; level <= 248; level += 8) {
    if (!Step(level)) return;
    if (!KeepStepping()) break;
  }
  CopyImageRect(&m_Logo, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  PresentWhole();
}

void CBlandLogo::FadeOut() {
  // The display is both what fades and where the steps draw, so a copy has to serve as the source.
  CopyImageRect(&m_DisplayView, &m_Logo, 0, 0, 800, 600, 0, 0);
  for (int level = 240; level >= 16; level -= 16) {
    if (!Step(level)) return;
    if (!KeepStepping()) break;
  }
  if (m_DisplayView.m_pPixels) memset(m_DisplayView.m_pPixels, 0, (size_t)m_DisplayView.m_nStride * m_DisplayView.Height());
  PresentWhole();
}
