// Menus: loading from the resources, item states, the drawn menu bar and
// the modal pop-up loop that ends in WM_EXITMENULOOP and WM_COMMAND.
#include <algorithm>
#include <cstring>

#include "platform/internal/log.h"
#include "platform/internal/resource.h"
#include "platform/user/user_internal.h"

namespace plat::user {
namespace {

// Menus live in this table and are named elsewhere by handle; a popup's items and a window refer
// to them without owning them. LoadMenuA fills the table, FindMenu turns a handle into a pointer
// or null, and only DestroyMenu removes entries. RunMenuLoop drives a MenuLoop over a window's
// bar, and the choice leaves it as a posted WM_COMMAND.
std::map<uintptr_t, std::unique_ptr<Menu>> g_menus;
// Handles go up by 16 and are not reused, so the handle of a destroyed menu finds nothing rather
// than a newer menu.
uintptr_t g_nextMenu = 0x20000;
// A command to run without showing a pop-up; 0 means none. RunMenuLoop takes it and clears it, so
// it serves one loop.
UINT g_scriptedMenu = 0;
// The menu a window had before SetMenu took it away (the full-screen modes
// show no bar): what the keyboard opens there.
std::map<HWND, HMENU> g_detached;

constexpr COLORREF kBarColor = RGB(240, 240, 240);
constexpr COLORREF kTextColor = RGB(0, 0, 0);
constexpr COLORREF kGrayText = RGB(160, 160, 160);
constexpr COLORREF kHighlight = RGB(51, 153, 255);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kBorder = RGB(128, 128, 128);
constexpr int kFontPx = 12;
constexpr int kItemHeight = 22;

Menu* NewMenu() {
  auto m = std::make_unique<Menu>();
  m->handle = (HMENU)g_nextMenu;
  g_nextMenu += 16;
  Menu* raw = m.get();
  g_menus[(uintptr_t)raw->handle] = std::move(m);
  return raw;
}

// By position, only the menu's own items count, popups and separators included. By command, the
// search goes depth first into the popups, and a popup's own entry or a separator never matches.
// The pointer leads into the items vector, so adding an item to that menu can invalidate it.
MenuItem* FindItem(Menu* m, UINT item, UINT flags, Menu** owner = nullptr) {
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    return &m->items[item];
  }
  for (MenuItem& it : m->items) {
    if (!it.popup && !it.separator && it.id == item) {
      if (owner) *owner = m;
      return &it;
    }
    if (it.popup)
      if (MenuItem* found = FindItem(it.popup, item, flags, owner)) return found;
  }
  return nullptr;
}

// Bar item rectangles in backend window coordinates (the bar is at the top).
std::vector<RECT> BarLayout(Menu* m) {
  // Each title is its text plus 16 pixels wide, starting at 4: a first text of 50 pixels gives 4
  // to 70, and the next title starts at 70.
  std::vector<RECT> rects;
  int x = 4;
  for (MenuItem& it : m->items) {
    SIZE s = MeasureTextUtf8(it.text, UiFont(kFontPx), 1000);
    int w = s.cx + 16;
    rects.push_back(RECT{x, 0, x + w, MenuBarHeight()});
    x += w;
  }
  return rects;
}

bool Enabled(const MenuItem& it) { return !(it.state & (MF_GRAYED | MF_DISABLED)) && !it.separator; }

// The open pop-up of the loop: its drawing and its input. Entered from the
// keyboard, the loop first only highlights a title of the bar; Down, Up or
// Return opens its pop-up.
class MenuLoop : public ModalInput {
 public:
  // The title rectangles are measured once here, so the bar's titles must keep their number and
  // text while the loop runs.
  MenuLoop(Wnd* w, Menu* bar) : w_(w), bar_(bar), rects_(BarLayout(bar)) {}

  // The bar's title at index, with its pop-up open (else only highlighted).
  void Open(int index, bool popup = true) {
    if (index < 0 || index >= (int)bar_->items.size()) return;
    open_ = index;
    hover_ = -1;
    popupShown_ = popup;
    Menu* p = bar_->items[index].popup;
    // Sent before drawing, so that items the window greys or checks in its handler appear that way
    // in the pop-up.
    if (p && popup) Send(w_->handle, WM_INITMENUPOPUP, (WPARAM)p->handle, index);
    Draw();
  }

  void Draw() {
    // DrawMenuBar reads this to highlight the title, whether or not a pop-up is shown.
    barHighlight_ = open_;
    Menu* p = popupShown_ ? Popup() : nullptr;
    if (!p) {
      RemoveOverlay(&surface_);
      MarkFrameDirty();
      return;
    }
    int width = 0;
    for (MenuItem& it : p->items) width = std::max(width, (int)MeasureTextUtf8(it.text, UiFont(kFontPx), 1000).cx);
    width += 48;
    int height = 4;
    // Three items and a separator make 4 + 3 * 22 + 8 = 78 pixels. ItemAt walks the same row
    // heights from the same 2 pixel margin; change them together.
    for (MenuItem& it : p->items) height += it.separator ? 8 : kItemHeight;
    surface_.Resize(width, height);
    FillSurface(&surface_, RECT{0, 0, width, height}, kBarColor);
    FrameSurface(&surface_, RECT{0, 0, width, height}, kBorder);
    int y = 2;
    for (size_t i = 0; i < p->items.size(); i++) {
      MenuItem& it = p->items[i];
      if (it.separator) {
        FillSurface(&surface_, RECT{4, y + 3, width - 4, y + 4}, kBorder);
        y += 8;
        continue;
      }
      // A disabled item can be hovered but is not highlighted.
      bool hot = (int)i == hover_ && Enabled(it);
      if (hot) FillSurface(&surface_, RECT{2, y, width - 2, y + kItemHeight}, kHighlight);
      COLORREF color = !Enabled(it) ? kGrayText : (hot ? kHighlightText : kTextColor);
      if (it.state & MF_CHECKED)
        DrawTextUtf8(&surface_, RECT{6, y, 22, y + kItemHeight}, "\xE2\x9C\x93", color, UiFont(kFontPx),
                     DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      DrawTextUtf8(&surface_, RECT{24, y, width - 4, y + kItemHeight}, it.text, color, UiFont(kFontPx),
                   DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      y += kItemHeight;
    }
    popupX_ = rects_[open_].left;
    popupY_ = MenuBarHeight();
    AddOverlay(&surface_, popupX_, popupY_);
  }

  // Gives the current title's popup even while it is only highlighted; Draw and ItemAt check
  // popupShown_ themselves, and OnKey counts the items before opening it.
  Menu* Popup() { return (open_ >= 0 && open_ < (int)bar_->items.size()) ? bar_->items[open_].popup : nullptr; }

  // Uses the place and width left by the last Draw. The index may be that of a separator or a
  // disabled item, which Choose turns down.
  int ItemAt(int x, int y) {
    Menu* p = popupShown_ ? Popup() : nullptr;
    if (!p || x < popupX_ || x >= popupX_ + surface_.surface.width) return -1;
    int iy = popupY_ + 2;
    for (size_t i = 0; i < p->items.size(); i++) {
      int h = p->items[i].separator ? 8 : kItemHeight;
      if (y >= iy && y < iy + h) return (int)i;
      iy += h;
    }
    return -1;
  }

  int BarAt(int x, int y) {
    if (y < 0 || y >= MenuBarHeight()) return -1;
    for (size_t i = 0; i < rects_.size(); i++)
      if (x >= rects_[i].left && x < rects_[i].right) return (int)i;
    return -1;
  }

  void OnPointerMove(int x, int y) override {
    int b = BarAt(x, y);
    // Moving onto another title opens its pop-up at once; staying on the current one must not,
    // since Open would clear the hover and send WM_INITMENUPOPUP again.
    if (b >= 0 && b != open_) Open(b);
    int i = ItemAt(x, y);
    if (i != hover_) {
      hover_ = i;
      Draw();
    }
  }

  void OnPointerButton(int button, bool down, int x, int y) override {
    if (button != 0 && button != 1) return;
    int i = ItemAt(x, y);
    if (!down) {
      // A release over an item chooses it (press on the bar, drag, release).
      if (i >= 0 && pressedInside_) Choose(i);
      return;
    }
    pressedInside_ = true;
    if (i >= 0) {
      // A press on a disabled item or separator chooses nothing and leaves the menu open.
      Choose(i);
      return;
    }
    int b = BarAt(x, y);
    if (b == open_ || b < 0) done_ = true;  // the open item again, or outside: close
    else Open(b);
  }

  void OnKey(Key key, bool down) override {
    // Only presses act, so letting go of the key that opened the menu does not close it again.
    if (!down) return;
    Menu* p = Popup();
    int n = p ? (int)p->items.size() : 0;
    const int titles = (int)bar_->items.size();
    switch (key) {
      case Key::Escape:
        // From an open pop-up back to its title, from a title out of the menu.
        if (popupShown_ && keyboard_) Open(open_, false);
        else done_ = true;
        break;
      case Key::LAlt:
      case Key::RAlt:
      case Key::F10:
        done_ = true;
        break;
      case Key::Left:
        // Adding titles before the remainder keeps the index from going negative: with three
        // titles, Left from 0 gives (0 + 3 - 1) % 3 = 2. RunMenuLoop refuses an empty bar, so
        // titles is not zero.
        Open((open_ + titles - 1) % titles, popupShown_);
        break;
      case Key::Right:
        Open((open_ + 1) % titles, popupShown_);
        break;
      case Key::Up:
      case Key::Down: {
        if (!popupShown_) Open(open_);
        if (n == 0) break;
        int dir = key == Key::Down ? 1 : -1;
        // With no item hovered, Down starts at the first item and Up at the last.
        int h = hover_ < 0 ? (dir > 0 ? 0 : n - 1) : (hover_ + dir + n) % n;
        // Skips separators and disabled items, wrapping at the ends. With four items and a
        // separator at 1, Down from 0 tries 1 and lands on 2. The step count ends the search when
        // no item is enabled.
        for (int step = 0; step < n && !Enabled(p->items[h]); step++) h = (h + dir + n) % n;
        hover_ = h;
        Draw();
        break;
      }
      case Key::Return:
      case Key::KpEnter:
        if (!popupShown_) {
          Open(open_);
          // The pop-up is shown by now, so this call just moves the hover to the first enabled
          // item.
          if (n > 0) OnKey(Key::Down, true);
        } else if (hover_ >= 0) {
          Choose(hover_);
        }
        break;
      default:
        break;
    }
  }

  // Only records the choice and ends the loop; RunMenuLoop posts the command after the menu has
  // gone. Entries with a popup of their own cannot be chosen.
  void Choose(int i) {
    Menu* p = Popup();
    if (!p || i < 0 || i >= (int)p->items.size()) return;
    MenuItem& it = p->items[i];
    if (!Enabled(it) || it.popup) return;
    chosen_ = it.id;
    done_ = true;
  }

  // The surface belongs to this object, so it has to leave the overlays before the loop is
  // destroyed.
  void Close() {
    RemoveOverlay(&surface_);
    barHighlight_ = -1;
    MarkFrameDirty();
  }

  bool done_ = false;
  // 0 means that nothing was chosen, and no WM_COMMAND follows.
  UINT chosen_ = 0;
  bool keyboard_ = false;  // entered from the keyboard
  // Static because DrawMenuBar has no loop object at hand; -1 highlights no title.
  static int barHighlight_;

 private:
  Wnd* w_;
  Menu* bar_;
  std::vector<RECT> rects_;
  int open_ = -1;
  int hover_ = -1;
  bool popupShown_ = false;
  bool pressedInside_ = false;
  int popupX_ = 0, popupY_ = 0;
  PixelSurface surface_;
};

int MenuLoop::barHighlight_ = -1;

}  // namespace

Menu* FindMenu(HMENU handle) {
  auto it = g_menus.find((uintptr_t)handle);
  return it == g_menus.end() ? nullptr : it->second.get();
}

void SetScriptedMenuCommand(UINT id) { g_scriptedMenu = id; }

// DestroyMenu leaves g_detached alone, so the remembered handle is looked up again and a destroyed
// menu gives null.
HMENU DetachedMenu(HWND hwnd) {
  auto it = g_detached.find(hwnd);
  return it != g_detached.end() && FindMenu(it->second) ? it->second : nullptr;
}

void DrawMenuBar(Wnd* w, PixelSurface* bar) {
  int width = bar->surface.width;
  FillSurface(bar, RECT{0, 0, width, MenuBarHeight()}, kBarColor);
  Menu* m = FindMenu(w->menu);
  if (!m) return;
  std::vector<RECT> rects = BarLayout(m);
  for (size_t i = 0; i < m->items.size(); i++) {
    bool hot = (int)i == MenuLoop::barHighlight_;
    if (hot) FillSurface(bar, rects[i], kHighlight);
    COLORREF color = !Enabled(m->items[i]) ? kGrayText : (hot ? kHighlightText : kTextColor);
    DrawTextUtf8(bar, rects[i], m->items[i].text, color, UiFont(kFontPx), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

// barX is in the same window coordinates as BarLayout; a negative value means the keyboard opened
// the menu.
void RunMenuLoop(Wnd* w, int barX) {
  Menu* bar = FindMenu(w->menu);
  if (!bar || bar->items.empty()) return;
  // The window can be destroyed while messages run, leaving w dangling; the handle can still be
  // checked with Find.
  HWND hwnd = w->handle;
  Send(hwnd, WM_ENTERMENULOOP, FALSE, 0);
  Send(hwnd, WM_INITMENU, (WPARAM)bar->handle, 0);
  MenuLoop loop(w, bar);
  UINT scripted = g_scriptedMenu;
  g_scriptedMenu = 0;
  if (scripted) {
    Menu* owner = nullptr;
    // Looked up after WM_INITMENU, so changes made by its handler count. An unknown or disabled id
    // gives no command, but the enter and exit messages are still sent.
    MenuItem* it = FindItem(bar, scripted, MF_BYCOMMAND, &owner);
    if (it && Enabled(*it)) loop.chosen_ = scripted;
  } else {
    // A position beside all titles falls back to the first one.
    int index = 0;
    if (barX >= 0) {
      std::vector<RECT> rects = BarLayout(bar);
      for (size_t i = 0; i < rects.size(); i++)
        if (barX >= rects[i].left && barX < rects[i].right) index = (int)i;
    }
    // From here until PopModal, keys and pointer events go to the loop instead of being posted to
    // the window.
    PushModal(&loop);
    // From the keyboard (no bar position): the first title, highlighted.
    loop.keyboard_ = barX < 0;
    loop.Open(index, !loop.keyboard_);
    while (!loop.done_ && Find(hwnd)) ModalStep();
    PopModal(&loop);
    loop.Close();
  }
  if (!Find(hwnd)) return;
  Send(hwnd, WM_EXITMENULOOP, FALSE, 0);
  if (loop.chosen_) {
    LogEvent("menu " + std::to_string(loop.chosen_));
    // Posted, while WM_EXITMENULOOP is sent, so the window has handled the end of the menu before
    // the command arrives.
    Post(hwnd, WM_COMMAND, MAKEWPARAM(loop.chosen_, 0), 0);
  }
}

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResourceA(instance, name, RT_MENU);
  if (!res) return nullptr;
  const plat::ResourceEntry* e = (const plat::ResourceEntry*)res;
  const MenuItemTemplate* t = (const MenuItemTemplate*)e->data;
  Menu* root = NewMenu();
  // The template is a flat list, and the top of the stack is the menu being filled. Popup, item,
  // item, end gives one title with two items, after which entries go to the root again. Menu
  // pointers stay valid as more are created, because the table holds each through a unique_ptr.
  std::vector<Menu*> stack{root};
  for (size_t i = 0; i < e->size; i++) {
    const MenuItemTemplate& item = t[i];
    Menu* cur = stack.back();
    switch (item.kind) {
      case MenuItemTemplate::kPopup: {
        Menu* sub = NewMenu();
        MenuItem mi;
        mi.text = item.text ? item.text : "";
        mi.state = item.flags;
        mi.popup = sub;
        cur->items.push_back(mi);
        stack.push_back(sub);
        break;
      }
      case MenuItemTemplate::kItem: {
        MenuItem mi;
        mi.id = item.id;
        mi.text = item.text ? item.text : "";
        mi.state = item.flags;
        cur->items.push_back(mi);
        break;
      }
      case MenuItemTemplate::kSeparator: {
        MenuItem mi;
        mi.separator = true;
        cur->items.push_back(mi);
        break;
      }
      case MenuItemTemplate::kEnd:
        // The root stays on the stack, so a closing end entry at the outermost level is harmless.
        if (stack.size() > 1) stack.pop_back();
        break;
    }
  }
  return root->handle;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Wnd* w = Find(hwnd);
  if (!w || (w->style & WS_CHILD)) return FALSE;
  if (menu && !FindMenu(menu)) return FALSE;
  if (w->menu == menu) return TRUE;
  // The rectangle and bar state must be taken before the menu changes, since AfterGeometryChange
  // is given the old ones.
  RECT oldRect = w->rect;
  bool oldBar = HasMenuBar(w);
  // The menu taken away is not destroyed; its handle is kept for DetachedMenu.
  if (w->menu && !menu) g_detached[hwnd] = w->menu;
  w->menu = menu;
  if (oldBar != HasMenuBar(w)) AfterGeometryChange(w, oldRect, oldBar);
  MarkFrameDirty();
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Wnd* w = Find(hwnd);
  return (w && !(w->style & WS_CHILD)) ? w->menu : nullptr;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = FindItem(FindMenu(menu), item, flags);
  if (!it) return (UINT)-1;
  UINT old = it->state & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is 0, so flags without either bit enable the item. A checked, greyed item, 8 | 1 =
  // 9, becomes 8, and the call returns the old bit, 1. The mask keeps MF_BYPOSITION out of the
  // state.
  it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = FindItem(FindMenu(menu), item, flags);
  if (!it) return (DWORD)-1;
  DWORD old = it->state & MF_CHECKED;
  it->state = (it->state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = FindItem(FindMenu(menu), item, flags);
  if (!it) return (UINT)-1;
  // The popup and separator bits are not kept in state but added from the item's fields.
  return it->state | (it->popup ? MF_POPUP : 0) | (it->separator ? MF_SEPARATOR : 0);
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!Find(hwnd)) return FALSE;
  MarkFrameDirty();
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  for (MenuItem& it : m->items)
    if (it.popup) DestroyMenu(it.popup->handle);
  g_menus.erase((uintptr_t)menu);
  return TRUE;
}
