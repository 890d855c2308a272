// Input at the message windows: the window buttons and their functions, the
// button-down look, the right click that hides and shows the windows, the
// hover of every pass and the menu bar of the full-screen modes.
#include <cstring>

#include "app/app_base.h"
#include "app/display.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/blit.h"
#include "gfx/sprite_draw.h"
#include "gfx/virtual_screen.h"
#include "scene/choices.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "script/frame.h"

namespace {

bool Skipping() { return g_nMessageMode == MM_SKIPHELD || g_nMessageMode == MM_SKIP; }

const char kNoWindowAtPrompt[] = "PND_FPROMPT がアクティブなウィンドウのない状態で発行されました。";
const char kNoWindowAtChoice[] = "PND_SLCT がアクティブなウィンドウのない状態で発行されました。";

// Runs a window button's function: 1 when its pressed look is to stay (a
// completed load, a settings change), which also means the button may no
// longer exist.
int RunWindowButton(const ButtonRecord* b) {
  CKivBase* engine = g_app.m_pEngine;
  const char* name = b->name;
  if (strcmp(name, "savemenu") == 0) {
    OpenSaveMenu();
  } else if (strcmp(name, "loadmenu") == 0) {
    return OpenLoadMenu() ? 1 : 0;
  } else if (strcmp(name, "calllog") == 0) {
    // Posted, not sent, so the wheel message is handled after this click has returned. The high
    // word of 0x10000 is a wheel delta of 1, a turn upwards.
    PostMessageA(g_hWnd, WM_MOUSEWHEEL, 0x10000, 0);
  } else if (strcmp(name, "startskip") == 0) {
    if (g_nMessageMode != MM_LOCKED) ToggleSkipMode();
  } else if (strcmp(name, "quicksave") == 0) {
    if (engine) engine->QuickSave();
  } else if (strcmp(name, "quickload") == 0) {
    return QuickLoad() ? 1 : 0;
  } else if (strcmp(name, "automode") == 0) {
    // Any value other than 1 counts as off and becomes 1.
    g_bAutoMode = g_bAutoMode == 1 ? 0 : 1;
  } else if (strcmp(name, "config") == 0) {
    return engine && engine->RunConfigMode() ? 1 : 0;
  }
  return 0;
}

// Both edges are inclusive: left 10 and width 5 hold x from 10 to 14. A width or height of 0 holds
// nothing.
bool Holds(int left, int top, int width, int height, int x, int y) {
  return x >= left && x <= left + width - 1 && y >= top && y <= top + height - 1;
}

}  // namespace

// A script button's cell with its caption (shadow first), presented.
void RedrawScriptButton(ButtonRecord* b, int cell) {
  const int x = b->image.x, y = b->image.y;
  RedrawButtonSprite(b, x, y, cell, b->image.cells, 3, 1);
  DrawButtonCaption(b, g_pPixScreen);
  PresentArea(x, y, b->image.width, ImageCellHeight(b->image));
}

// Takes a button off the screen by putting back what lies beneath it: the composed window while
// the current one is shown, otherwise the bare scene.
void EraseScriptButton(const ButtonRecord* b) {
  if (!b || !g_pPixScreen || !g_pPixScene) return;
  const int x = b->image.x, y = b->image.y, width = b->image.width, height = ImageCellHeight(b->image);
  if (MsgWindowRecord* w = CurrentWindow(); w && w->shown == kWindowShown) {
    RestoreWindowArea(x, y, width, height, g_pPixScreen, x, y);
  } else {
    // The right and bottom edges are the last pixels inside: x 100 and width 50 give 149.
    const RECT area{x, y, x + width - 1, y + height - 1};
    CopyBufferRect(&area, g_pPixScene, g_pPixScreen, nullptr);
  }
  PresentArea(x, y, width, height);
}

namespace {

void HoverScriptButtons(int x, int y) {
  if (!g_ppButtons) return;
  for (ButtonRecord** p = g_ppButtons; !IsListEnd(*p); p++) {
    ButtonRecord* b = *p;
    // Empty entries are skipped rather than ending the list; the end has its own marker, tested by
    // IsListEnd.
    if (!b || b->state == 3 || !ImageLoaded(b->image)) continue;
    if (!Holds(b->image.x, b->image.y, b->image.width, ImageCellHeight(b->image), x, y)) {
      // Just a highlighted button (state 1) falls back to 0 when the pointer leaves. One in state
      // 2 keeps its look.
      if (b->state == 1) {
        b->state = 0;
        RedrawScriptButton(b, 0);
      }
      continue;
    }
    // A button in state 2 under the pointer ends the pass, so buttons after it in the list keep
    // their present look.
    if (b->state == 2) break;
    b->state = 1;
    RedrawScriptButton(b, 1);
  }
}

void HoverLogButtons(int x, int y) {
  if (g_ppLogButtons) {
    for (int i = 0; i < kLogButtons; i++) {
      ButtonRecord* b = g_ppLogButtons[i];
      if (!b || !ImageLoaded(b->image)) continue;
      const SpriteRecord& r = b->image;
      // Unlike Holds, the comparisons are strict, so the outermost pixels do not count. The image
      // stacks three cells, hence a third of its height.
      const bool inside = x > r.x && x < r.x + r.width && y > r.y && y < r.y + r.height / 3;
      // State 2 does not outlast a pass: it drops to 0 here, and the next pass sets 1 if the
      // pointer is still inside.
      b->state = inside && b->state != 2 ? 1 : 0;
      RedrawButtonSprite(b, r.x, r.y, b->state, r.cells, 3, 1);
      PresentArea(r.x, r.y, r.width, ImageCellHeight(r));
    }
  }
  LogHitTestVoice(x, y);
}

}  // namespace

// Finds the current window's button under the pointer and returns 1 if there is one. With act 0
// that is all it does. With act and pressOnly set it paints the pressed look and stops; with act
// alone it also runs the button's function.
int HandleWindowButton(int act, int pressOnly) {
  MsgWindowRecord* w = CurrentWindow();
  if (!w) return 0;
  int px = 0, py = 0;
  GetMouseGamePosXY(&px, &py);
  ButtonRecord* hit = nullptr;
  for (ButtonRecord* b = w->buttons; b; b = b->next) {
    if (b->state == 3 || !ImageLoaded(b->image)) continue;
    // Button positions are relative to the window. The search does not stop at a match, so of
    // overlapping buttons the last in the list wins.
    if (Holds(w->x + b->image.x, w->y + b->image.y, b->image.width, ImageCellHeight(b->image), px, py)) hit = b;
  }
  if (!hit) {
    // A press that was released off its button leaves no pressed look behind.
    if (act && !pressOnly)
      for (ButtonRecord* b = w->buttons; b; b = b->next) b->pressLatch = 0;
    return 0;
  }
  if (!act) return 1;
  {
    // The block ends the life of acc before the button's function runs, which may open a whole
    // menu.
    CUBitBlt acc;
    const int x = w->x + hit->image.x, y = w->y + hit->image.y, height = ImageCellHeight(hit->image);
    RestoreWindowAreaFrom(w, x, y, hit->image.width, height, g_pPixScreen, g_pPixScene, x, y);
    // The pressed look is the third cell: with cells 30 high it starts at row 60. The background
    // is restored first so that the previous look does not show through.
    DrawSpriteCell(&hit->image, 0, 2 * height, hit->image.width, height, x, y, g_pPixScreen, 255);
    PresentArea(x, y, hit->image.width, height, &acc);
  }
  hit->pressLatch = 2;
  if (pressOnly) return 1;
  // After a result of 1 the button may be gone, so hit must not be touched again.
  if (!RunWindowButton(hit)) hit->pressLatch = 0;
  return 1;
}

int OpenSaveMenu() {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine) return 0;
  int result = engine->RunSaveMode();
  // While a choice is waiting, the pointer returns to the first item, here just for a nonzero
  // result; OpenLoadMenu does it whatever the result.
  if (result && g_nWaitState == PND_SLCT) MovePointerToFirstChoice();
  return result;
}

int OpenLoadMenu() {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine) return 0;
  int result = engine->RunLoadMode();
  if (g_nWaitState == PND_SLCT) MovePointerToFirstChoice();
  return result;
}

int QuickLoad() {
  CKivBase* engine = g_app.m_pEngine;
  return engine ? engine->LoadQuickSlot() : 0;
}

// Returns 1 when the click was used up by bringing hidden windows back. A single visible window is
// enough to make it return 0.
int ShowWindowsOnClick(int, int clickKind) {
  if (AnyMsgWindowShown()) return 0;
  // An automatic advance leaves windows hidden by the player hidden.
  if (clickKind == 0) return 0;
  if (!AnyMsgWindowHiddenByPlayer()) return 0;
  RedrawScene(0);
  PresentArea(0, 0, 800, 600);
  return 1;
}

void OnClickPress() {
  // The hover first goes to where the press is: the press may come with a
  // move of the pointer that no pass has drawn yet (a touch screen or a pen
  // brings both at once), and the choice under the press must be the
  // highlighted one for the release to pick it.
  OnMouseMove(g_hWnd);
  // While skipping, a press counts just at a choice or at script buttons, where the script needs
  // an answer.
  if (Skipping() && g_nWaitState != PND_SLCT && g_nWaitState != PND_BTN) return;
  MsgWindowRecord* w = CurrentWindow();
  switch (g_nWaitState) {
    case PND_PPROMPT:
      if (!w) {
        ShowScriptBox(kNoWindowAtPrompt, "デバッグ");
      } else {
        HandleWindowButton(1, 1);
      }
      break;
    case PND_FPROMPT:
    case PND_SLCT:
      if (!w) {
        ShowScriptBox(g_nWaitState == PND_SLCT ? kNoWindowAtChoice : kNoWindowAtPrompt, "デバッグ");
      } else if (w->shown == kWindowShown) {
        HandleWindowButton(1, 1);
      }
      break;
    case PND_PAUSE:
      // Unlike at the prompts, a missing window is no error during a pause; the press is simply
      // ignored.
      if (w && w->shown == kWindowShown) HandleWindowButton(1, 1);
      break;
    case PND_BTN:
      HandleBtnsetClick(1);
      break;
    case PND_LOG:
      HandleLogButton(1);
      break;
    default:
      break;
  }
}

void ReturnRbtnValue() {
  CKivBase* engine = g_app.m_pEngine;
  // The value -1 means that a right click gives no answer: the script buttons go on waiting.
  if (!engine || engine->m_nRbtnValue == -1) return;
  SetResultVariable(engine->m_nRbtnValue);
  g_nWaitState = PND_NONE;
}

void OnRightClick() {
  // The first right click during a skip just ends the skip; the windows stay as they are.
  if (g_nMessageMode == MM_SKIP) {
    g_nMessageMode = MM_NORMAL;
    return;
  }
  switch (g_nWaitState) {
    case PND_PPROMPT:
    case PND_FPROMPT:
    case PND_SLCT: {
      // Two shown windows are both marked hidden and the scene is redrawn with 1. The next right
      // click finds both hidden by the player and redraws with 0. Windows in other states do not
      // count, and without a counted one nothing is redrawn.
      bool hide = false, any = false;
      for (int i = 0; MsgWindowRecord* w = MessageWindow(i); i++) {
        if (w->shown == kWindowShown) {
          w->shown = kWindowHiddenByPlayer;
          hide = any = true;
        } else if (w->shown == kWindowHiddenByPlayer) {
          hide = false;
          any = true;
        }
      }
      if (!any) break;
      RedrawScene(hide ? 1 : 0);
      PresentArea(0, 0, 800, 600);
      break;
    }
    case PND_BTN:
      ReturnRbtnValue();
      break;
    case PND_LOG:
      LeaveLog();
      break;
    default:
      break;
  }
}

// Returns 0 with x and y untouched when the window is not the active one, so callers must drop the
// pass. Note the order of the parameters: y comes before x.
int TrackMenuBar(HWND hWnd, int* y, int* x) {
  if (!hWnd || GetActiveWindow() != hWnd) return 0;
  GetMouseGamePosXY(x, y);
  if (g_nDisplayMode == 1 || g_nDisplayMode == 2) {
    // The menu appears while the pointer is in the top half of a menu bar's height: with a height
    // of 20, at y up to 10.
    const int attach = *y <= GetSystemMetrics(SM_CYMENU) / 2 ? 1 : 0;
    // The menu is changed just when the wanted state differs, not on every pass. Detaching with
    // SetMenu does not destroy g_hMenu, so it can be attached again.
    if (attach != g_bMenuShown) {
      SetMenu(hWnd, attach ? g_hMenu : nullptr);
      DrawMenuBar(hWnd);
      g_bMenuShown = attach;
    }
  }
  return 1;
}

void OnMouseMove(HWND hWnd) {
  int x = 0, y = 0;
  if (!TrackMenuBar(hWnd, &y, &x)) return;
  switch (g_nWaitState) {
    case PND_PPROMPT:
    case PND_FPROMPT:
    case PND_PAUSE:
    case PND_SLCT: {
      MsgWindowRecord* w = CurrentWindow();
      if (!w || w->shown != kWindowShown) break;
      HoverWindowButtons(w);
      if (g_nWaitState != PND_SLCT) break;
      int item = -1;
      // The first item holding the pointer wins, and -1 stands for none. Item positions are
      // relative to the window.
      for (int i = 0; i < g_nChoiceCount && i < kMaxChoices && item < 0; i++) {
        const ChoiceRecord* c = g_apChoices[i];
        if (c && Holds(w->x + c->x, w->y + c->y, c->w, c->h, x, y)) item = i;
      }
      // Redrawn just on a change; moving off all items passes -1.
      if (item != g_nCurChoice) HighlightChoiceItem(item);
      break;
    }
    case PND_BTN:
      HoverScriptButtons(x, y);
      break;
    case PND_LOG:
      HoverLogButtons(x, y);
      break;
    default:
      break;
  }
}
