#include "app/key_manager.h"

#include <algorithm>

#include "app/app_base.h"

LPDIRECTINPUT7A g_pDirectInput = nullptr;
int g_nDirectInputUsers = 0;

namespace {

constexpr DWORD kGlidePeriodMs = 33;
constexpr float kGlideShare = 0.466f;
constexpr DWORD kCooperativeLevel = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND | DISCL_NOWINKEY;
const char kCaption[] = "CKeyManagerクラス";

// The keys of each mask, tried in order (0: none), and its mouse button (-1: none).
struct MaskInputs {
  int mask;
  BYTE key1, key2;
  int button;
};
constexpr MaskInputs kMaskInputs[] = {
    {KEY_DECIDE, DIK_RETURN, DIK_NUMPADENTER, 0},
    {KEY_CANCEL, DIK_SPACE, 0, 1},
    {KEY_UP, DIK_UP, DIK_NUMPAD8, -1},
    {KEY_DOWN, DIK_DOWN, DIK_NUMPAD2, -1},
    {KEY_LEFT, DIK_LEFT, DIK_NUMPAD4, -1},
    {KEY_RIGHT, DIK_RIGHT, DIK_NUMPAD6, -1},
    {KEY_SHIFT, DIK_RSHIFT, DIK_LSHIFT, -1},
    {KEY_CTRL, DIK_RCONTROL, DIK_LCONTROL, -1},
    {KEY_PAGEUP, DIK_PRIOR, 0, -1},
    {KEY_PAGEDOWN, DIK_NEXT, 0, -1},
    {KEY_HOME, DIK_HOME, 0, -1},
    {KEY_END, DIK_END, 0, -1},
    {KEY_Z, DIK_Z, 0, -1},
    {KEY_X, DIK_X, 0, -1},
    {KEY_C, DIK_C, 0, -1},
    {KEY_V, DIK_V, 0, -1},
};

// One coordinate's step: 46.6 % of the distance, truncated toward zero; a
// step below one pixel lands on the target.
int GlideCoordinate(int current, int target) {
  float d = (float)(target - current) * kGlideShare;
  if (d >= 1.0f || d <= -1.0f) return current + (int)d;
  return target;
}

void ReleaseDevice(LPDIRECTINPUTDEVICE7A* device) {
  if (!*device) return;
  (*device)->Unacquire();
  (*device)->Release();
  *device = nullptr;
}

}  // namespace

// ---- the pointer glide --------------------------------------------------------------
CMouse::CMouse()
    : m_hWnd(nullptr),
      m_bGliding(0),
      m_nTargetX(0),
      m_nTargetY(0),
      m_nCurX(0),
      m_nCurY(0),
      m_ptOrigin{0, 0},
      m_hGlideEvent(nullptr) {}

CMouse::~CMouse() { Stop(); }

int CMouse::Start() {
  if (!m_hGlideEvent) m_hGlideEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!m_hGlideEvent) return 1;
  return CThread::Start();
}

void CMouse::Stop() {
  CThread::Stop();
  SafeCloseHandle(&m_hGlideEvent);
}

int CMouse::Run() {
  const HANDLE events[2] = {m_hStopEvent, m_hGlideEvent};
  for (;;) {
    m_Lock.Lock();
    DWORD start = GetProgramTime();
    Step();
    DWORD elapsed = GetProgramTime() - start;
    DWORD wait = std::max<DWORD>(kGlidePeriodMs - std::min(elapsed, kGlidePeriodMs), 1);
    const bool gliding = m_bGliding == 1;
    m_Lock.Unlock();
    if (gliding) {
      if (WaitForSingleObject(m_hStopEvent, wait) != WAIT_TIMEOUT) return 0;
      continue;
    }
    // Nothing to move: asleep until a glide begins, whose first step comes
    // a period later.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
    if (WaitForSingleObject(m_hStopEvent, kGlidePeriodMs) != WAIT_TIMEOUT) return 0;
  }
}

void CMouse::Glide() {
  if (m_hGlideEvent) SetEvent(m_hGlideEvent);
}

void CMouse::Step() {
  CScopedLock hold(&m_Lock);
  if (m_bGliding != 1) return;
  m_nCurX = GlideCoordinate(m_nCurX, m_nTargetX);
  m_nCurY = GlideCoordinate(m_nCurY, m_nTargetY);
  if (m_nCurX == m_nTargetX && m_nCurY == m_nTargetY) m_bGliding = 0;
  SetCursorPos(m_nCurX + m_ptOrigin.x, m_nCurY + m_ptOrigin.y);
}

void CMouse::SetClientOrigin(POINT origin) {
  CScopedLock hold(&m_Lock);
  m_ptOrigin = origin;
}

// ---- the key manager ------------------------------------------------------------------
CKeyManager::CKeyManager()
    : m_hWnd(nullptr),
      m_hInstance(nullptr),
      m_pKeyboard(nullptr),
      m_pMouse(nullptr),
      m_bCursorGlide(0),
      m_ptCursor{0, 0},
      m_bDecideHeld(0),
      m_bCancelHeld(0),
      m_nClientWidth(800),
      m_nClientHeight(600),
      m_nWheel(0),
      m_bUsesDirectInput(0) {}

// The glide thread stops in m_Mouse's destructor, after this.
CKeyManager::~CKeyManager() { Release(); }

LRESULT CKeyManager::OnMessage(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_MOUSEWHEEL) m_nWheel = wParam;
  // A wheel step nobody took does not outlive the window.
  if (msg == WM_DESTROY) m_nWheel = 0;
  return 0;
}

int SetupInputDevice(LPCDIDATAFORMAT format, LPDIRECTINPUTDEVICE7A device, HWND hWnd) {
  if (FAILED(device->SetDataFormat(format))) return 0;
  if (FAILED(device->SetCooperativeLevel(hWnd, kCooperativeLevel))) return 0;
  return 1;
}

int CKeyManager::Init(HWND hWnd) {
  m_hWnd = hWnd;
  m_Mouse.m_hWnd = hWnd;
  if (!m_Mouse.m_hStopEvent) m_Mouse.Start();

  m_hInstance = (HINSTANCE)GetWindowLongPtrA(hWnd, GWL_HINSTANCE);
  if (!m_hInstance) return 0;

  // Each manager counts itself once; the object is created by the first
  // that finds none (also again after a creation that failed).
  if (!m_bUsesDirectInput) {
    m_bUsesDirectInput = 1;
    g_nDirectInputUsers++;
  }
  if (!g_pDirectInput &&
      FAILED(DirectInputCreateEx(m_hInstance, DIRECTINPUT_VERSION, IID_IDirectInput7A, (LPVOID*)&g_pDirectInput,
                                 nullptr))) {
    g_pDirectInput = nullptr;
    MessageBoxA(hWnd, "Direct Input Class の作成に失敗しました。", kCaption, MB_OK);
    return 0;
  }

  if (!m_pKeyboard) {
    if (FAILED(g_pDirectInput->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, (LPVOID*)&m_pKeyboard,
                                              nullptr)) ||
        !SetupInputDevice(&c_dfDIKeyboard, m_pKeyboard, hWnd)) {
      ReleaseDevice(&m_pKeyboard);
      MessageBoxA(hWnd, "キーボードデバイスの作成に失敗しました。", kCaption, MB_OK);
      return 0;
    }
    m_pKeyboard->Acquire();
  }

  if (!m_pMouse) {
    if (FAILED(g_pDirectInput->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, (LPVOID*)&m_pMouse, nullptr)) ||
        !SetupInputDevice(&c_dfDIMouse, m_pMouse, hWnd)) {
      ReleaseDevice(&m_pMouse);
      MessageBoxA(hWnd, "マウスデバイスの作成に失敗しました。", kCaption, MB_OK);
      return 0;
    }
    m_pMouse->Acquire();
  }

  ReadCursor();
  return 1;
}

void CKeyManager::Release() {
  ReleaseDevice(&m_pKeyboard);
  ReleaseDevice(&m_pMouse);
  if (!m_bUsesDirectInput) return;
  m_bUsesDirectInput = 0;
  if (g_nDirectInputUsers > 0 && --g_nDirectInputUsers == 0 && g_pDirectInput) {
    g_pDirectInput->Release();
    g_pDirectInput = nullptr;
  }
}

void CKeyManager::ReadCursor() {
  POINT pt;
  if (GetCursorPos(&pt) && ScreenToClient(m_hWnd, &pt)) m_ptCursor = pt;
  POINT origin{0, 0};
  if (ClientToScreen(m_hWnd, &origin)) m_Mouse.SetClientOrigin(origin);
}

int CKeyManager::IsKeyDown(int code) {
  if (!m_pKeyboard || code < 0 || code > 255) return 0;
  BYTE state[256];
  m_pKeyboard->Acquire();
  if (FAILED(m_pKeyboard->GetDeviceState(sizeof state, state))) return 0;
  return (state[code] & 0x80) ? 1 : 0;
}

int CKeyManager::IsMouseButtonDown(int button) {
  if (!m_pMouse || button < 0 || button > 3) return 0;
  DIMOUSESTATE state;
  m_pMouse->Acquire();
  if (FAILED(m_pMouse->GetDeviceState(sizeof state, &state))) return 0;
  // The read took in the pointer's moves too: the rule applies where the
  // pointer is now, unless a held decide or cancel keeps the press position.
  if (!m_bDecideHeld && !m_bCancelHeld) ReadCursor();
  // Both edges count: a press on the last column or row is inside.
  if (m_ptCursor.x < 0 || m_ptCursor.x > m_nClientWidth || m_ptCursor.y < 0 || m_ptCursor.y > m_nClientHeight) return 0;
  return (state.rgbButtons[button] & 0x80) ? 1 : 0;
}

int CKeyManager::Check(int mask, POINT* pt) {
  // While decide or cancel is held the cursor stays where the press was
  // seen, so that the press and its release are hit-tested at one point.
  const bool follow = !m_bDecideHeld && !m_bCancelHeld;
  int held = 0;
  if (mask == KEY_WHEEL) {
    held = m_nWheel != 0;
  } else {
    for (const MaskInputs& in : kMaskInputs) {
      if (in.mask != mask) continue;
      held = IsKeyDown(in.key1) || (in.key2 && IsKeyDown(in.key2)) || (in.button >= 0 && IsMouseButtonDown(in.button));
      break;
    }
  }
  // The device reads take in what the player did since the last query, a
  // press together with the move that brought the pointer there included:
  // the cursor is read after them, so that a press counts where it came.
  if (follow) ReadCursor();
  if (mask == KEY_DECIDE) m_bDecideHeld = held;
  if (mask == KEY_CANCEL) m_bCancelHeld = held;
  if (pt) *pt = m_ptCursor;
  return held ? 1 : 0;
}
