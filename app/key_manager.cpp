// Stand-in for the polled devices until they are built: the layer's key and
// button state answers the masks.
#include "app/key_manager.h"

CKeyManager::CKeyManager()
    : m_hWnd(nullptr),
      m_hInstance(nullptr),
      m_bCursorGlide(0),
      m_ptCursor{0, 0},
      m_bDecideHeld(0),
      m_bCancelHeld(0),
      m_nClientWidth(800),
      m_nClientHeight(600),
      m_nWheel(0) {}

CKeyManager::~CKeyManager() { Release(); }

LRESULT CKeyManager::OnMessage(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_MOUSEWHEEL) m_nWheel = wParam;
  return 0;
}

int CKeyManager::Init(HWND hWnd) {
  m_hWnd = hWnd;
  m_hInstance = (HINSTANCE)GetWindowLongPtrA(hWnd, GWL_HINSTANCE);
  return 1;
}

void CKeyManager::Release() {}

void CKeyManager::ReadCursor() {
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(m_hWnd, &pt);
  m_ptCursor = pt;
}

int CKeyManager::Check(int mask, POINT* pt) {
  if (!m_bDecideHeld && !m_bCancelHeld) ReadCursor();
  if (pt) *pt = m_ptCursor;
  bool inside = m_ptCursor.x >= 0 && m_ptCursor.x <= m_nClientWidth && m_ptCursor.y >= 0 &&
                m_ptCursor.y <= m_nClientHeight;
  auto key = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; };
  int held = 0;
  switch (mask) {
    case KEY_DECIDE:
      held = key(VK_RETURN) || (inside && key(VK_LBUTTON));
      m_bDecideHeld = held;
      break;
    case KEY_CANCEL:
      held = key(VK_SPACE) || (inside && key(VK_RBUTTON));
      m_bCancelHeld = held;
      break;
    case KEY_UP: held = key(VK_UP) || key(VK_NUMPAD8); break;
    case KEY_DOWN: held = key(VK_DOWN) || key(VK_NUMPAD2); break;
    case KEY_LEFT: held = key(VK_LEFT) || key(VK_NUMPAD4); break;
    case KEY_RIGHT: held = key(VK_RIGHT) || key(VK_NUMPAD6); break;
    case KEY_SHIFT: held = key(VK_SHIFT); break;
    case KEY_CTRL: held = key(VK_CONTROL); break;
    case KEY_PAGEUP: held = key(VK_PRIOR); break;
    case KEY_PAGEDOWN: held = key(VK_NEXT); break;
    case KEY_HOME: held = key(VK_HOME); break;
    case KEY_END: held = key(VK_END); break;
    case KEY_WHEEL: held = m_nWheel != 0; break;
    case KEY_Z: held = key('Z'); break;
    case KEY_X: held = key('X'); break;
    case KEY_C: held = key('C'); break;
    case KEY_V: held = key('V'); break;
    default: break;
  }
  return held ? 1 : 0;
}
