// Message boxes and dialogs, drawn as modal boxes inside the window with a
// nested loop of their own. The headless driver answers them at once.
#include <algorithm>
#include <cstring>

#include "platform/internal/desktop.h"
#include "platform/internal/log.h"
#include "platform/internal/program_folder.h"
#include "platform/internal/resource.h"
#include "platform/internal/text.h"
#include "platform/user/user_internal.h"

namespace plat::user {
namespace {

// MessageBoxA and DialogBoxParamA first ask the backend for a scripted answer; without one they
// size a DrawnBox, place it and hand it to RunModal. Input arrives through the ModalInput
// overrides and leads to Press or Cancel. A message box then finishes with the button's id, while
// a dialog sends WM_COMMAND to its procedure and finishes once EndDialog has marked its window.
// Finish stores the result, ends the loop and takes the box off the screen. g_standalone heads the
// chain of boxes that hold the backend window while the program shows none of its own.
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kCaption = RGB(60, 90, 150);
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kBorder = RGB(100, 100, 100);
constexpr COLORREF kButton = RGB(225, 225, 225);
constexpr COLORREF kButtonHot = RGB(229, 241, 251);
constexpr COLORREF kButtonFocus = RGB(0, 120, 215);
// The child windows of a dialog are placed without this strip, so whatever is drawn from their
// rects moves down by it.
constexpr int kCaptionHeight = 24;
constexpr int kFontPx = 13;

struct Button {
  int id;
  std::string label;  // UTF-8
  RECT rect;          // in the box
};

// Null for other ids. LogBox takes a std::string, so only the id of a button from ButtonsOf may be
// passed on to it.
const char* AnswerName(int id) {
  switch (id) {
    case IDOK: return "IDOK";
    case IDCANCEL: return "IDCANCEL";
    case IDABORT: return "IDABORT";
    case IDRETRY: return "IDRETRY";
    case IDIGNORE: return "IDIGNORE";
    case IDYES: return "IDYES";
    case IDNO: return "IDNO";
    default: return nullptr;
  }
}

// The low four bits choose the set, so MB_YESNO | MB_ICONQUESTION (0x24) gives 4, MB_YESNO. The
// order is the order on screen; the first button has the focus at the start. The rects stay empty
// until LayoutButtons.
std::vector<Button> ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK", {}}, {IDCANCEL, "キャンセル", {}}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "中止", {}}, {IDRETRY, "再試行", {}}, {IDIGNORE, "無視", {}}};
    case MB_YESNOCANCEL: return {{IDYES, "はい", {}}, {IDNO, "いいえ", {}}, {IDCANCEL, "キャンセル", {}}};
    case MB_YESNO: return {{IDYES, "はい", {}}, {IDNO, "いいえ", {}}};
    case MB_RETRYCANCEL: return {{IDRETRY, "再試行", {}}, {IDCANCEL, "キャンセル", {}}};
    default: return {{IDOK, "OK", {}}};
  }
}

// A scripted answer that the box cannot give becomes the nearest one it can.
int FitAnswer(int answer, const std::vector<Button>& buttons) {
  auto has = [&](int id) {
    return std::any_of(buttons.begin(), buttons.end(), [&](const Button& b) { return b.id == id; });
  };
  if (has(answer)) return answer;
  if (answer == IDCANCEL && has(IDNO)) return IDNO;
  if (answer == IDNO && has(IDCANCEL)) return IDCANCEL;
  if (answer == IDOK && has(IDYES)) return IDYES;
  if (answer == IDYES && has(IDOK)) return IDOK;
  // ButtonsOf gives at least one button, so front() exists. IDCANCEL for abort/retry/ignore ends
  // here as IDABORT.
  return buttons.front().id;
}

// Where a box sits: centred over the main window's client area, or alone on
// the screen when no window is shown.
struct Placement {
  int x, y;
  bool standalone;
};

Placement PlaceBox(int width, int height) {
  Wnd* main = MainWindow();
  if (main && main->visible && !main->iconic) {
    POINT off = MainClientOffset();
    RECT c = ClientRectOf(main);
    // A 240 x 118 box over a 640 x 480 client area gets x = 200 and y = off.y + 181. A box larger
    // than the area starts at its edge instead of outside it.
    return Placement{std::max(0, (int)(c.right - width) / 2), off.y + std::max(0, (int)(c.bottom - height) / 2), false};
  }
  // The backend window takes the size of the box itself, so the box fills it from 0, 0.
  return Placement{0, 0, true};
}

// The backend window shows only the box while no window of the program is
// shown (none yet, or the main window minimised). Lent to the box, it is
// given back as the main window had it: its title, its place, hidden or
// minimised; a box shown alone inside another one's loop gives it back to
// that box. Meanwhile it bears the box's caption, on the desktop's task bar
// too.
class StandaloneScreen;
// The innermost box holding the backend window, null when there is none.
StandaloneScreen* g_standalone = nullptr;

// Lives on the stack around RunModal, so the objects end in reverse order and outer_ makes them a
// stack.
class StandaloneScreen {
 public:
  StandaloneScreen(bool on, const std::string& captionUtf8, int width, int height)
      : on_(on && HasBackend()), caption_(captionUtf8) {
    if (!on_) return;
    outer_ = g_standalone;
    g_standalone = this;
    DesktopInfo d = GetDesktopInfo();
    x_ = (d.width - width) / 2;
    y_ = (d.height - height) / 2;
    width_ = width;
    height_ = height;
    Wnd* main = MainWindow();
    // Tells a minimised main window from a hidden or absent one, which decides how the destructor
    // gives the backend window back.
    mainMinimised_ = main && main->visible && main->iconic;
    Backend& b = GetBackend();
    b.OpenWindow(caption_, x_, y_, width, height);
    Lend();
  }
  ~StandaloneScreen() {
    if (!on_) return;
    g_standalone = outer_;
    Backend& b = GetBackend();
    // The outer box is still waiting for its answer, so the main window's state comes back only
    // when the outermost box goes.
    if (outer_) {
      outer_->Lend();
      return;
    }
    Wnd* w = MainWindow();
    // If the minimised main window was destroyed while the box was up, there is nothing to
    // minimise any more, and the backend window is hidden instead.
    if (!mainMinimised_ || !w) b.ShowWindow(false);
    if (!w) return;
    b.SetTitle(Cp932ToUtf8(w->text));
    SyncBackendGeometry(w);
    if (mainMinimised_) b.Minimize();
  }

 private:
  // Called by the constructor, and again by the destructor of a nested box on the outer one, so it
  // sets everything that the inner box changed.
  void Lend() {
    Backend& b = GetBackend();
    b.SetTitle(caption_);
    b.SetGeometry(x_, y_, width_, height_, Presentation::Windowed);
    b.ShowWindow(true);
    b.Activate();
  }

  bool on_;
  std::string caption_;
  StandaloneScreen* outer_ = nullptr;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool mainMinimised_ = false;
};

// The drawn box: caption strip, a body drawn by the owner, a row of buttons.
class DrawnBox : public ModalInput {
 public:
  std::string caption;
  std::vector<Button> buttons;
  // Index into buttons: the one that Return, Enter and Space press.
  int focus = 0;
  // The button under the pointer, -1 for none.
  int hot = -1;
  // Stays 0 until Finish(); MessageBoxA takes 0 as a box that closed without an answer.
  int result = 0;
  bool done = false;
  int cancelId = 0;  // the answer of Escape (0: none)
  // The overlay is added and removed by this address, so the box must not move in memory while it
  // is shown.
  PixelSurface surface;
  // Must be set before Enter(), which places the overlay with them.
  int x = 0, y = 0;

  // Paints over the whole surface, so a subclass calls it first and draws its body afterwards.
  void DrawFrame() {
    int w = surface.surface.width, h = surface.surface.height;
    FillSurface(&surface, RECT{0, 0, w, h}, kFace);
    FillSurface(&surface, RECT{0, 0, w, kCaptionHeight}, kCaption);
    FrameSurface(&surface, RECT{0, 0, w, h}, kBorder);
    DrawTextUtf8(&surface, RECT{8, 0, w - 8, kCaptionHeight}, caption, kCaptionText, UiFont(kFontPx, true),
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    for (size_t i = 0; i < buttons.size(); i++) {
      const Button& b = buttons[i];
      FillSurface(&surface, b.rect, (int)i == hot ? kButtonHot : kButton);
      FrameSurface(&surface, b.rect, (int)i == focus ? kButtonFocus : kBorder);
      DrawTextUtf8(&surface, b.rect, b.label, kText, UiFont(kFontPx), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }

  // Takes window coordinates, while the rects count from the box's corner. The right and bottom
  // edges are outside: with x = 200 and a button from 78 to 162, 278 hits and 362 misses.
  int ButtonAt(int px, int py) {
    for (size_t i = 0; i < buttons.size(); i++) {
      const RECT& r = buttons[i].rect;
      if (px - x >= r.left && px - x < r.right && py - y >= r.top && py - y < r.bottom) return (int)i;
    }
    return -1;
  }

  virtual void Redraw() = 0;

  void OnPointerMove(int px, int py) override {
    int b = ButtonAt(px, py);
    if (b != hot) {
      hot = b;
      Redraw();
    }
  }

  void OnPointerButton(int button, bool down, int px, int py) override {
    if (button != 0) return;
    int b = ButtonAt(px, py);
    if (down) {
      // A click counts only when press and release meet the same button. A press beside the
      // buttons stores -1, so sliding onto one and letting go does nothing.
      pressed_ = b;
    } else if (b >= 0 && b == pressed_) {
      Press(b);
    }
  }

  void OnKey(Key key, bool down) override {
    // Without buttons, Press(focus) would index an empty vector and the % n below would divide by
    // zero.
    if (!down || buttons.empty()) return;
    int n = (int)buttons.size();
    switch (key) {
      case Key::Return:
      case Key::KpEnter:
      case Key::Space:
        Press(focus);
        break;
      case Key::Escape:
        if (cancelId) Cancel();
        break;
      case Key::Left:
      case Key::Up:
        // Adding n keeps the left side from going negative: from 0 of 3 buttons, (0 + 3 - 1) % 3
        // is 2, the last one.
        focus = (focus + n - 1) % n;
        Redraw();
        break;
      case Key::Right:
      case Key::Down:
      case Key::Tab:
        focus = (focus + 1) % n;
        Redraw();
        break;
      default:
        break;
    }
  }

  virtual void Press(int index) { Finish(buttons[index].id); }
  virtual void Cancel() { Finish(cancelId); }
  // Also called for a dialog that was answered without being shown; Leave() then does nothing.
  void Finish(int id) {
    result = id;
    done = true;
    Leave();
  }

  // Shows the box above the windows and gives it the input.
  void Enter() {
    // Keeps PushModal and PopModal paired, one of each for a showing.
    if (shown_) return;
    shown_ = true;
    PushModal(this);
    AddOverlay(&surface, x, y);
  }
  // An answered box goes at once, also while its own loop waits below
  // another one (a screen's, run by a message the box's loop dispatched):
  // the picture and the input are that loop's again.
  void Leave() {
    // Finish() has usually been here before RunModal calls it again; a second PopModal must not
    // follow.
    if (!shown_) return;
    shown_ = false;
    RemoveOverlay(&surface);
    PopModal(this);
  }

  // Lays the buttons out along the bottom edge, centred.
  void LayoutButtons(int width, int height) {
    int bw = 84, bh = 26, gap = 10;
    // Two buttons take 2 * 84 + 10 = 178, so in a width of 240 they start at 31 and 125.
    // MessageBoxA counts on these sizes for its own width and height.
    int total = (int)buttons.size() * bw + ((int)buttons.size() - 1) * gap;
    int bx = (width - total) / 2, by = height - bh - 12;
    for (Button& b : buttons) {
      b.rect = RECT{bx, by, bx + bw, by + bh};
      bx += bw + gap;
    }
  }

 private:
  int pressed_ = -1;
  bool shown_ = false;
};

class MessageBoxUi : public DrawnBox {
 public:
  std::string text;
  RECT textRect{};
  void Redraw() override {
    DrawFrame();
    DrawTextUtf8(&surface, textRect, text, kText, UiFont(kFontPx), DT_LEFT | DT_WORDBREAK);
    MarkFrameDirty();
  }
};

// May return with done still false when the loop is broken off, so each caller supplies an answer
// for that case. The first picture is drawn here; later ones come from the input handlers.
void RunModal(DrawnBox* box, HWND owner) {
  box->Enter();
  box->Redraw();
  while (!box->done) {
    ModalStep();
    // Nothing left to show the box in, or nobody left to answer it.
    if ((owner && !Find(owner) && !MainWindow()) || SessionEnded()) break;
  }
  box->Leave();
}

// Line breaks are escaped so that a box stays on one line of the log.
void LogBox(const std::string& captionUtf8, const std::string& textUtf8, const std::string& answer) {
  LogEvent("box " + EscapeLineBreaks(captionUtf8) + " | " + EscapeLineBreaks(textUtf8) + " -> " + answer);
}

// ---- dialogs ---------------------------------------------------------------------------
constexpr int kBaseX = 6, kBaseY = 13;  // dialog units of the 8-point system font
// Four horizontal units make 6 pixels and eight vertical ones 13, rounded down: 7 units across
// give 10.
int DuX(int du) { return du * kBaseX / 4; }
int DuY(int du) { return du * kBaseY / 8; }

// The dialog's controls are real child windows. Redraw reads their texts afresh, so what the
// procedure changes shows up in the next picture. The window is kept as a handle and looked up at
// each use, as the procedure may destroy it.
class DialogUi : public DrawnBox {
 public:
  HWND dialog = nullptr;
  const DialogTemplate* tmpl = nullptr;
  // Deleted by DialogBoxParamA after the dialog.
  HBITMAP icon = nullptr;
  RECT iconRect{};

  void Redraw() override {
    Wnd* d = Find(dialog);
    if (!d) return;
    caption = Cp932ToUtf8(d->text);
    for (Button& b : buttons)
      if (HWND h = GetDlgItem(dialog, b.id); Wnd* bw = Find(h)) b.label = Cp932ToUtf8(bw->text);
    DrawFrame();
    for (HWND h : d->children) {
      Wnd* c = Find(h);
      // Push buttons are already drawn by DrawFrame from the buttons list.
      if (!c || !c->visible || c->kind != ControlKind::Static) continue;
      RECT r = c->rect;
      OffsetRect(r, 0, kCaptionHeight);
      DrawTextUtf8(&surface, r, Cp932ToUtf8(c->text), kText, UiFont(kFontPx), DT_LEFT | DT_WORDBREAK);
    }
    if (icon) {
      HDC dst = SurfaceDC(&surface);
      HDC src = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(src, icon);
      BitBlt(dst, iconRect.left, iconRect.top + kCaptionHeight, iconRect.right - iconRect.left,
             iconRect.bottom - iconRect.top, src, 0, 0, SRCCOPY);
      // A bitmap must not stay selected in a DC, or the later DeleteObject on the icon would fail.
      SelectObject(src, old);
      DeleteDC(src);
      DeleteDC(dst);
    }
    MarkFrameDirty();
  }

  void Press(int index) override {
    // A button reports to the dialog procedure, which ends the dialog.
    Command(buttons[index].id);
  }

  void Cancel() override {
    Command(IDCANCEL);
    // The procedure has the first say; if it leaves the dialog open, Escape closes it all the
    // same.
    if (!done) Finish(IDCANCEL);
  }

  void Command(int id) {
    Wnd* d = Find(dialog);
    if (!d || !d->dlgProc) return;
    d->dlgProc(dialog, WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)GetDlgItem(dialog, id));
    // Looked up again because the procedure may have destroyed the window. Unless EndDialog was
    // called, the dialog stays open.
    if ((d = Find(dialog)) && d->dialogEnded) Finish((int)d->dialogResult);
  }

  static void OffsetRect(RECT& r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
};

}  // namespace

bool WindowLentToABox() { return g_standalone != nullptr; }

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::vector<Button> buttons = ButtonsOf(type);
  // A path in the text names the program's folder as the player knows it.
  auto textOf = [&] { return WithRealFolderName(Cp932ToUtf8(text ? text : "")); };
  // Only a null caption gets the default title; an empty one stays empty.
  auto captionOf = [&] { return caption ? Cp932ToUtf8(caption) : std::string("エラー"); };

  if (HasBackend()) {
    if (std::optional<int> scripted = GetBackend().ScriptedAnswer(type)) {
      int answer = FitAnswer(*scripted, buttons);
      // An answered box is not drawn: its texts are only needed for the log.
      if (LogEnabled()) LogBox(captionOf(), textOf(), AnswerName(answer));
      return answer;
    }
  }
  const std::string textUtf8 = textOf();
  const std::string captionUtf8 = captionOf();

  MessageBoxUi box;
  box.caption = captionUtf8;
  box.text = textUtf8;
  box.buttons = buttons;
  for (const Button& b : buttons)
    if (b.id == IDCANCEL) box.cancelId = IDCANCEL;
  // A box with OK alone takes Escape as OK. Boxes without a cancel button, such as yes/no, keep 0,
  // and Escape does nothing there.
  if ((type & 0xF) == MB_OK) box.cancelId = IDOK;
  SIZE ts = MeasureTextUtf8(textUtf8, UiFont(kFontPx), 520);
  // 48 is the margin of 24 on both sides of the text, 94 a button with its gap. Text 300 wide over
  // three buttons gives max(348, 312) = 348.
  int width = std::max((int)ts.cx + 48, (int)buttons.size() * 94 + 30);
  width = std::max(width, (int)MeasureTextUtf8(captionUtf8, UiFont(kFontPx, true), 1000).cx + 40);
  width = std::max(width, 240);
  // Caption, gap, text, gap, button and bottom margin: text 16 high gives 24 + 20 + 16 + 20 + 26 +
  // 12 = 118, with the buttons at 80.
  int height = kCaptionHeight + 20 + (int)ts.cy + 20 + 26 + 12;
  box.surface.Resize(width, height);
  box.textRect = RECT{24, kCaptionHeight + 20, width - 24, kCaptionHeight + 20 + (int)ts.cy + 4};
  box.LayoutButtons(width, height);
  Placement p = PlaceBox(width, height);
  box.x = p.x;
  box.y = p.y;
  {
    // The block ends the loan of the backend window before the answer is logged and returned.
    StandaloneScreen screen(p.standalone, captionUtf8, width, height);
    RunModal(&box, owner);
  }
  // A result of 0 means the loop was broken off: Escape's answer stands in, or the first button's.
  int answer = box.result ? box.result : (box.cancelId ? box.cancelId : buttons.front().id);
  LogBox(captionUtf8, textUtf8, AnswerName(answer));
  return answer;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  HRSRC res = FindResourceA(instance, templateName, RT_DIALOG);
  if (!res) return -1;
  // The resource handle is here a pointer to the layer's own entry, whose data is a DialogTemplate
  // with UTF-8 texts; window texts are CP932.
  const DialogTemplate* t = (const DialogTemplate*)((const plat::ResourceEntry*)res)->data;
  int width = DuX(t->cx), height = DuY(t->cy) + kCaptionHeight;
  std::string title = Utf8ToCp932(t->title ? t->title : "");
  HWND dialog = CreateWindowExA(0, "#32770", title.c_str(), WS_POPUP | WS_CAPTION, 0, 0, width, height, owner,
                                nullptr, instance, nullptr);
  if (!dialog) return -1;
  Wnd* d = Find(dialog);
  d->dlgProc = proc;

  DialogUi ui;
  ui.dialog = dialog;
  ui.tmpl = t;
  for (int i = 0; i < t->itemCount; i++) {
    const DialogItemTemplate& it = t->items[i];
    // The far edges are converted from the sum, so neighbours meet without a gap: x = 5 with cx =
    // 5 ends at DuX(10) = 15, not at 7 + 7 = 14.
    RECT r{DuX(it.x), DuY(it.y), DuX(it.x + it.cx), DuY(it.y + it.cy)};
    std::string text = Utf8ToCp932(it.text ? it.text : "");
    switch (it.kind) {
      case DialogItemTemplate::kStatic:
        CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, dialog, (HMENU)(intptr_t)it.id, instance, nullptr);
        break;
      case DialogItemTemplate::kDefPushButton:
      case DialogItemTemplate::kPushButton: {
        CreateWindowExA(0, "BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, dialog, (HMENU)(intptr_t)it.id, instance, nullptr);
        Button b{it.id, it.text ? it.text : "", RECT{r.left, r.top + kCaptionHeight, r.right, r.bottom + kCaptionHeight}};
        if (it.kind == DialogItemTemplate::kDefPushButton) {
          d->defaultButton = it.id;
          // Taken before the push_back, so it is the index of this button.
          ui.focus = (int)ui.buttons.size();
        }
        ui.buttons.push_back(b);
        break;
      }
      case DialogItemTemplate::kIcon:
        ui.icon = (HBITMAP)LoadIconA(instance, MAKEINTRESOURCEA(it.iconId));
        // The icon is copied unscaled, so its size is fixed at 32 x 32 whatever the template says.
        ui.iconRect = RECT{r.left, r.top, r.left + 32, r.top + 32};
        break;
      case DialogItemTemplate::kEdit:
        break;
    }
  }
  // Must not be 0, or OnKey would ignore Escape.
  ui.cancelId = IDCANCEL;
  ui.surface.Resize(width, height);

  // Sent when all controls exist, so the procedure can fill them. It may also end or destroy the
  // dialog, hence the new lookup.
  if (proc) proc(dialog, WM_INITDIALOG, 0, param);
  d = Find(dialog);

  std::string captionUtf8 = d ? Cp932ToUtf8(d->text) : "";
  // Collected before the dialog runs, so the log has the texts it opened with.
  std::string texts;
  if (d)
    for (HWND h : d->children)
      if (Wnd* c = Find(h); c && c->kind == ControlKind::Static) {
        if (!texts.empty()) texts += "\n";
        texts += Cp932ToUtf8(c->text);
      }

  if (d && !d->dialogEnded) {
    std::optional<int> scripted = HasBackend() ? GetBackend().ScriptedAnswer(MB_OKCANCEL) : std::nullopt;
    if (scripted) {
      // OK presses the default button; anything else is Escape.
      ui.Command(*scripted == IDOK || *scripted == IDYES ? (d->defaultButton ? d->defaultButton : IDOK) : IDCANCEL);
      // The procedure may not have ended the dialog, and no further answer follows a scripted one.
      if (!ui.done) ui.Finish(*scripted == IDOK ? (d->defaultButton ? d->defaultButton : IDOK) : IDCANCEL);
    } else {
      Placement p = PlaceBox(width, height);
      ui.x = p.x;
      ui.y = p.y;
      StandaloneScreen screen(p.standalone, captionUtf8, width, height);
      while (!ui.done) {
        RunModal(&ui, owner);
        if (!ui.done) {
          // The loop was broken off, which counts as cancel.
          ui.Finish(IDCANCEL);
          break;
        }
      }
    }
  } else if (d) {
    // The procedure ended the dialog during WM_INITDIALOG, so it is not shown at all.
    ui.Finish((int)d->dialogResult);
  }
  INT_PTR result = ui.result;
  // Finish() keeps only an int; the window still has the full INT_PTR given to EndDialog.
  if ((d = Find(dialog)) && d->dialogEnded) result = d->dialogResult;
  LogBox(captionUtf8, texts, std::to_string((long long)result));
  if (ui.icon) DeleteObject(ui.icon);
  DestroyWindow(dialog);
  return result;
}

// Only marks the window. DialogBoxParamA destroys it later, so the procedure can go on using the
// handle until it returns.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  Wnd* d = Find(dialog);
  if (!d || d->kind != ControlKind::Dialog) return FALSE;
  d->dialogEnded = true;
  d->dialogResult = result;
  return TRUE;
}
