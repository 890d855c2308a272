// Child windows of the main window: a wrapper that subclasses a child and
// routes its messages to a virtual procedure, the single-line edit box in
// which the player types a save comment, and the input-method companion of
// that box.
#pragma once

#include "app/window.h"
#include "platform/win.h"

class CChildWnd {
 public:
  CChildWnd();
  // Destroys the window.
  virtual ~CChildWnd();
  virtual void Destroy();
  // Copies the record, keeps the parent and the style and creates the
  // window from the record; 2 when it cannot be created, else 0 (the child
  // then runs through ChildWndProc).
  virtual int Create(HWND parent, const CCreateParams* params);
  virtual LONG SetStyle(DWORD style);
  virtual LONG SetExStyle(DWORD exStyle);
  virtual BOOL IsVisible();
  virtual LONG_PTR SetLong(int index, LONG_PTR value);
  virtual BOOL SetPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
  // ShowWindow, then enabled exactly while shown.
  virtual void Show(int command);
  virtual BOOL SetForeground();
  virtual BOOL Update();
  virtual HWND SetFocus();
  virtual HWND GetFocus();
  virtual int HasFocus();
  virtual BOOL GetClientRect(RECT* rect);
  virtual BOOL GetWindowRect(RECT* rect);
  virtual BOOL ClientToScreen(POINT* pt);
  virtual BOOL ScreenToClient(POINT* pt);
  virtual BOOL Enable(BOOL enable);
  virtual BOOL Move(int x, int y, int width, int height, BOOL repaint);
  // Position and size of the creation record (not the current ones).
  virtual POINT* GetPos(POINT* out);
  virtual SIZE* GetSize(SIZE* out);
  // The child's own procedure (the one it had before subclassing).
  virtual LRESULT WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

  WNDPROC m_pfnPrevProc;
  HWND m_hWnd;
  HWND m_hParent;
  CCreateParams m_Params;
  DWORD m_dwStyle;

  CChildWnd(const CChildWnd&) = delete;
  CChildWnd& operator=(const CChildWnd&) = delete;
};

// The subclass procedure of every CChildWnd: the object kept in the
// window's user data, else the default handling.
LRESULT ChildWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The input method of an edit box: switched on for the box, and whether a
// composition is running.
class CIMEObj : public IWinHook {
 public:
  CIMEObj();
  ~CIMEObj() override;
  // Always 0.
  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Opens the input method for the box and sets its composition font; 1.
  int Init(HWND edit);

  HWND m_hWnd;
  int m_bOpen;
  int m_bComposing;
};

class CChildEditWnd : public CChildWnd {
 public:
  CChildEditWnd();
  // Also deletes the font.
  ~CChildEditWnd() override;
  // Deletes the IME object, destroys the window.
  void Destroy() override;
  // Hiding first empties the text; showing gives the box the focus.
  void Show(int command) override;
  LRESULT WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // A hidden, empty, disabled box in the parent; 1 when the box and its
  // input method are ready, 0 otherwise.
  virtual int CreateEdit(HWND parent, int x, int y, int width, int height, int controlId);

  HFONT m_hFont;
  CIMEObj* m_pIME;
};

// The composing flag of the box's input method; 0 when it has none.
int IsEditImeComposing(CChildEditWnd* box);
