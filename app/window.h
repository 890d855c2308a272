// The main window: the window object and its window procedure, which hands
// every message to the window's hook list.
#pragma once

#include "base/hooks.h"
#include "platform/win.h"

// The window creation record (also used for child windows).
struct CCreateParams {
  DWORD reserved;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hParent;
  int nHeight;
  int nWidth;
  int y;
  int x;
  DWORD dwStyle;
  LPCSTR pszTitle;
  LPCSTR pszClassName;
  DWORD dwExStyle;
};

class CWindow {
 public:
  CWindow();
  virtual ~CWindow();
  // 0 created; 1 the class could not be registered; 2 the window could not be created.
  virtual int Create(const CCreateParams* params);
  virtual LONG SetStyle(DWORD style);
  virtual LONG SetExStyle(DWORD exStyle);
  virtual BOOL IsVisible();
  virtual LONG_PTR SetLong(int index, LONG_PTR value);
  virtual BOOL SetPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
  virtual BOOL SetMenu(HMENU menu);
  virtual BOOL Show(int cmdShow);
  virtual BOOL SetForeground();
  virtual BOOL Update();
  virtual HWND SetFocus();
  virtual HWND GetFocus();
  virtual BOOL GetClientRect(RECT* rect);
  virtual BOOL GetWindowRect(RECT* rect);
  virtual BOOL ClientToScreen(POINT* pt);
  virtual BOOL ScreenToClient(POINT* pt);
  virtual int GetOffsetX();
  virtual int GetOffsetY();
  virtual void SetOffsetX(int x);
  virtual void SetOffsetY(int y);
  virtual void CenterOffsets(int clientWidth, int clientHeight);
  // 1 when the class was registered.
  virtual int RegisterClass(const CCreateParams* params);

  HWND m_hWnd;
  CCreateParams m_Params;
  DWORD m_dwStyle;
  int m_nOffsetX;  // where the 800x600 picture starts in the client area (display mode 2)
  int m_nOffsetY;
  CWinHookList m_HookList;
};

LRESULT MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
