// The key manager: keyboard and mouse polled through DirectInput by key
// masks, the cursor in client coordinates, the last wheel value, and the
// thread that glides the pointer to a target.
#pragma once

#include "base/hooks.h"
#include "base/thread.h"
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

// The pointer glide: every 33 ms, under m_Lock, the current point covers
// 46.6 % of the way to the target and the system cursor follows.
// GlideCursorTo writes the target, the current point and m_bGliding under
// the same lock, then calls Glide. Between glides the thread sleeps until
// Glide wakes it.
class CMouse : public CThread {
 public:
  CMouse();
  ~CMouse() override;  // stops the thread
  int Start() override;
  void Stop() override;
  int Run() override;
  // One step of the glide (takes m_Lock).
  void Step();
  // A glide was set up: the thread takes its steps from a period on.
  void Glide();
  // The window's client origin on the screen. The main thread keeps it here
  // so that the glide thread never reads the window list, which only the
  // main thread may touch.
  void SetClientOrigin(POINT origin);

  HWND m_hWnd;
  int m_bGliding;
  int m_nTargetX;
  int m_nTargetY;
  int m_nCurX;  // client coordinates
  int m_nCurY;
  POINT m_ptOrigin;
  HANDLE m_hGlideEvent;  // auto-reset; set by Glide
};

class CKeyManager : public IWinHook {
 public:
  CKeyManager();
  ~CKeyManager() override;
  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  int Init(HWND hWnd);
  // Releases the devices and this manager's use of the DirectInput object;
  // safe after a failed Init and when called again.
  void Release();
  // 1 while the input of the mask is held; pt (may be null) gets the cursor.
  int Check(int mask, POINT* pt);
  int IsKeyDown(int code);
  int IsMouseButtonDown(int button);  // 0 left, 1 right; only inside the client area
  // Reads the cursor into m_ptCursor (GetCursorPos, ScreenToClient).
  void ReadCursor();
  void SetClientSize(int width, int height) {
    m_nClientWidth = width;
    m_nClientHeight = height;
  }

  HWND m_hWnd;
  HINSTANCE m_hInstance;
  LPDIRECTINPUTDEVICE7A m_pKeyboard;
  LPDIRECTINPUTDEVICE7A m_pMouse;
  CMouse m_Mouse;
  int m_bCursorGlide;
  POINT m_ptCursor;
  int m_bDecideHeld;
  int m_bCancelHeld;
  int m_nClientWidth;
  int m_nClientHeight;
  WPARAM m_nWheel;  // raw wParam of the last WM_MOUSEWHEEL, 0 once the frame pass took it
  int m_bUsesDirectInput;  // this manager is counted in g_nDirectInputUsers

  CKeyManager(const CKeyManager&) = delete;
  CKeyManager& operator=(const CKeyManager&) = delete;
};

// The process-wide DirectInput object and the key managers that use it.
extern LPDIRECTINPUT7A g_pDirectInput;
extern int g_nDirectInputUsers;

// SetDataFormat, then the non-exclusive background level; 1 when both succeed.
int SetupInputDevice(LPCDIDATAFORMAT format, LPDIRECTINPUTDEVICE7A device, HWND hWnd);
