/*
 * Wraps Win32 child windows in objects by subclassing them. A message goes to ChildWndProc, which
 * finds the object in the window's user data and calls its virtual WndProc; that passes it on to
 * the procedure the control had before. The edit box overrides this step to hand some keys to the
 * main window and to let its CIMEObj watch the composition. The link lasts from Create to Destroy,
 * and outside that span messages get the default handling.
 */
#include "app/child_wnd.h"

#include <cstdio>
#include <new>

#include "app/app_base.h"

// ---- CChildWnd --------------------------------------------------------------------------
CChildWnd::CChildWnd() : m_pfnPrevProc(nullptr), m_hWnd(nullptr), m_hParent(nullptr), m_Params{}, m_dwStyle(0) {}

// A destructor does not dispatch to derived overrides, so a derived class with more to release
// does that in its own destructor. A second call finds m_hWnd null and does nothing.
CChildWnd::~CChildWnd() { CChildWnd::Destroy(); }

void CChildWnd::Destroy() {
  if (m_hWnd) {
    // The window may already be gone with its parent.
    if (IsWindow(m_hWnd)) {
      // With the user data cleared first, the messages that DestroyWindow sends go to the default
      // handling and no longer reach this object.
      SetWindowLongPtrA(m_hWnd, GWL_USERDATA, 0);
      DestroyWindow(m_hWnd);
    }
  }
  m_hWnd = nullptr;
}

int CChildWnd::Create(HWND parent, const CCreateParams* params) {
  m_Params = *params;
  // This argument is just remembered, for messages passed upwards; the real parent of the window
  // is params->hParent. The caller has to give the same window in both, as CreateEdit does.
  m_hParent = parent;
  m_dwStyle = params->dwStyle;
  m_hWnd = CreateWindowExA(params->dwExStyle, params->pszClassName, params->pszTitle, params->dwStyle, params->x,
                           params->y, params->nWidth, params->nHeight, params->hParent, params->hMenu,
                           params->hInstance, nullptr);
  if (!m_hWnd) return 2;
  // Stored before the procedure is swapped, as ChildWndProc would otherwise find no object.
  // Messages sent during CreateWindowExA have gone to the control's own procedure.
  SetWindowLongPtrA(m_hWnd, GWL_USERDATA, (LONG_PTR)this);
  // Read before it is replaced below; WndProc needs it to reach the control's normal behaviour.
  m_pfnPrevProc = (WNDPROC)GetWindowLongPtrA(m_hWnd, GWL_WNDPROC);
  SetWindowLongPtrA(m_hWnd, GWL_WNDPROC, (LONG_PTR)&ChildWndProc);
  return 0;
}

LONG CChildWnd::SetStyle(DWORD style) { return SetWindowLongA(m_hWnd, GWL_STYLE, (LONG)style); }
LONG CChildWnd::SetExStyle(DWORD exStyle) { return SetWindowLongA(m_hWnd, GWL_EXSTYLE, (LONG)exStyle); }
BOOL CChildWnd::IsVisible() { return IsWindowVisible(m_hWnd); }
LONG_PTR CChildWnd::SetLong(int index, LONG_PTR value) { return SetWindowLongPtrA(m_hWnd, index, value); }
BOOL CChildWnd::SetPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}

void CChildWnd::Show(int command) {
  ShowWindow(m_hWnd, command);
  Enable(command != 0);
}

BOOL CChildWnd::SetForeground() { return SetForegroundWindow(m_hWnd); }
BOOL CChildWnd::Update() { return UpdateWindow(m_hWnd); }
HWND CChildWnd::SetFocus() { return ::SetFocus(m_hWnd); }
// Gives whichever window of this thread has the focus, which need not be this one; HasFocus makes
// that comparison.
HWND CChildWnd::GetFocus() { return ::GetFocus(); }
// Without the test of m_hWnd, a box not yet created would count as focused whenever no window has
// the focus, as null equals null.
int CChildWnd::HasFocus() { return m_hWnd && ::GetFocus() == m_hWnd ? 1 : 0; }
BOOL CChildWnd::GetClientRect(RECT* rect) { return ::GetClientRect(m_hWnd, rect); }
BOOL CChildWnd::GetWindowRect(RECT* rect) { return ::GetWindowRect(m_hWnd, rect); }
BOOL CChildWnd::ClientToScreen(POINT* pt) { return ::ClientToScreen(m_hWnd, pt); }
BOOL CChildWnd::ScreenToClient(POINT* pt) { return ::ScreenToClient(m_hWnd, pt); }
BOOL CChildWnd::Enable(BOOL enable) { return EnableWindow(m_hWnd, enable); }
BOOL CChildWnd::Move(int x, int y, int width, int height, BOOL repaint) {
  return MoveWindow(m_hWnd, x, y, width, height, repaint);
}

POINT* CChildWnd::GetPos(POINT* out) {
  out->x = m_Params.x;
  out->y = m_Params.y;
  return out;
}

SIZE* CChildWnd::GetSize(SIZE* out) {
  out->cx = m_Params.nWidth;
  out->cy = m_Params.nHeight;
  return out;
}

LRESULT CChildWnd::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The stored value may be a handle standing for the procedure rather than its address, so it
  // must go through CallWindowProcA and not be called directly.
  return CallWindowProcA(m_pfnPrevProc, hWnd, msg, wParam, lParam);
}

LRESULT ChildWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null once Destroy has cleared it, which is why the default handling must stay as a way out.
  CChildWnd* child = (CChildWnd*)GetWindowLongPtrA(hWnd, GWL_USERDATA);
  if (child) return child->WndProc(hWnd, msg, wParam, lParam);
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// ---- CIMEObj --------------------------------------------------------------------------------
CIMEObj::CIMEObj() : m_hWnd(nullptr), m_bOpen(0), m_bComposing(0) {}
CIMEObj::~CIMEObj() {}

int CIMEObj::Init(HWND edit) {
  m_hWnd = edit;
  m_bOpen = 1;
  HIMC context = ImmGetContext(edit);
  ImmSetOpenStatus(context, TRUE);
  ImmReleaseContext(edit, context);
  LOGFONTA font{};
  font.lfHeight = 16;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = SHIFTJIS_CHARSET;
  // snprintf keeps the name within the fixed field and ends it with a zero.
  snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "ＭＳ ゴシック");
  context = ImmGetContext(edit);
  ImmSetCompositionFontA(context, &font);
  ImmReleaseContext(edit, context);
  return 1;
}

LRESULT CIMEObj::OnMessage(HWND, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_IME_STARTCOMPOSITION:
      // The object just observes: CChildEditWnd::WndProc ignores the result, passes the message on
      // and compares this flag before and after the call.
      m_bComposing = 1;
      break;
    case WM_IME_ENDCOMPOSITION:
      m_bComposing = 0;
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE)
        PostMessageA(m_hWnd, WM_IME_NOTIFY, IMN_OPENSTATUSWINDOW, 0);
      break;
    default:
      break;
  }
  return 0;
}

// ---- CChildEditWnd ----------------------------------------------------------------------------
namespace {

// How often showing a box tries to give it the focus: the focus cannot be
// taken while the program is inactive or minimised.
constexpr int kFocusAttempts = 10;

}  // namespace

CChildEditWnd::CChildEditWnd() : m_hFont(nullptr), m_pIME(nullptr) {}

CChildEditWnd::~CChildEditWnd() {
  // Has to run here, because the base destructor reaches only the base version and would leave the
  // IME object behind. The font follows once the window that uses it is gone.
  CChildEditWnd::Destroy();
  if (m_hFont) DeleteObject(m_hFont);
  m_hFont = nullptr;
}

void CChildEditWnd::Destroy() {
  // Removed and nulled before the window goes, so WndProc finds no IME object for messages that
  // still arrive. The font stays for the next CreateEdit.
  delete m_pIME;
  m_pIME = nullptr;
  CChildWnd::Destroy();
}

void CChildEditWnd::Show(int command) {
  // The text is lost on hiding, so a caller that wants it must read it first.
  if (command == SW_HIDE) SendMessageA(m_hWnd, WM_SETTEXT, 0, (LPARAM) "");
  ShowWindow(m_hWnd, command);
  // Must come before the focus is set, since a disabled window cannot take it.
  Enable(command != 0);
  if (command == SW_HIDE) return;
  // Stops at the first success; after ten failures the box stays shown and enabled without the
  // focus.
  for (int i = 0; i < kFocusAttempts && ::GetFocus() != m_hWnd; i++) ::SetFocus(m_hWnd);
}

// Call Destroy before creating again, because the window and IME pointers are overwritten. When 0
// is returned after the window was made, the window remains until Destroy.
int CChildEditWnd::CreateEdit(HWND parent, int x, int y, int width, int height, int controlId) {
  CCreateParams p{};
  p.hInstance = g_app.m_hInstance;
  // For a child window this field carries the control's identifier, not a menu.
  p.hMenu = (HMENU)(intptr_t)controlId;
  p.hParent = parent;
  p.nHeight = height;
  p.nWidth = width;
  p.y = y;
  p.x = x;
  p.dwStyle = WS_CHILD | WS_TABSTOP;
  p.pszTitle = nullptr;
  p.pszClassName = "edit";
  p.dwExStyle = 0;
  if (Create(parent, &p) != 0) return 0;
  // The window is created invisible but enabled; this call disables it.
  Show(SW_HIDE);
  if (!m_hFont) {
    LOGFONTA font{};
    // A box 24 high gets a font 20 high. The font is made once and kept, so the height of the
    // first box decides.
    font.lfHeight = height - 4;
    font.lfWeight = FW_BOLD;
    font.lfCharSet = SHIFTJIS_CHARSET;
    snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "ＭＳ ゴシック");
    m_hFont = CreateFontIndirectA(&font);
  }
  SendMessageA(m_hWnd, WM_SETFONT, (WPARAM)m_hFont, TRUE);
  SendMessageA(m_hWnd, WM_SETTEXT, 0, (LPARAM) "");
  m_pIME = new (std::nothrow) CIMEObj();
  if (!m_pIME) {
    ShowWarning("IME Class の作成に失敗しました");
    return 0;
  }
  if (!m_pIME->Init(m_hWnd)) {
    ShowWarning("IME Class の初期化に失敗しました。");
    return 0;
  }
  return 1;
}

LRESULT CChildEditWnd::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Taken before OnMessage, which may clear the flag; the difference shows that this message ended
  // a composition.
  const int wasComposing = m_pIME ? m_pIME->m_bComposing : 0;
  if (msg == WM_SETFOCUS) WINNLSEnableIME(hWnd, TRUE);
  // The input method is on while the box has the focus and is switched off for the main window as
  // soon as it leaves.
  if (msg == WM_KILLFOCUS) WINNLSEnableIME(m_hParent, FALSE);
  if (msg == WM_KEYDOWN && (wParam == VK_TAB || wParam == VK_RETURN)) {
    // The box does not take these keys: the main window's hooks handle them.
    PostMessageA(m_hParent, WM_KEYDOWN, wParam, lParam);
    // Returning here keeps the key press from the edit control; the posted copy is handled later,
    // from the message queue.
    return 0;
  }
  if (msg == WM_SYSKEYDOWN) {
    PostMessageA(m_hParent, WM_SYSKEYDOWN, wParam, lParam);
    return 0;
  }
  if (m_pIME) {
    m_pIME->OnMessage(hWnd, msg, wParam, lParam);
    // Repaints the box after the composition has ended, without erasing its background first.
    if (wasComposing && !m_pIME->m_bComposing) InvalidateRect(hWnd, nullptr, FALSE);
  }
  return CChildWnd::WndProc(hWnd, msg, wParam, lParam);
}

int IsEditImeComposing(CChildEditWnd* box) { return box && box->m_pIME ? box->m_pIME->m_bComposing : 0; }
