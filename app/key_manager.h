// The key manager: keyboard and mouse polled by key masks, the cursor in
// client coordinates and the last wheel value.
#pragma once

#include "app/window.h"
#include "platform/win.h"

enum KeyMask {
  KEY_DECIDE = 1,
  KEY_CANCEL = 2,
  KEY_UP = 4,
  KEY_DOWN = 8,
  KEY_LEFT = 16,
  KEY_RIGHT = 32,
  KEY_SHIFT = 64,
  KEY_CTRL = 128,
  KEY_PAGEUP = 256,
  KEY_PAGEDOWN = 512,
  KEY_HOME = 1024,
  KEY_END = 2048,
  KEY_WHEEL = 4096,
  KEY_Z = 0x10000,
  KEY_X = 0x20000,
  KEY_C = 0x40000,
  KEY_V = 0x80000,
};

class CKeyManager : public IWinHook {
 public:
  CKeyManager();
  ~CKeyManager() override;
  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  int Init(HWND hWnd);
  void Release();
  int Check(int mask, POINT* pt);
  // Reads the cursor into m_ptCursor (GetCursorPos, ScreenToClient).
  void ReadCursor();
  void SetClientSize(int width, int height) {
    m_nClientWidth = width;
    m_nClientHeight = height;
  }

  HWND m_hWnd;
  HINSTANCE m_hInstance;
  int m_bCursorGlide;
  POINT m_ptCursor;
  int m_bDecideHeld;
  int m_bCancelHeld;
  int m_nClientWidth;
  int m_nClientHeight;
  WPARAM m_nWheel;
};
