// The engine object's window messages: quit confirmation, menu commands, the
// About dialog, the return to the title and the repaint.
#include <cstring>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/sprites.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sound/sound.h"

#ifndef KIV_HOMEPAGE_URL
#define KIV_HOMEPAGE_URL "https://tidewalk-lumora.example.jp/"
#endif

namespace {
int g_bCloseGuard = 0;     // a close confirmation is running
int g_bCommandRunning = 0;  // a menu command is being handled
}  // namespace

LRESULT CKivBase::OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_DESTROY:
      m_bQuit = 1;
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) OnActivate(hWnd);
      return 0;
    case WM_PAINT:
      if (!m_bScreenRunning) OnPaint(hWnd);
      return 0;
    case WM_CLOSE:
      return OnClose(hWnd);
    case WM_COMMAND:
      if (!g_bCommandRunning) OnCommand(hWnd, LOWORD(wParam));
      return 0;
    case WM_USER + 1:  // WM_SOUNDEND
      OnSoundChannelEnd((int)wParam);
      return 0;
    default:
      return 0;
  }
}

void CKivBase::OnActivate(HWND) {
  // The click that activated the window does not reach the scene.
  while (PumpMessage() && m_pKeyManager &&
         (m_pKeyManager->Check(KEY_DECIDE, nullptr) || m_pKeyManager->Check(KEY_CANCEL, nullptr))) {
  }
}

LRESULT CKivBase::OnClose(HWND hWnd) {
  if (g_bCloseGuard) return 1;
  g_bCloseGuard = 1;
  int answer = RunConfirmDialog(1);
  // A window destroyed while the question showed (the session ended) is
  // not asked again.
  if (answer == -1 && !m_bQuit)
    answer = MessageBoxA(hWnd, "終了してもよろしいですか？", "確認", MB_OKCANCEL) == IDOK ? 1 : 0;
  if (answer == 1) {
    g_app.m_nState = 3;
    DestroyWindow(hWnd);
    g_bCloseGuard = 0;
    return 0;
  }
  g_bCloseGuard = 0;
  return 1;
}

void CKivBase::OnCommand(HWND hWnd, int id) {
  g_bCommandRunning = 1;
  switch (id) {
    case 111:
      ShowAboutBox(hWnd);
      break;
    case 112:
      ReturnToTitle(hWnd);
      break;
    case 113:
      PostMessageA(hWnd, WM_CLOSE, 0, 0);
      break;
    case 33001:
      ShellExecuteA(nullptr, "open", KIV_HOMEPAGE_URL, nullptr, nullptr, SW_SHOWNORMAL);
      break;
    default:
      break;
  }
  g_bCommandRunning = 0;
}

void ShowAboutBox(HWND hWnd) {
  g_app.m_bAboutOpen = 1;
  DialogBoxParamA(g_app.m_hInstance, MAKEINTRESOURCEA(151), hWnd, AboutDlgProc, 0);
  g_app.m_bAboutOpen = 0;
}

INT_PTR AboutDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SetDlgItemTextA(hDlg, 1011, g_szWindowTitle);
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == 1001 || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, LOWORD(wParam));
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

void ReturnToTitle(HWND hWnd) {
  CKivBase* engine = g_app.m_pEngine;
  int answer = engine->RunConfirmDialog(2);
  if (answer == -1 && !engine->m_bQuit)
    answer = MessageBoxA(hWnd, "タイトルに戻ります。よろしいですか？", "確認", MB_OKCANCEL) == IDOK ? 1 : 0;
  if (answer != 1) return;

  engine->m_HMode.m_nCurrentPage = -1;
  engine->m_bToTitle = 1;
  engine->m_bSystemSpritesPending = 0;
  StopStoryForTitle();
  ResetSpriteLayerSettings();

  engine->m_nRasterPhase = 0;
  engine->m_bReadColor = 1;
  engine->m_nRbtnValue = -1;
  engine->m_Weather.SwitchOff();
  engine->m_Overlay.SwitchOff();
  SetMonoFilter(0);

  EnterTitleScript();
}

// ---- the steps the return to the title shares with the script's "backtitle" ----------
void StopStoryForTitle() {
  g_nMessageMode = MM_NORMAL;

  // A stopped music or environment sound is forgotten with its fade, so that
  // a fade still running cannot end the title's own sound later, and the
  // title's "bgmon" of the same music starts it again.
  if (g_nBgmKeep == 0 && g_szBgmName[0]) {
    g_nBgmMode = 0;
    g_szBgmName[0] = 0;
    g_abFadeActive[SOUND_BGM] = 0;
    SoundStopChannel(SOUND_BGM);
  }
  g_abFadeActive[SOUND_ENV] = 0;
  SoundStopChannel(SOUND_ENV);
  SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
  if (voice.m_szName[0]) voice.m_bEndPosted = 1;
  SoundStopChannel(SOUND_VOICE);
  g_nEnvMode = 0;
  g_szEnvName[0] = 0;
  if (g_nSeMode == 3 && g_SoundSystem.m_aChannel[SOUND_SE].m_szName[0] && g_nWaitState != PND_HELD)
    g_nWaitState = g_nWaitState == PND_LOG ? PND_LOG : PND_NONE;
  SoundStopChannel(SOUND_SE);

  g_nWaitState = PND_AVI;
  StopAvi();
  ClearBacklog();
  ResetCurrentWindowCursor();
  if (g_pszPageText) g_pszPageText[0] = 0;
}

void EnterTitleScript() {
  // A macro that ran the return must not go on over the title's lines.
  EndMacroFrames();
  LoadScript("TITLE", "START");
  SetScriptPosition("TITLE", "START", "");
  SaveReadFlags();
  CutControlStackToTop();
  SetWindowTextA(g_hWnd, g_szWindowTitle);
  g_pfnFrameProc = ResetSceneCallback;
}

void OnPaint(HWND hWnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hWnd, &ps);
  BlitToWindow(0, 0, 800, 600, 0, 0, dc);
  PaintLetterbox(dc);
  EndPaint(hWnd, &ps);
  PresentFrame(nullptr, nullptr);
}
