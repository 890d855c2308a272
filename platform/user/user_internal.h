// State shared by the files of the user family: windows, menus, the message
// queue, input state and the modal loops. Main thread unless said otherwise.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/internal/backend.h"
#include "platform/internal/surface.h"
#include "platform/win.h"

namespace plat::user {

// ---- surfaces -----------------------------------------------------------------
// A window's client pixels (and the layer's own drawn parts: the menu bar,
// pop-ups, boxes). Drawing through a context marks the window dirty.
class PixelSurface : public SurfaceTarget {
 public:
  PixelSurface() = default;
  PixelSurface(const PixelSurface&) = delete;
  PixelSurface& operator=(const PixelSurface&) = delete;
  // Contexts still drawing into it become inert.
  ~PixelSurface() override;
  void Resize(int width, int height);  // keeps what fits, clears the rest to black
  void OnDrawn(const RECT& rect) override;
  std::vector<uint8_t> pixels;
  // Where the surface's top left lies in the backend window when only the
  // drawn rectangle needs composing again (the main window's client area);
  // unset, any drawing on it composes the whole picture again.
  std::atomic<int> frameX{-1}, frameY{-1};
  // The composition draws the surface itself (the menu bar): its drawing
  // changes nothing by itself.
  bool composed = false;
};

// ---- windows --------------------------------------------------------------------
struct WndClass {
  std::string name;  // CP932
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
};

struct Menu;

enum class ControlKind { None, Static, Button, Edit, Dialog };

struct Wnd {
  HWND handle = nullptr;
  WndClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows: the parent; top-level: the owner
  std::vector<HWND> children;
  RECT rect{};  // top-level: screen rectangle (menu bar included); child: in the parent's client area
  std::string text;  // CP932
  HMENU menu = nullptr;  // top-level: the attached menu; child: the control id
  LONG_PTR userData = 0;
  std::vector<LONG_PTR> extra;
  HINSTANCE instance = nullptr;
  bool visible = false;
  bool enabled = true;
  bool iconic = false;
  bool zoomed = false;
  bool topmost = false;
  bool destroyed = false;
  bool hasInvalid = false;
  bool eraseNeeded = false;
  RECT invalid{};
  PixelSurface surface;
  ControlKind kind = ControlKind::None;
  // dialogs
  DLGPROC dlgProc = nullptr;
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;
  LONG_PTR dlgMsgResult = 0;
  int defaultButton = 0;
  HFONT font = nullptr;
};

Wnd* Find(HWND hwnd);       // null for unknown or destroyed windows
Wnd* MainWindow();          // the first top-level window still alive
bool IsCaptioned(const Wnd* w);
bool HasMenuBar(const Wnd* w);  // a captioned top-level window with a menu: the bar is above the client area
int MenuBarHeight();
RECT ClientRectOf(const Wnd* w);  // (0, 0, width, height)
POINT ClientOriginOnScreen(const Wnd* w);
void ResizeClientSurface(Wnd* w);
// After the rectangle or the menu bar changed: resize the client surface,
// send WM_SIZE and WM_MOVE, put the geometry on the backend.
void AfterGeometryChange(Wnd* w, const RECT& oldRect, bool oldBar);
HWND MainHandle();
HWND FocusHandle();
// A menu command to choose at once the next time the menu loop runs (the
// headless scenario's "menu ID").
void SetScriptedMenuCommand(UINT id);
// The whole picture, or one rectangle of it (backend window coordinates),
// is to be composed and presented again. Any thread.
void MarkFrameDirty();
void MarkFrameDirty(const RECT& rect);
bool FrameDirty();
// Client-area offset of the main window inside the backend window.
POINT MainClientOffset();

// ---- menus -------------------------------------------------------------------------
struct MenuItem {
  UINT id = 0;
  std::string text;  // UTF-8
  UINT state = 0;    // MF_GRAYED, MF_DISABLED, MF_CHECKED
  bool separator = false;
  Menu* popup = nullptr;
};
struct Menu {
  HMENU handle = nullptr;
  std::vector<MenuItem> items;
};
Menu* FindMenu(HMENU handle);
// The modal menu loop, from the bar item at window x (or, with -1, from the
// keyboard: the first title highlighted, its pop-up not yet open).
void RunMenuLoop(Wnd* w, int barX);
// The menu SetMenu last took away from a window, while it still exists.
HMENU DetachedMenu(HWND hwnd);
// Draws the menu bar of the window into a surface of its width.
void DrawMenuBar(Wnd* w, PixelSurface* bar);

// ---- messages -------------------------------------------------------------------------
void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Takes in backend events, pending sent messages, and presents a dirty frame.
void PumpBackend();
// Dispatches posted messages that are not input (for modal loops).
void DispatchNonInput();
bool IsInputMessage(UINT msg);
// Messages posted or sent to the main thread that it has not taken yet.
bool MessagesWaiting();

// ---- input ------------------------------------------------------------------------------
struct InputState {
  bool keys[256] = {};        // by virtual-key code
  bool scanKeys[256] = {};    // by scan code (extended codes at 0x80 + code)
  bool buttons[3] = {};       // left, right, middle
  POINT cursor{};             // the logical cursor, screen coordinates
  bool appActive = false;     // the backend window has the focus
  // Taps: a press that no device read has found held yet, and a press let
  // go before any read found it, which the reads still find held for the
  // number of passes left here (see TakeInputPass).
  bool scanUnread[256] = {};
  bool buttonUnread[3] = {};
  uint8_t scanTap[256] = {};
  uint8_t buttonTap[3] = {};
  // A press that a layer box or menu took: not the program's while it is
  // held, also after the box closed.
  bool scanTaken[256] = {};
  bool buttonTaken[3] = {};
  // The click that activated the window: the press of a button that is
  // still to come (the focus came first), and a press held now that is that
  // click's. Neither that press nor its release goes anywhere.
  bool buttonAwaited[3] = {};
  bool buttonActivating[3] = {};
};
InputState& Input();
// Events the backend reported so far (any kind), and whether another thread
// left a cursor position for the main thread: what ends an idle wait.
uint64_t InputEventCount();
bool CursorWarpPending();
// Takes in the backend's input events (main thread; elsewhere nothing) and a
// cursor position set from another thread, without the rest of a pump step:
// the polled devices read fresh state this way.
void PumpInput();
// What a device read finds for a key (scan code) or a mouse button: held now,
// or a tap not yet over. A read that finds the input held now has seen its
// press, so that its release reads at once.
bool ReadScanKey(int code);
bool ReadButton(int button);
// A pass of a message loop begins (each pump step): a tap reads as held for
// the rest of the pass that took it in and for the whole pass after it, so
// that every query of a pass finds it, however many reads the pass makes.
void TakeInputPass();

// A modal part of the layer (menu loop, box, dialog) that takes the input
// while it runs.
class ModalInput {
 public:
  virtual ~ModalInput() = default;
  virtual void OnKey(Key key, bool down) = 0;
  virtual void OnPointerMove(int x, int y) = 0;        // backend window coordinates
  virtual void OnPointerButton(int button, bool down, int x, int y) = 0;
};
void PushModal(ModalInput* modal);
void PopModal(ModalInput* modal);
// The session ended for the program (the desktop's logout, a request to end,
// the display gone): nobody is left to answer a box.
bool SessionEnded();
// A box shown alone has the backend's window (no window of the program is
// shown): its place, its minimising and restoring are the box's, not the
// main window's.
bool WindowLentToABox();
// Puts the main window's geometry on the backend (nothing for another window).
void SyncBackendGeometry(Wnd* w);

// ---- overlays ----------------------------------------------------------------------------
// Drawn parts of the layer shown above the windows, in backend window coordinates.
struct Overlay {
  PixelSurface* surface;
  int x, y;
};
void AddOverlay(PixelSurface* surface, int x, int y);
void MoveOverlay(PixelSurface* surface, int x, int y);
void RemoveOverlay(PixelSurface* surface);

// Composes the backend window's picture (menu bar, client area, children,
// overlays) again where it changed since the last call, into a picture kept
// from one call to the next; its rectangles that changed go to *changed.
// The picture stays valid until the next call.
void Compose(Surface* frame, std::vector<RECT>* changed);
// The client area of the main window as presented: its picture, the scaled
// picture of the full-screen scaled mode over it, its children (no layer
// overlays).
void ComposeClient(std::vector<uint8_t>* out, int* width, int* height);
// Where Compose draws the layer's own parts (menu bar, children, overlays),
// in backend window coordinates: what stays above a scaled picture.
void LayerPartRects(std::vector<RECT>* out);

// ---- drawing helpers (over the gdi family) ---------------------------------------------
// A memory context over a surface of the layer's own.
HDC SurfaceDC(PixelSurface* surface);
HFONT UiFont(int pixelHeight, bool bold = false);
void FillSurface(PixelSurface* s, const RECT& r, COLORREF color);
void FrameSurface(PixelSurface* s, const RECT& r, COLORREF color);
void DrawTextUtf8(PixelSurface* s, const RECT& r, const std::string& utf8, COLORREF color, HFONT font, UINT format);
SIZE MeasureTextUtf8(const std::string& utf8, HFONT font, int maxWidth);

// ---- input method and edit controls -----------------------------------------------
// True while the window takes its characters from the input method: its key
// presses are then not translated into printable WM_CHAR.
bool ImeTakesCharacters(HWND hwnd);
void ForgetIme(HWND hwnd);
// What the input method is composing for the window (UTF-8, the caret
// `cursor` characters into it): the window is told of the start, of each
// change (WM_IME_COMPOSITION) and of the end (an empty text).
void ImeCompose(HWND hwnd, const std::string& utf8, int cursor);
// The text the input method commits to the window: its composition ends,
// its characters come as WM_CHAR between the start and the end messages.
void ImeCommit(HWND hwnd, const std::string& utf8);
// The composition shown in the window (CP932) and the byte of its caret;
// null while it has none.
const std::string* ImeComposition(HWND hwnd, size_t* caret);
// The procedure of the built-in class "EDIT".
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// One iteration of a modal loop: backend events, other messages, present, a short sleep.
void ModalStep();

}  // namespace plat::user
