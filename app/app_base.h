// app/ is the top of the program, above every subsystem: WinMain and the
// application object (start-up, teardown, the single-instance guard), the
// main loop and the engine object that owns the subsystems' state
// (kiv_base.h), the main window and its message hooks, the display modes,
// the input (the key manager and its dispatch), the engine's set-up and
// shutdown, the installation checks and the menu commands. It may include
// every engine folder, base/ and platform/. The subsystems reach into it only
// for the application object, the engine object, the display and the key
// manager (and the child windows, for the save screen's name box).
//
// The application object: entry point, ordered start-up and teardown, the
// single-instance guard and the message pump step. It is the ground state
// (base/base.h) while it lives: the heap, the clock choice, the MMX switch
// and the owner of the warning boxes.
#pragma once

#include "app/window.h"
#include "base/base.h"
#include "platform/win.h"

class CDirectDraw;
class CDirect3D;
class CKeyManager;
class CKivBase;
struct CCharaCheck;
class CDrawRect;

class CAppBase : public IWinHook, public CAppGround {
 public:
  CAppBase();
  ~CAppBase() override;
  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The main window, while there is one.
  HWND GetWarningOwner() override;

  int AcquireSingleInstance();
  int PumpMessage();

  void OnDestroy(HWND hWnd);
  void OnActivate(HWND hWnd, WPARAM wParam);
  void OnActivateApp(HWND hWnd, WPARAM wParam);
  LRESULT OnSysCommand(HWND hWnd, WPARAM wParam);
  void OnAltKeyUp(HWND hWnd);

  HINSTANCE m_hInstance;
  CWindow* m_pWindow;
  HANDLE m_hMutex;
  TIMECAPS m_TimeCaps;
  int m_nState;  // 0 not started, 1 active, 2 inactive, 3 quit confirmed, 4 window destroyed
  CDirectDraw* m_pDirectDraw;
  CKeyManager* m_pKeyManager;
  CDirect3D* m_pPresenter;
  CKivBase* m_pEngine;
  CCharaCheck* m_pCharaCheck;
  CDrawRect* m_pDrawRect;
  int m_bAboutOpen;
  int m_bAppActive;
  int m_bMinimizedByDeactivation;
  int m_nModeToRestore;
  DWORD m_dwLastPump;
  // The first WM_ERASEBKGND erases; later ones do not.
  int m_bErasedOnce;
  // timeBeginPeriod was called (and timeEndPeriod is owed).
  int m_bTimerPeriodSet;
};

extern CAppBase g_app;

int AppInit(HINSTANCE hInstance);
void AppTerm();
int ProbeCpuFeatures();

// At most one message taken from the thread's queue, translated and
// dispatched; true when there was one.
bool PumpOneMessage();
// The pacing of a message loop's step: the sleep of 1 ms (0 after more than
// 33 ms since *lastPump, 30 ms while no window of the program is active), or
// with idleMs above 0 (the loop has nothing to do before then but answer
// input) a wait for input or a message of at most that long instead;
// *lastPump takes the clock after it. Returns the milliseconds waited so.
DWORD PaceStep(DWORD* lastPump, DWORD idleMs = 0);
// One step of a message loop: PumpOneMessage, then PaceStep with what
// idleMs gives when no message was there (the loops that wait for input
// give the time they may), else with 0.
DWORD PumpStep(DWORD* lastPump, DWORD (*idleMs)() = nullptr);
