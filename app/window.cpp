/*
 * Registers a window class, creates the window and routes its messages to the object's hook list.
 * Create stores the object's pointer in the window's user data; MainWndProc reads it back for each
 * message, and the destructor clears it. The remaining calls mostly forward to Win32 on m_hWnd, so
 * they need a successful Create first. The picture offsets are plain stored numbers that move
 * nothing by themselves.
 */
#include "app/window.h"

#include "base/globals.h"

// ---- window ------------------------------------------------------------------
CWindow::CWindow() : m_hWnd(nullptr), m_Params{}, m_dwStyle(0), m_nOffsetX(0), m_nOffsetY(0) {}

CWindow::~CWindow() {
  // Later messages go straight to the default handling.
  if (m_hWnd) SetWindowLongPtrA(m_hWnd, GWL_USERDATA, 0);
}

int CWindow::Create(const CCreateParams* params) {
  m_Params = *params;
  // Registration also fails when the module already has a class of this name, so a second Create
  // with the same name returns 1.
  if (!RegisterClass(params)) return 1;
  m_dwStyle = params->dwStyle;
  m_hWnd = CreateWindowExA(params->dwExStyle, params->pszClassName, params->pszTitle, params->dwStyle, params->x,
                           params->y, params->nWidth, params->nHeight, params->hParent, params->hMenu,
                           params->hInstance, nullptr);
  g_hWnd = m_hWnd;
  if (!m_hWnd) return 2;
  // Messages sent while CreateWindowExA runs, WM_CREATE among them, arrive before this line, find
  // no object and get only the default handling.
  SetWindowLongPtrA(m_hWnd, GWL_USERDATA, (LONG_PTR)this);
  return 0;
}

LONG CWindow::SetStyle(DWORD style) { return (LONG)SetLong(GWL_STYLE, (LONG)style); }
LONG CWindow::SetExStyle(DWORD exStyle) { return (LONG)SetLong(GWL_EXSTYLE, (LONG)exStyle); }
BOOL CWindow::IsVisible() { return IsWindowVisible(m_hWnd); }
LONG_PTR CWindow::SetLong(int index, LONG_PTR value) { return SetWindowLongPtrA(m_hWnd, index, value); }
BOOL CWindow::SetPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}
BOOL CWindow::SetMenu(HMENU menu) { return ::SetMenu(m_hWnd, menu); }
BOOL CWindow::Show(int cmdShow) { return ShowWindow(m_hWnd, cmdShow); }
BOOL CWindow::SetForeground() { return SetForegroundWindow(m_hWnd); }
BOOL CWindow::Update() { return UpdateWindow(m_hWnd); }
HWND CWindow::SetFocus() { return ::SetFocus(m_hWnd); }
HWND CWindow::GetFocus() { return ::GetFocus(); }
BOOL CWindow::GetClientRect(RECT* rect) { return ::GetClientRect(m_hWnd, rect); }
BOOL CWindow::GetWindowRect(RECT* rect) { return ::GetWindowRect(m_hWnd, rect); }
BOOL CWindow::ClientToScreen(POINT* pt) { return ::ClientToScreen(m_hWnd, pt); }
BOOL CWindow::ScreenToClient(POINT* pt) { return ::ScreenToClient(m_hWnd, pt); }
int CWindow::GetOffsetX() { return m_nOffsetX; }
int CWindow::GetOffsetY() { return m_nOffsetY; }
void CWindow::SetOffsetX(int x) { m_nOffsetX = x; }
void CWindow::SetOffsetY(int y) { m_nOffsetY = y; }

void CWindow::CenterOffsets(int clientWidth, int) {
  // A client area 1280 wide gives (1280 - 800) / 2 = 240; one narrower than 800 gives a negative
  // offset, 640 giving -80.
  m_nOffsetX = (clientWidth - 800) / 2;
  m_nOffsetY = 0;
}

int CWindow::RegisterClass(const CCreateParams* params) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 4;
  wc.hInstance = params->hInstance;
  wc.hIcon = LoadIconA(params->hInstance, MAKEINTRESOURCEA(131));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = params->pszClassName;
  return RegisterClassExA(&wc) ? 1 : 0;
}

LRESULT MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWindow* window = (CWindow*)GetWindowLongPtrA(hWnd, GWL_USERDATA);
  if (window) {
    LRESULT r = window->m_HookList.Dispatch(hWnd, msg, wParam, lParam);
    // A result of 0 lets the default handling run as well. For WM_CLOSE that destroys the window,
    // so a hook that keeps it open has to return nonzero.
    if (r) return r;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}
