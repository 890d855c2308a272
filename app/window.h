// The main window: message hooks, the hook list, the window object and its
// window procedure.
#pragma once

#include "app/thread.h"
#include "platform/win.h"

// Every object that sees window messages. A nonzero result ends the dispatch
// and becomes the window procedure's result.
class IWinHook {
 public:
  virtual ~IWinHook() = default;
  virtual LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

class IWinHookList {
 public:
  virtual void Add(IWinHook* hook) = 0;
  virtual void Remove(IWinHook* hook) = 0;
  virtual void Clear() = 0;
  virtual LRESULT Dispatch(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~IWinHookList() = default;
};

// Ordered hook list (insertion order), locked by every operation. Hooks may
// be added and removed while a dispatch runs on the same thread (a screen
// adds itself and runs a nested loop inside a dispatch): removed nodes are
// only marked and are unlinked once no dispatch runs, so a dispatch always
// goes on with the node after the current one.
class CWinHookList : public IWinHookList {
 public:
  CWinHookList();
  ~CWinHookList();
  void Add(IWinHook* hook) override;
  void Remove(IWinHook* hook) override;
  void Clear() override;
  LRESULT Dispatch(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Live hooks in dispatch order (for checks).
  int Count();

 private:
  struct Node {
    IWinHook* hook;
    bool removed;
    Node* prev;
    Node* next;
  };
  void PurgeRemoved();

  Node* m_pHead;
  Node* m_pTail;
  int m_nDispatchDepth;
  CCriticalSection m_Lock;
};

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

extern HWND g_hWnd;      // the main window
extern HMENU g_hMenu;    // menu 101
extern int g_bMenuShown; // 1 while the menu bar is attached in a full-screen mode
