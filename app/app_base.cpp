/*
 * Starts the program as a single copy, builds the window and the subsystems one after another,
 * runs the engine and takes everything down again. AppInit fills the one application object,
 * g_app, step by step and returns 0 at the first failure; WinMain calls AppTerm in either case, so
 * the teardown tests each pointer. While the engine runs, PumpMessage moves the message queue, and
 * the window's hook list brings messages back to OnMessage. The handlers there keep m_nState, and
 * state 4, set when the window is destroyed, makes PumpMessage return 0 so that the loops on it
 * end.
 */
#include "app/app_base.h"

#include <new>

#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/direct3d.h"
#include "gfx/direct_draw.h"
#include "sound/chara_check.h"

CAppBase g_app;

CAppBase::CAppBase()
    : m_hInstance(nullptr),
      m_pWindow(nullptr),
      m_hMutex(nullptr),
      m_TimeCaps{0, 0},
      m_nState(0),
      m_pDirectDraw(nullptr),
      m_pKeyManager(nullptr),
      m_pPresenter(nullptr),
      m_pEngine(nullptr),
      m_pCharaCheck(nullptr),
      m_pDrawRect(nullptr),
      m_bAboutOpen(0),
      m_bAppActive(0),
      m_bMinimizedByDeactivation(0),
      m_nModeToRestore(0),
      m_dwLastPump(0),
      m_bErasedOnce(0),
      m_bTimerPeriodSet(0) {
  SetGround(this);
}

CAppBase::~CAppBase() {
  SetGround(nullptr);
  // AppTerm releases the mutex and clears the handle, so this acts when the object dies without
  // AppTerm having run.
  if (m_hMutex) {
    ReleaseMutex(m_hMutex);
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
}

HWND CAppBase::GetWarningOwner() { return m_pWindow ? m_pWindow->m_hWnd : nullptr; }

// Gives 1 without the CPUID instruction, 2 without MMX, 3 with MMX and 4 with MMX and CMOV, from
// bits 23 and 15 of EDX for CPUID leaf 1. The results are all above 0, so a cached 0 means that
// the probe has not run yet.
int ProbeCpuFeatures() {
  static int cached = 0;
  if (cached) return cached;
  Sleep(10);
  if (!CpuCanToggleIdFlag()) return cached = 1;
  int info[4];
  __cpuid(info, 1);
  DWORD edx = (DWORD)info[3];
  if (!(edx & (1u << 23))) return cached = 2;
  return cached = (edx & (1u << 15)) ? 4 : 3;
}

// Returns 1 with the named mutex owned and kept in m_hMutex until teardown, else 0. When another
// copy holds the name, the 0 comes without a message to the player.
int CAppBase::AcquireSingleInstance() {
  HANDLE existing = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "_K_I_V_9_1_M_");
  if (existing) {
    CloseHandle(existing);
    return 0;
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "_K_I_V_9_1_M_");
  if (!mutex) {
    // Not another copy: the lock itself cannot be made (the platform has
    // said why), and the player is told that the game cannot start.
    ShowWarning("ミューテックスの作成に失敗しました。");
    return 0;
  }
  // Another copy may have made the mutex after the open above failed; CreateMutexA then returns a
  // handle to that same mutex, and the wait of 0 ms tells who owns it. WAIT_ABANDONED also passes
  // ownership: the former owner ended without releasing it.
  DWORD r = WaitForSingleObject(mutex, 0);
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
    m_hMutex = mutex;
    return 1;
  }
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}

// WM_QUIT is taken like any other message and counts as one; the end of the program is read from
// m_nState, not from here.
bool PumpOneMessage() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

DWORD PaceStep(DWORD* lastPump, DWORD idleMs) {
  DWORD now = GetProgramTime(), waited = 0;
  if (!GetActiveWindow()) {
    Sleep(30);
  } else if (idleMs) {
    // No handles are given, so new input or a message ends the wait early, and otherwise it lasts
    // idleMs.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, idleMs, QS_ALLINPUT);
    waited = GetProgramTime() - now;
  } else {
    // With *lastPump at 1000, a clock of 1020 gives 20 and a sleep of 1 ms, while 1040 gives 40
    // and merely yields the time slice. The unsigned difference stays right when the clock wraps.
    Sleep(now - *lastPump <= 33 ? 1 : 0);
  }
  *lastPump = GetProgramTime();
  return waited;
}

DWORD PumpStep(DWORD* lastPump, DWORD (*idleMs)()) {
  const bool dispatched = PumpOneMessage();
  // The idle wait is asked for only after an empty queue. MsgWaitForMultipleObjects wakes for
  // input that is new since the last look at the queue, so waiting with messages still queued
  // would delay them.
  return PaceStep(lastPump, !dispatched && idleMs ? idleMs() : 0);
}

int CAppBase::PumpMessage() {
  PumpStep(&m_dwLastPump);
  return m_nState == 4 ? 0 : 1;
}

// ---- start-up and teardown ----------------------------------------------------------
int AppInit(HINSTANCE hInstance) {
  CAppBase& app = g_app;
  // Comes before anything else is made, so a second copy leaves without opening a window or
  // touching the display.
  if (!app.AcquireSingleInstance()) return 0;
  app.m_hInstance = hInstance;

  timeGetDevCaps(&app.m_TimeCaps, sizeof(TIMECAPS));
  // A timer that reaches 1 ms gets that period begun and the flag 0; one whose finest period is 10
  // ms or more gets the flag 1 and no period.
  app.m_bUseTickCount = app.m_TimeCaps.wPeriodMin > 9 ? 1 : 0;
  if (app.m_TimeCaps.wPeriodMin < 10 && timeBeginPeriod(app.m_TimeCaps.wPeriodMin) == TIMERR_NOERROR)
    app.m_bTimerPeriodSet = 1;

  int cpu = ProbeCpuFeatures();
  app.m_bMmx = (cpu == 3 || cpu == 4) ? 1 : 0;
  // The heap can grow, and a failed allocation from it raises an exception instead of returning
  // null.
  app.m_hHeap = HeapCreate(HEAP_GENERATE_EXCEPTIONS, 0, 0);
  CoInitialize(nullptr);

  app.m_pWindow = new (std::nothrow) CWindow();
  if (!app.m_pWindow) {
    ShowWarning("Window Class の作成に失敗しました");
    return 0;
  }
  // Added before Create, so the application object is already in the hook list when the window
  // comes into being.
  app.m_pWindow->m_HookList.Add(&app);

  CCreateParams params{};
  params.hInstance = hInstance;
  params.hMenu = LoadMenuA(hInstance, MAKEINTRESOURCEA(101));
  params.hParent = nullptr;
  params.nHeight = 600;
  params.nWidth = 800;
  params.y = 0;
  params.x = 0;
  params.dwStyle = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  params.pszTitle = "TidewalkLumora";
  params.pszClassName = "KIV";
  params.dwExStyle = 0;
  if (app.m_pWindow->Create(&params) != 0) {
    ShowWarning("ウィンドウの作成に失敗しました。");
    return 0;
  }
  CenterMainWindow(&params);

  app.m_pDirectDraw = new (std::nothrow) CDirectDraw();
  if (!app.m_pDirectDraw) {
    ShowWarning("DirectDrawクラスの作成に失敗しました。");
    return 0;
  }
  if (!app.m_pDirectDraw->Init(app.m_pWindow->m_hWnd)) {
    ShowWarning("DirectDrawクラスの初期化に失敗しました。");
    return 0;
  }
  app.m_pDirectDraw->m_b32BitSurface = 1;

  app.m_pKeyManager = new (std::nothrow) CKeyManager();
  if (!app.m_pKeyManager) {
    ShowWarning("キーマネージャークラスの作成に失敗しました。");
    return 0;
  }
  if (!app.m_pKeyManager->Init(app.m_pWindow->m_hWnd)) {
    ShowWarning("キーマネージャークラスの初期化に失敗しました。");
    return 0;
  }
  app.m_pKeyManager->SetClientSize(800, 600);

  app.m_pCharaCheck = new (std::nothrow) CCharaCheck{nullptr, 0, 5, 16, 21, 0};
  if (!app.m_pCharaCheck) {
    ShowWarning("キャラ識別チェッククラスの作成に失敗しました。");
    return 0;
  }
  app.m_pDrawRect = new (std::nothrow) CDrawRect();
  if (!app.m_pDrawRect) {
    ShowWarning("DrawRectクラスの作成に失敗しました。");
    return 0;
  }
  app.m_pEngine = new (std::nothrow) CKivBase();
  if (!app.m_pEngine) {
    ShowWarning("KIVクラスの作成に失敗しました。");
    return 0;
  }
  if (!app.m_pEngine->Init(app.m_pKeyManager, app.m_pWindow, hInstance)) return 0;

  // The engine and the key manager join the hooks after their own set-up has succeeded; messages
  // pumped before this point do not reach them through the list.
  app.m_pWindow->m_HookList.Add(app.m_pEngine);
  app.m_pWindow->m_HookList.Add(app.m_pKeyManager);
  // The session ended while a box of the set-up waited (a request to end,
  // the display gone) and the window is destroyed: the engine ends at its
  // first step, and its shutdown writes its files.
  if (app.m_nState == 4) {
    app.m_pEngine->m_bQuit = 1;
    // Still 1, so WinMain calls Run, where the engine finds m_bQuit set.
    return 1;
  }

  HWND hWnd = app.m_pWindow->m_hWnd;
  app.m_pWindow->Show(SW_SHOW);
  app.m_pWindow->SetForeground();
  app.m_pWindow->SetFocus();
  WINNLSEnableIME(hWnd, FALSE);
  // Set last: the activation messages caused by showing the window arrive while the state is 0,
  // and OnActivate and OnActivateApp ignore them then.
  app.m_nState = 1;
  return 1;
}

void AppTerm() {
  CAppBase& app = g_app;
  // The window goes before the engine and the key manager, which are in its hook list, so a
  // message delivered during its deletion still finds them alive.
  if (app.m_pWindow) {
    delete app.m_pWindow;
    app.m_pWindow = nullptr;
  }
  if (app.m_pPresenter) {
    app.m_pPresenter->Release();
    delete app.m_pPresenter;
    app.m_pPresenter = nullptr;
  }
  if (app.m_pDirectDraw) {
    app.m_pDirectDraw->Release();
    app.m_pDirectDraw->Destroy();
    delete app.m_pDirectDraw;
    app.m_pDirectDraw = nullptr;
  }
  if (app.m_pKeyManager) {
    app.m_pKeyManager->Release();
    delete app.m_pKeyManager;
    app.m_pKeyManager = nullptr;
  }
  if (app.m_hMutex) {
    ReleaseMutex(app.m_hMutex);
    CloseHandle(app.m_hMutex);
    app.m_hMutex = nullptr;
  }
  if (app.m_pEngine) {
    // The mutex is free by now, so the started copy can take it.
    if (app.m_pEngine->m_bRelaunch)
      ShellExecuteA(nullptr, "open", app.m_pEngine->m_pathInstalled.GetFull(), nullptr,
                    app.m_pEngine->m_pathInstalled.GetDirectory(), SW_HIDE);
    delete app.m_pEngine;
    app.m_pEngine = nullptr;
  }
  if (app.m_pCharaCheck) {
    // Must precede the delete, since the pointer to the data is read from the struct.
    EngineFree(app.m_pCharaCheck->m_pCogData);
    delete app.m_pCharaCheck;
    app.m_pCharaCheck = nullptr;
  }
  if (app.m_pDrawRect) {
    delete app.m_pDrawRect;
    app.m_pDrawRect = nullptr;
  }
  // Only a period that was begun is ended.
  if (app.m_bTimerPeriodSet) {
    timeEndPeriod(app.m_TimeCaps.wPeriodMin);
    app.m_bTimerPeriodSet = 0;
  }
  // Destroying the heap frees whatever is still allocated in it, so it has to outlive the objects
  // deleted above.
  if (app.m_hHeap) {
    HeapDestroy(app.m_hHeap);
    app.m_hHeap = nullptr;
  }
  CoUninitialize();
}

int WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
  if (AppInit(hInstance) == 1) g_app.m_pEngine->Run();
  AppTerm();
  return 0;
}

// ---- window messages of the application ----------------------------------------------
LRESULT CAppBase::OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_DESTROY:
      OnDestroy(hWnd);
      return 0;
    case WM_ACTIVATE:
      OnActivate(hWnd, wParam);
      return 0;
    case WM_ERASEBKGND:
      if (!m_bErasedOnce) {
        m_bErasedOnce = 1;
        return 0;
      }
      return 1;
    case WM_ACTIVATEAPP:
      OnActivateApp(hWnd, wParam);
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      return wParam == HTSYSMENU ? 1 : 0;
    case WM_SYSKEYUP:
      if (wParam == VK_MENU) OnAltKeyUp(hWnd);
      return 0;
    case WM_SYSCOMMAND:
      return OnSysCommand(hWnd, wParam);
    case WM_DISPLAYCHANGE:
      OnDisplayChange(hWnd);
      return 0;
    // Pumps on while the decide key still reads as pressed. PumpMessage turning 0 ends the wait if
    // the window is destroyed meanwhile.
    case WM_EXITMENULOOP:
      // The click that closed the menu does not reach the scene.
      while (PumpMessage() && m_pKeyManager && m_pKeyManager->Check(KEY_DECIDE, nullptr)) {
      }
      return 0;
    default:
      return 0;
  }
}

void CAppBase::OnDestroy(HWND hWnd) {
  ShowWindow(hWnd, SW_HIDE);
  SetWindowLongA(hWnd, GWL_STYLE, (LONG)WS_POPUP);
  SetWindowPos(hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  PostQuitMessage(0);
  // Final: the activation handlers below do not leave state 4.
  m_nState = 4;
}

void CAppBase::OnActivate(HWND hWnd, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case WA_INACTIVE:
      // States 0, 3 and 4 stay as they are; losing the activation must not undo a confirmed quit
      // or a destroyed window.
      if (m_nState == 1 || m_nState == 2) m_nState = 2;
      break;
    case WA_ACTIVE:
      if (m_nState == 0) break;
      // The high word is nonzero while the window is minimised, so the full-screen mode comes back
      // once the window is activated open.
      if (m_bMinimizedByDeactivation && HIWORD(wParam) == 0) {
        // Cleared before the calls below, which can cause further activation messages; with the
        // flag still set, those would start the restore again.
        m_bMinimizedByDeactivation = 0;
        OpenIcon(hWnd);
        SetScreenMode(m_nModeToRestore, hWnd);
      }
      if (m_nState != 3 && m_nState != 4) m_nState = 1;
      break;
    case WA_CLICKACTIVE:
      if (m_nState == 0) break;
      if (m_nState != 3 && m_nState != 4) m_nState = 1;
      break;
  }
}

void CAppBase::OnActivateApp(HWND hWnd, WPARAM wParam) {
  if (m_nState == 0 || m_nState == 4) return;
  if (wParam) {
    m_bAppActive = 1;
    return;
  }
  m_bAppActive = 0;
  if (g_nDisplayMode != 0 && !m_bAboutOpen && m_nState != 3) {
    // Has to be noted first, because SetScreenMode(0) overwrites g_nDisplayMode.
    m_nModeToRestore = g_nDisplayMode;
    SetScreenMode(0, hWnd);
    // CloseWindow minimises the window; it does not destroy it.
    CloseWindow(hWnd);
    Sleep(100);
    InvalidateRect(nullptr, nullptr, TRUE);
    // Set last, so that activation messages raised by the steps above are not taken for the
    // player's return.
    m_bMinimizedByDeactivation = 1;
  }
}

LRESULT CAppBase::OnSysCommand(HWND hWnd, WPARAM wParam) {
  // Windows uses the low four bits of the command itself: 0xF122 becomes 0xF120, which is
  // SC_RESTORE.
  switch (wParam & 0xFFF0) {
    case SC_RESTORE:
      if (IsIconic(hWnd) && m_bMinimizedByDeactivation && m_nState != 0) {
        // Restoring by command sets the mode here; the cleared flag keeps OnActivate from doing it
        // a second time.
        m_bMinimizedByDeactivation = 0;
        SetScreenMode(m_nModeToRestore, hWnd);
      }
      return 0;
    case SC_SCREENSAVE:
      return 1;
    default:
      return 0;
  }
}

void CAppBase::OnAltKeyUp(HWND hWnd) {
  // Full screen runs without the menu until Alt is released. EnterFullScreen sets g_bMenuShown to
  // 0, so the menu can be called up again after each entry.
  if (g_nDisplayMode != 0 && !g_bMenuShown) {
    SetMenu(hWnd, g_hMenu);
    DrawMenuBar(hWnd);
    g_bMenuShown = 1;
  }
}
