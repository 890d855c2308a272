#include "screens/movie_mode.h"

#include <cstring>

#include "app/key_manager.h"
#include "base/hooks.h"
#include "gfx/blit.h"
#include "gfx/direct_draw.h"
#include "sound/sound.h"

CMovieMode::~CMovieMode() {
  // The parked render thread must run to see its stop event; the player's
  // own destructor then stops it.
  m_DirectShow.m_bThreadRunning = 1;
  while (m_DirectShow.m_bBusy == 1) Sleep(1);
  if (m_DirectShow.m_hThread) ResumeThread(m_DirectShow.m_hThread);
  m_DirectShow.Stop();
}

int CMovieMode::PrepareDirectShow(HWND hWnd) {
  m_hMainWnd = hWnd;
  m_DirectShow.Init(hWnd);
  Sleep(500);
  ParkRenderThread();
  Sleep(100);
  return 1;
}

int CMovieMode::Execute(HWND hWnd, CWinHookList* hookList, const SurfaceDesc& base, const SurfaceDesc& display,
                        CKeyManager* keyManager, const char* path, int x, int y) {
  if (m_bCloseRequested) return -1;
  m_hMainWnd = hWnd;
  Attach(hWnd, hookList, display, keyManager);
  InitImageHeader(&m_DisplayView, display.nWidth, 32, display.nHeight < 0 ? -display.nHeight : display.nHeight,
                  display.pBits);
  InitImageHeader(&m_BackView, base.nWidth, 32, base.nHeight < 0 ? -base.nHeight : base.nHeight, base.pBits);
  if (m_DisplayView.m_pPixels && m_BackView.m_pPixels) CopyImageRect(&m_DisplayView, &m_BackView, 0, 0, 800, 600, 0, 0);
  if (!CreateOwnBuffer(&m_Back, 800, 600, "Back Surface の作成に失敗しました。")) return -1;

  const int inPass = SaveInPass();
  size_t n = path ? strnlen(path, 260) : 0;
  memcpy(m_szPath, path ? path : "", n);
  m_szPath[n] = 0;
  m_nX = x;
  m_nY = y;
  Run();
  if (m_DirectShow.IsRunning()) StopMovie();

  CancelChannel(SOUND_VOICE);
  m_Back.Destroy();
  if (m_DisplayView.m_pPixels && m_BackView.m_pPixels) CopyImageRect(&m_BackView, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  PresentWhole();
  RestoreInPass(inPass);
  return m_nResult;
}

void CMovieMode::Load() {
  m_bRunning = 1;
  m_nResult = 0;
  // A movie that cannot be played ends the screen at once (the player has
  // shown its message).
  if (!StartMovie()) m_bRunning = 0;
}

int CMovieMode::StartMovie() {
  m_DirectShow.SetPos(m_nX, m_nY);
  if (m_DirectShow.Open(m_szPath) == -1) return 0;
  m_DirectShow.Play();
  m_DirectShow.SetThreadRunning(1);
  // The player draws: the loop must not push its own picture over it.
  m_bPresentScaled = 0;
  return 1;
}

void CMovieMode::StopMovie() {
  m_DirectShow.Close(0);
  ParkRenderThread();
  m_bPresentScaled = 1;
}

void CMovieMode::Frame() {
  POINT pt{0, 0};
  if (m_DirectShow.IsPaused() && m_DirectShow.GetLoop() == 0) {
    // The movie has played out.
    StopMovie();
    m_bRunning = 0;
  } else if (m_pKeyManager && m_pKeyManager->Check(KEY_CANCEL, &pt)) {
    // The movie stops at the press; its release still belongs to this
    // screen, or the screen the script opens next would take it as its own
    // cancel.
    StopMovie();
    WaitKeyRelease(KEY_CANCEL);
    m_bRunning = 0;
  }
  Sleep(1);
}

void CMovieMode::Present(int x, int y, int w, int h, int, int, HDC hDC) {
  // Without an open movie (also after one failed to open) nothing covers
  // any part of the window.
  if (m_DirectShow.IsPaused() || !m_DirectShow.m_bOpen) {
    IProgMode::Present(x, y, w, h, x, y, hDC);
    return;
  }
  if (m_DirectShow.IsLarge()) return;
  RECT r{};
  m_DirectShow.GetRect(&r);
  const int l = r.left, t = r.top, right = r.right, b = r.bottom;
  if (t > 0) IProgMode::Present(0, 0, 800, t, 0, 0, hDC);
  if (600 - b > 0) IProgMode::Present(0, b, 800, 600 - b, 0, b, hDC);
  if (l > 0 && b - t > 0) IProgMode::Present(0, t, l, b - t, 0, t, hDC);
  if (800 - right > 0 && b - t > 0) IProgMode::Present(right, t, 800 - right, b - t, right, t, hDC);
}

void CMovieMode::CopyMovieFrame(CBuffer* dst) {
  if (!dst || !dst->m_pPixels) return;
  // Around the movie the window shows the display's picture.
  if (m_DisplayView.m_pPixels) CopyImageRect(&m_DisplayView, dst, 0, 0, 800, 600, 0, 0);
  CDirectDraw* dd = m_DirectShow.m_pDirectDraw;
  if (dd) dd->CopyMovieFrame(nullptr, (BYTE*)dst->m_pPixels, dst->Width(), m_nX, m_nY, dst->Height());
}
