#include "app/display.h"

#include <algorithm>

#include "app/app_base.h"
#include "app/key_manager.h"

int g_nDisplayMode = 0;

void CDrawRect::Reset() {
  m_rcSrc = RECT{0, 0, 0, 0};
  m_rcDst = RECT{0, 0, 0, 0};
  m_bNotEmpty = 0;
}

void CDrawRect::AddRect(int dstX, int dstY, int srcX, int srcY, int width, int height) {
  RECT src{srcX, srcY, srcX + width, srcY + height};
  RECT dst{dstX, dstY, dstX + width, dstY + height};
  if (!m_bNotEmpty) {
    m_rcSrc = src;
    m_rcDst = dst;
    m_bNotEmpty = 1;
    return;
  }
  auto unite = [](RECT& a, const RECT& b) {
    a.left = std::min(a.left, b.left);
    a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right);
    a.bottom = std::max(a.bottom, b.bottom);
  };
  unite(m_rcSrc, src);
  unite(m_rcDst, dst);
}

void CDrawRect::TakeRects(RECT* src, RECT* dst) {
  *src = m_rcSrc;
  *dst = m_rcDst;
  Reset();
}

void CenterMainWindow(const CCreateParams* params) {
  RECT r{params->x, params->y, params->x + params->nWidth, params->y + params->nHeight};
  AdjustWindowRect(&r, params->dwStyle, TRUE);
  int width = r.right - r.left, height = r.bottom - r.top;
  int x = std::max(GetSystemMetrics(SM_CXSCREEN) - width, 1) / 2;
  int y = std::max(GetSystemMetrics(SM_CYSCREEN) - height, 1) / 2;
  SetWindowPos(g_hWnd, HWND_NOTOPMOST, x, y, width, height, 0);
  if (g_app.m_pKeyManager) g_app.m_pKeyManager->SetClientSize(800, 600);
}

// The present path arrives with the screens; until then nothing is drawn
// from the screens onto the window.
void BlitToWindow(int, int, int, int, int, int, HDC) {}
void PresentFrame(const RECT*, const void*) {}

void PaintLetterbox(HDC) {}

// The full-screen modes arrive with the display switching; until then the
// program stays in window mode.
void SetScreenMode(int mode, HWND) { g_nDisplayMode = mode == 0 ? 0 : g_nDisplayMode; }
