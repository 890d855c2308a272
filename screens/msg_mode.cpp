#include "screens/msg_mode.h"

#include <algorithm>

#include "app/display.h"
#include "app/key_manager.h"
#include "base/base.h"
#include "base/hooks.h"
#include "gfx/blit.h"
#include "gfx/images.h"
#include "scene/scene.h"
#include "screens/screens.h"
#include "sound/sound.h"

const char* const g_apszMsgModePictures[4] = {"qload_yn.abm", "end_yn.abm", "title_yn.abm", "init_yn.abm"};

const ButtonInfo g_aMsgModeButtons[kMsgModeButtons] = {
    {228, 220, 344, 160, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {276, 322, 96, 32, 0, 160, 0, 192, 0, 224, 0, 0, 0, 0},
    {428, 322, 96, 32, 96, 160, 96, 192, 96, 224, 0, 0, 0, 0},
};

// Up and down keep the hovered button; with nothing hovered every arrow
// goes to "no".
const ButtonNeighbours g_aMsgModeNeighbours[kMsgModeButtons] = {
    {-1, -1, -1, -1},
    {-1, -1, -1, 2},
    {-1, -1, 1, -1},
};

namespace {

constexpr int kPanelX = 228, kPanelY = 220;
constexpr int kNoRow = 2, kYesRow = 1;

int SeChannelSounds() { return g_SoundSystem.m_aChannel[SOUND_SE].m_szName[0] ? 1 : 0; }

}  // namespace

void StopWaitSe() {
  if (g_nSeMode == SPM_WAIT && SeChannelSounds() && g_nWaitState != PND_HELD)
    g_nWaitState = g_nWaitState == PND_LOG ? PND_LOG : PND_NONE;
  SoundStopChannel(SOUND_SE);
}

int CMsgMode::Execute(int type, CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display,
                      CKeyManager* keyManager, CMovieMode* movie) {
  if (m_bCloseRequested) return -1;
  Attach(hWnd, hookList, display, keyManager);
  m_pMovie = movie;
  m_nType = std::clamp(type, 0, 3);

  InitImageHeader(&m_DisplayView, 800, 32, 600, display.pBits);
  if (!CreateOwnBuffer(&m_Saved, 800, 600, "m_SecondaryDIB の作成に失敗しました。")) return -1;
  if (m_DisplayView.m_pPixels) CopyImageRect(&m_DisplayView, &m_Saved, 0, 0, 800, 600, 0, 0);
  // What was made before a failure is given back, not kept until the next run.
  if (!CreateOwnBuffer(&m_Composition, 800, 600, "Back DIB の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Spare, 800, 600, "m_SecondaryDIB_tmp DIB の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Background, 800, 600, "Back Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Dialog, 344, 256, "YesNo Surface の作成に失敗しました。")) {
    DestroyBuffers();
    return -1;
  }

  const int inPass = SaveInPass();
  m_Font.Create(display.hDC, 18, 0);
  m_bMoviePaused = 0;
  Run();

  if (m_bMoviePaused) m_pMovie->ResumeMovie();
  StopWaitSe();

  m_Font.Restore();
  m_Background.Destroy();
  m_Dialog.Destroy();
  m_Composition.Destroy();
  // Behind a movie the display shows what it showed at entry again; without
  // one the closing dissolve has already put the saved screen there.
  if (m_bMoviePaused && m_DisplayView.m_pPixels) CopyImageRect(&m_Spare, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  m_bMoviePaused = 0;
  m_Saved.Destroy();
  m_Spare.Destroy();
  RestoreInPass(inPass);
  return m_nResult;
}

void CMsgMode::DestroyBuffers() {
  for (CBuffer* b : {&m_Saved, &m_Composition, &m_Spare, &m_Background, &m_Dialog}) b->Destroy();
}

void CMsgMode::Load() {
  m_nHovered = m_nLastDrawn = kNoButton;
  m_bRunning = 1;
  m_nResult = 0;

  if (m_pMovie && m_pMovie->IsMovieRunning()) {
    // The frozen movie frame stands behind the question, not darkened, and
    // is the picture to return to.
    m_pMovie->PauseMovie();
    m_bMoviePaused = 1;
    m_pMovie->CopyMovieFrame(&m_Composition);
    CopyImageRect(&m_Saved, &m_Spare, 0, 0, 800, 600, 0, 0);
    CopyImageRect(&m_Composition, &m_Saved, 0, 0, 800, 600, 0, 0);
  } else {
    TintCopy(&m_Saved, &m_Composition, 0, 0, std::min(800, m_Saved.Width()), std::min(600, m_Saved.Height()), 0, 0, 0,
             0, 0, 128);
    CopyImageRect(&m_Saved, &m_Spare, 0, 0, 800, 600, 0, 0);
  }
  CopyImageRect(&m_Composition, &m_Background, 0, 0, 800, 600, 0, 0);

  // A picture that cannot be read or decoded: the caller asks with a box.
  if (!LoadAbmToBuffer(g_apszMsgModePictures[m_nType], &m_Dialog)) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }

  DrawDialog();
  if (!DissolveIn(&m_Saved, &m_Composition)) return;
  GlideCursorTo(ButtonCentre(g_aMsgModeButtons[kYesRow]));
}

void CMsgMode::DrawDialog() {
  CopyImageRect(&m_Background, &m_Composition, 0, 0, 800, 600, 0, 0);
  for (const ButtonInfo& b : g_aMsgModeButtons)
    AlphaBlend32(&m_Dialog, &m_Composition, b.x, b.y, b.w, b.h, b.normalX, b.normalY);
}

void CMsgMode::DrawButton(int row, int pressed) {
  if (row < 0 || row >= kMsgModeButtons) return;
  const ButtonInfo& b = g_aMsgModeButtons[row];
  CopyImageRect(&m_Background, &m_DisplayView, b.x, b.y, b.w, b.h, b.x, b.y);
  if (row != 0) AlphaBlend32(&m_Dialog, &m_DisplayView, b.x, b.y, b.w, b.h, b.x - kPanelX, b.y - kPanelY);
  int sx = b.normalX, sy = b.normalY;
  if (row == m_nHovered) {
    sx = pressed ? b.pressedX : b.hoverX;
    sy = pressed ? b.pressedY : b.hoverY;
  }
  AlphaBlend32(&m_Dialog, &m_DisplayView, b.x, b.y, b.w, b.h, sx, sy);
}

void CMsgMode::Frame() {
  // The panel itself is never hovered.
  m_nHovered = HitTestButtons(g_aMsgModeButtons, 1, 2, m_nPointerX, m_nPointerY);
  if (m_nHovered == m_nLastDrawn) return;
  DrawButton(m_nLastDrawn, 0);
  DrawButton(m_nHovered, 0);
  m_nLastDrawn = m_nHovered;
  PresentWhole();
}

void CMsgMode::OnDecide() {
  // The hover follows the pointer to where the press is, so that a press
  // that comes with a jump of the pointer acts on what is under it (the
  // pass may have read the pointer just before it jumped).
  POINT pt;
  GetCursorGamePos(&pt);
  m_nPointerX = pt.x;
  m_nPointerY = pt.y;
  Frame();
  DrawButton(m_nHovered, 1);
  PresentWhole();
  WaitKeyRelease(KEY_DECIDE);
  if (m_nHovered == kYesRow) {
    m_nResult = 1;
  } else if (m_nHovered == kNoRow) {
    m_nResult = 2;
  } else {
    WaitKeyRelease(KEY_DECIDE);
    return;
  }
  if (m_nType != MSG_QUIT) StopWaitSe();
  if (!DissolveTo(&m_Saved, &m_Composition)) return;

  // The dialog ends once the first sound-effect channel has been silent for
  // 100 ms; cancel, Ctrl and (quit question) decide end it at once.
  DWORD silentSince = GetProgramTime();
  DWORD idle = 0;
  for (;;) {
    if (!PumpAndWait(idle)) return;
    DWORD now = GetProgramTime();
    if (SeChannelSounds()) silentSince = now;
    if (now - silentSince >= 100 || IsHeld(KEY_CTRL)) {
      WaitKeyRelease(KEY_DECIDE);
      m_bRunning = 0;
      return;
    }
    if (IsHeld(KEY_CANCEL) || (m_nType == MSG_QUIT && IsHeld(KEY_DECIDE))) {
      m_bRunning = 0;
      return;
    }
    // The sound's end comes as a message, the keys as input: the loop waits
    // for them, and once the channel is silent for the rest of the 100 ms.
    idle = SeChannelSounds() ? LoopIdleMs() : 100 - (now - silentSince);
  }
}

void CMsgMode::OnCancel() {
  WaitKeyRelease(KEY_CANCEL);
  m_nResult = 2;
  if (!DissolveTo(&m_Saved, &m_Composition)) return;
  m_bRunning = 0;
  WaitKeyRelease(KEY_CANCEL);
}

void CMsgMode::OnUp() { MoveToNeighbour(KEY_UP, m_nHovered, g_aMsgModeButtons, g_aMsgModeNeighbours, kNoRow); }
void CMsgMode::OnDown() { MoveToNeighbour(KEY_DOWN, m_nHovered, g_aMsgModeButtons, g_aMsgModeNeighbours, kNoRow); }
void CMsgMode::OnLeft() { MoveToNeighbour(KEY_LEFT, m_nHovered, g_aMsgModeButtons, g_aMsgModeNeighbours, kNoRow); }
void CMsgMode::OnRight() {
  MoveToNeighbour(KEY_RIGHT, m_nHovered, g_aMsgModeButtons, g_aMsgModeNeighbours, kNoRow);
}
