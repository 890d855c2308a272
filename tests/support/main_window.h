// The program's main window for the engine tests: menu 101 in g_hMenu, an
// 800x600 window of the program's style under the test's own class name,
// centred as the program centres it, and the application object pointed at
// it with a dirty-rectangle accumulator and a key manager (not initialised).
#pragma once

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/window.h"
#include "base/globals.h"
#include "gfx/direct3d.h"
#include "gfx/direct_draw.h"

namespace kiv_test {

// The window, or null when it cannot be created. The platform layer runs.
inline CWindow* OpenMainWindow(const char* className) {
  g_hMenu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  CWindow* window = new CWindow();
  CCreateParams p{};
  p.hInstance = GetModuleHandleA(nullptr);
  p.hMenu = g_hMenu;
  p.nWidth = 800;
  p.nHeight = 600;
  p.dwStyle = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  p.pszTitle = "TidewalkLumora";
  p.pszClassName = className;
  if (window->Create(&p) != 0) {
    delete window;
    return nullptr;
  }
  CenterMainWindow(&p);
  g_app.m_pWindow = window;
  g_app.m_pDrawRect = new CDrawRect();
  g_app.m_pKeyManager = new CKeyManager();
  return window;
}

// Takes down what the application object points at (the key manager, the
// display objects, the accumulator), then the window and the menu.
inline void CloseMainWindow(CWindow* window) {
  if (g_app.m_pKeyManager) g_app.m_pKeyManager->Release();
  delete g_app.m_pKeyManager;
  delete g_app.m_pDirectDraw;
  delete g_app.m_pDrawRect;
  delete g_app.m_pPresenter;
  g_app.m_pKeyManager = nullptr;
  g_app.m_pDirectDraw = nullptr;
  g_app.m_pDrawRect = nullptr;
  g_app.m_pPresenter = nullptr;
  g_app.m_pWindow = nullptr;
  DestroyWindow(window->m_hWnd);
  delete window;
  DestroyMenu(g_hMenu);
  g_hMenu = nullptr;
}

}  // namespace kiv_test
