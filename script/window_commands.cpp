// The window, button and gauge commands: "wnd" and "wbl" configure the
// message windows and the backlog view's window, "btn" and "btnset" the
// script buttons, "gg" the gauges; "cls", "wndon" and "wndoff" clear, fade in
// and fade out the current window; the rest switch buttons and gauges and
// the script-button wait.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/base.h"
#include "base/globals.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "gfx/transitions.h"
#include "gfx/virtual_screen.h"
#include "scene/choices.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene/scene_records.h"
#include "screens/config.h"
#include "script/command_args.h"
#include "script/commands.h"
#include "script/frame.h"
#include "script/line_step.h"

namespace {

const char kDebug[] = "デバッグ";

// The first 32-bit word of an argument slot: 0 for an argument not given, an
// integer 0 or an empty text.
uint32_t FirstWord(int index) {
  if (index < 0 || index >= kArgSlotCount || ArgType(index) == kArgEmpty) return 0;
  uint32_t word;
  memcpy(&word, g_ArgSlots[index], sizeof word);
  return word;
}

bool IsInt(int index) { return ArgType(index) == kArgInt; }
bool IsText(int index) { return ArgType(index) == kArgString; }

CArc* GraphicsArchive() { return g_app.m_pEngine ? &g_app.m_pEngine->m_GrpArc : nullptr; }

// A picture into an image record, at its own size, neither filtered nor expanded.
int LoadImage(SpriteRecord* image, const char* name) { return LoadSpriteImage(image, name, 0, GraphicsArchive(), 0, 0); }

// Square cells stacked vertically: cells - 1 := height / width - 1.
void SquareCells(SpriteRecord* image) {
  image->cells = (int8_t)(image->width > 0 && image->height >= image->width ? image->height / image->width - 1 : 0);
  image->cell = 0;
}

// Frame image of a window or the backlog view's window: loaded, placed, and
// the window grown to it; an empty name removes it (unless `alwaysLoad`).
void SetFrameImage(MsgWindowRecord* w, const char* name, int x, int y, bool alwaysLoad) {
  if (!name[0] && !alwaysLoad) {
    ReleaseImageRecord(&w->frame);
    return;
  }
  LoadImage(&w->frame, name);
  w->frame.x = (int16_t)x;
  w->frame.y = (int16_t)y;
  w->width = std::max<int16_t>(w->width, w->frame.width);
  w->height = std::max<int16_t>(w->height, w->frame.height);
}

void AppendWindowButtonFromArgs(MsgWindowRecord* w) {
  const char* image = ArgText(2);
  if (!image[0]) {
    FreeWindowButtons(w);
    return;
  }
  ButtonRecord* b = AppendWindowButton(w);
  if (!b) return;
  LoadImage(&b->image, image);
  b->image.cells = 2;
  b->image.cell = 0;
  CopyCut(b->name, sizeof b->name, ArgText(3));
  b->image.x = (int16_t)ArgInt(4);
  b->image.y = (int16_t)ArgInt(5);
  b->state = 0;
  b->pressLatch = 0;
  if (FirstWord(6) != 0) {
    b->hoverImage = NewSpriteRecord(0, 0);
    if (b->hoverImage) {
      LoadImage(b->hoverImage, ArgText(6));
      b->hoverImage->cells = 0;
      b->hoverImage->x = (int16_t)ArgInt(7);
      b->hoverImage->y = (int16_t)ArgInt(8);
    }
  }
}

// One selector of "wnd" applied to one window.
void ConfigureWindow(MsgWindowRecord* w, int selector, bool all) {
  switch (selector) {
    case 1:
      w->width = (int16_t)ArgInt(2);
      w->height = (int16_t)ArgInt(3);
      break;
    case 2:
      w->x = (int16_t)ArgInt(2);
      w->y = (int16_t)ArgInt(3);
      break;
    case 4:
      w->originX = w->cursorX = (int16_t)ArgInt(2);
      w->originY = w->cursorY = (int16_t)ArgInt(3);
      w->lineGap = (int8_t)ArgInt(4);
      w->charGap = (int8_t)ArgInt(5);
      w->lines = (int8_t)ArgInt(6);
      w->columns = (int8_t)ArgInt(7);
      break;
    case 5: {
      w->bgX = (int16_t)ArgInt(2);
      w->bgY = (int16_t)ArgInt(3);
      w->bgWidth = (int16_t)ArgInt(4);
      w->bgHeight = (int16_t)ArgInt(5);
      const uint32_t colour = (uint32_t)ArgInt(6);
      w->bgColor[0] = (uint8_t)(colour >> 16);
      w->bgColor[1] = (uint8_t)(colour >> 8);
      w->bgColor[2] = (uint8_t)colour;
      w->opacity = (uint8_t)g_nWindowOpacity;
      break;
    }
    case 6:
      SetFrameImage(w, ArgText(2), ArgInt(3), ArgInt(4), all);
      break;
    case 7: {
      LoadImage(&w->pagePrompt, ArgText(2));
      const int x = ArgInt(3), y = ArgInt(4);
      w->pagePrompt.x = (int16_t)x;
      w->pagePrompt.y = (int16_t)y;
      w->pagePromptAnchor = (int8_t)(x == -1 || y == -1 ? -1 : 0);
      SquareCells(&w->pagePrompt);
      break;
    }
    case 8:
      LoadImage(&w->linePrompt, ArgText(2));
      SquareCells(&w->linePrompt);
      break;
    case 9:
      if (!all) AppendWindowButtonFromArgs(w);
      break;
    default:
      break;
  }
}

bool IsWindowSelector(int selector) { return selector == 1 || selector == 2 || (selector >= 4 && selector <= 9); }

// The selectors that change how a window looks on the screen: its size,
// place, background rectangle, frame image and buttons.
bool ChangesLook(int selector) {
  return selector == 1 || selector == 2 || selector == 5 || selector == 6 || selector == 9;
}

// A selector applied to one window. A shown window whose look it changes is
// drawn again at once, with its page, as it is drawn whenever it is shown
// again (two right clicks, a load): the next message is typed into the
// window as it now looks, not into the old one up to the next page. Where
// the window stood comes back from the scene first.
void ConfigureWindowOnScreen(MsgWindowRecord* w, int selector, bool all) {
  const bool redraw = w->shown == kWindowShown && ChangesLook(selector);
  const RECT before = WindowDrawnArea(w);
  ConfigureWindow(w, selector, all);
  if (!redraw) return;
  CopyBufferRect(&before, g_pPixScene, g_pPixScreen, nullptr);
  PresentArea(before.left, before.top, before.right - before.left + 1, before.bottom - before.top + 1);
  ShowWindowWithPage(w, 1);
}

// ---- fades of the current window -------------------------------------------------------

struct ScreenView {
  CBuffer buffer;
  explicit ScreenView(VirtualScreen* screen) {
    InitImageHeader(&buffer, 800, 32, 600, screen ? screen->pixels : nullptr);
    buffer.m_pMmx = &g_pGround->m_bMmx;
  }
};

void CopyScreen(VirtualScreen* from, VirtualScreen* to) {
  if (from && to) VsBlit(799, 599, 0, 0, 0, 0, from, to);
}

bool Skipping() { return g_nMessageMode == MM_SKIPHELD || g_nMessageMode == MM_SKIP; }

// The nested loop of a window fade: calls step(progress 0..255) every 33 ms
// or more until the progress reaches 256 or Ctrl is held. False when the
// program quits or returns to the title meanwhile (the fade then ends at once).
template <class Step>
bool RunFade(DWORD duration, Step step) {
  CKivBase* engine = g_app.m_pEngine;
  CKeyManager* keys = g_app.m_pKeyManager;
  const DWORD start = GetProgramTime();
  DWORD last = start - 33;
  for (;;) {
    const DWORD before = GetProgramTime();
    if (!engine || !engine->PumpMessage() || engine->m_bToTitle || engine->m_bQuit) return false;
    const DWORD now = GetProgramTime();
    if (now - last >= 33) {
      last = now;
      uint64_t progress = (uint64_t)(now - start) * 256 / duration;
      if (Skipping() || g_bEffectCut == 1) progress = 256;
      if (progress >= 256 || (keys && keys->Check(128, nullptr))) return true;
      step((int)progress);
      BlitToWindow(0, 0, 800, 600, 0, 0, nullptr);
    }
    // The clock must move on also where pumping does not sleep.
    if (GetProgramTime() == before) Sleep(1);
  }
}

// ---- gauges ------------------------------------------------------------------------------

const char kNoGauge[] = "gg コマンドのゲージ番号指定が間違っています。";

// Selectors 1 to 8 of "gg" on one gauge; value and value2 count only as integers.
void ConfigureGauge(GaugeRecord* g, int selector, int value, int value2) {
  switch (selector) {
    case 1:
      g->width = (int16_t)value;
      g->height = (int16_t)value2;
      break;
    case 2:
      g->x = (int16_t)value;
      g->y = (int16_t)value2;
      break;
    case 3:
      g->tintPercent = (int8_t)value;
      break;
    case 4:
      g->maximum = (int16_t)value;
      break;
    case 5:
      g->direction = (int16_t)value;
      break;
    case 6:
      g->colour[0] = (uint8_t)(value >> 16);
      g->colour[1] = (uint8_t)(value >> 8);
      g->colour[2] = (uint8_t)value;
      break;
    case 7:
      g->value = (int16_t)value;
      break;
    case 8:
      g->value = (int16_t)((int64_t)value * g->maximum / 100);
      break;
    default:
      break;
  }
}

// The bar of a shown gauge. While the scene screen shows the layers, the
// gauge's place on it is made again from them (the next screen) with the
// shown bars, which the scene holds as its own: a bar shorter than the one
// drawn there before leaves nothing of it, a tinted one is not tinted twice;
// that place then goes to the presented screen. After a fade to black or
// white the scene screen is no picture of the layers: the gauge's rectangle
// is restored on the presented screen from it, then the filled part
// (reaching two rows below the bar) tinted from it, cut to the screen.
void DrawGaugeBar(const GaugeRecord* g) {
  if (!g_pPixScreen || !g_pPixScene) return;
  CKivBase* engine = g_app.m_pEngine;
  if (engine && engine->m_nSpriteChangeState == 0 && g_pVsNext) {
    const int64_t filled = g->maximum == 0 ? 0 : (int64_t)g->width * g->value / g->maximum;
    const int width = (int)std::clamp<int64_t>(std::max<int64_t>(g->width, filled), 0, 800);
    const RECT place{g->x, g->y, g->x + width - 1, g->y + g->height + 1};
    CopyBufferRect(&place, g_pVsNext->pixels, g_pPixScene, nullptr);
    DrawShownGauges(g_pPixScene, &place);
    CopyBufferRect(&place, g_pPixScene, g_pPixScreen, nullptr);
    PresentArea(g->x, g->y, width, g->height + 2);
    return;
  }
  RECT area{g->x, g->y, g->x + g->width - 1, g->y + g->height - 1};
  CopyBufferRect(&area, g_pPixScene, g_pPixScreen, nullptr);
  if (g->maximum == 0) return;
  const int64_t filled = (int64_t)g->width * g->value / g->maximum;
  RECT bar{g->x, g->y, (LONG)std::min<int64_t>(g->x + filled - 1, 799), std::min(g->y + g->height + 1, 599)};
  bar.left = std::max<LONG>(bar.left, 0);
  bar.top = std::max<LONG>(bar.top, 0);
  if (bar.right >= bar.left && bar.bottom >= bar.top)
    FillTintRect(&bar, g->tintPercent, g_pPixScreen, g_pPixScene, g->colour[0], g->colour[1], g->colour[2]);
  PresentArea(g->x, g->y, std::max<int>(g->width, (int)filled), g->height + 2);
}

// ---- script buttons ---------------------------------------------------------------------

// A script button's pixel block replaced by a zero-filled one of width x
// height x 4 bytes with a new palette. The loaded picture goes with the old
// block (the record shows nothing until "btnset" loads one).
void ReplaceButtonBlock(ButtonRecord* b, int width, int height) {
  // At most the block of a 2048 x 2048 picture.
  if (width <= 0 || height <= 0 || (int64_t)width * height > 2048 * 2048) return;
  const DWORD bytes = (DWORD)width * (DWORD)height * 4;
  BYTE* pixels = static_cast<BYTE*>(EngineAlloc(bytes));
  BYTE* palette = static_cast<BYTE*>(EngineAlloc(1024));
  if (!pixels || !palette) {
    EngineFree(pixels);
    EngineFree(palette);
    return;
  }
  ReleaseImageRecord(&b->image);
  b->image.pixels = pixels;
  b->image.pixelBytes = bytes;
  b->image.palette = palette;
}

void SwitchButtonOff(ButtonRecord* b) {
  b->shown = 0;
  b->state = 3;
  b->caption[0] = 0;
}

// Buttons of a command's first argument: every one for -1.
template <class Action>
void ForButtons(int n, Action action) {
  if (n == -1) {
    for (int i = 0; ButtonRecord* b = ScriptButton(i); i++) action(b);
  } else if (ButtonRecord* b = ScriptButton(n)) {
    action(b);
  }
}

void BtnSetBox(int argument) {
  char text[96];
  snprintf(text, sizeof text, "btnsetコマンドの第%d引数に不正な値が渡されました。", argument);
  ShowScriptBox(text, kDebug);
}

}  // namespace

// ---- windows ------------------------------------------------------------------------------

void CmdWnd() {
  const int window = ArgInt(0), selector = ArgInt(1);
  if (!IsWindowSelector(selector)) {
    int count = window;
    if (count <= 0) {
      ShowScriptBox("wnd 数指定に 0 以下は渡せません。", kDebug);
      count = 1;
    }
    CreateMessageWindows(count);
    return;
  }
  if (window == -1) {
    for (int i = 0; MsgWindowRecord* w = MessageWindow(i); i++) ConfigureWindowOnScreen(w, selector, true);
  } else if (MsgWindowRecord* w = MessageWindow(window)) {
    ConfigureWindowOnScreen(w, selector, false);
  }
}

void CmdWbl() {
  const int selector = ArgInt(0);
  if (selector == 0) {
    PostMessageA(g_hWnd, WM_MOUSEWHEEL, 0x10000, 0);
    return;
  }
  if (!EnsureLogRecords()) return;
  MsgWindowRecord* w = LogWindow();
  switch (selector) {
    case 1:
      w->width = (int16_t)ArgInt(1);
      w->height = (int16_t)ArgInt(2);
      break;
    case 2:
      w->x = (int16_t)ArgInt(1);
      w->y = (int16_t)ArgInt(2);
      break;
    case 4: {
      w->originX = w->cursorX = (int16_t)ArgInt(1);
      w->originY = w->cursorY = (int16_t)ArgInt(2);
      w->lineGap = (int8_t)ArgInt(3);
      w->charGap = (int8_t)ArgInt(4);
      w->columns = (int8_t)ArgInt(6);
      // The lines that fit; a line of no height leaves the count as it is.
      const int line = w->lineGap + g_nFontSize;
      if (line > 0) w->lines = (int8_t)((w->height - 2 * w->originY) / line);
      break;
    }
    case 5: {
      w->bgX = (int16_t)ArgInt(1);
      w->bgY = (int16_t)ArgInt(2);
      w->bgWidth = (int16_t)ArgInt(3);
      w->bgHeight = (int16_t)ArgInt(4);
      const uint32_t colour = (uint32_t)ArgInt(5);
      w->bgColor[0] = (uint8_t)(colour >> 16);
      w->bgColor[1] = (uint8_t)(colour >> 8);
      w->bgColor[2] = (uint8_t)colour;
      w->opacity = (uint8_t)ArgInt(6);
      break;
    }
    case 6:
      SetFrameImage(w, ArgText(1), ArgInt(2), ArgInt(3), false);
      break;
    case 9: {
      const int index = ArgInt(2);
      if (index < 0 || index >= kLogButtons) break;
      ButtonRecord* b = g_ppLogButtons[index];
      LoadImage(&b->image, ArgText(1));
      b->image.x = (int16_t)ArgInt(3);
      b->image.y = (int16_t)ArgInt(4);
      b->image.cells = 2;
      b->image.cell = 0;
      b->state = 0;
      b->pressLatch = 0;
      break;
    }
    default:
      break;
  }
}

void CmdCls() {
  MsgWindowRecord* w = MessageWindow(ArgInt(0));
  if (!w) return;
  w->cursorX = w->originX;
  w->cursorY = w->originY;
  w->column = w->line = 0;
  // The page goes with the window's text: a reprint does not bring back
  // what was cleared.
  if (w == CurrentWindow()) ClearPageTextToCursor(w);
  ShowMessageWindow(w, 1, 1);
}

void CmdWndOn() {
  MsgWindowRecord* w = CurrentWindow();
  if (!w) {
    ShowScriptBox("カレントウィンドウが指定されていません。", kDebug);
    return;
  }
  if (w->shown != kWindowHiddenForEffect) return;
  w->shown = kWindowShown;
  const int ms = ArgInt(0);
  const DWORD duration = ms > 0 ? (DWORD)ms : 100;
  CopyScreen(g_pVsNext, g_pVsPrev);
  ComposeScene(1);
  DrawMessageWindow(2, w, 1);
  EnterEffectWait();
  ScreenView screen(g_pVsScreen), prev(g_pVsPrev), scene(g_pVsScene);
  const bool finished = RunFade(duration, [&](int progress) {
    CopyImageRect(&prev.buffer, &screen.buffer, 0, 0, 800, 600, 0, 0);
    AlphaBlendConst32(&scene.buffer, &screen.buffer, 0, 0, 800, 600, 0, 0, progress);
  });
  if (!finished) return;
  CopyScreen(g_pVsScene, g_pVsScreen);
  ComposeScene(0);
  CopyScreen(g_pVsScene, g_pVsPrev);
  ReleaseWaitState();
  AllowSaveAndLoad();
  g_bRunFrameProc = 0;
  BlitToWindow(0, 0, 800, 600, 0, 0, nullptr);
}

void CmdWndOff() {
  MsgWindowRecord* w = CurrentWindow();
  if (!w) {
    ShowScriptBox("カレントウィンドウが指定されていません。", kDebug);
    return;
  }
  if (w->shown != kWindowShown) return;
  w->shown = kWindowHiddenForEffect;
  // The window comes back without its text.
  ClearPageTextToCursor(w);
  const int ms = ArgInt(0);
  if (ms <= 0) {
    // At once, without a wait: the layers with the weather and the gauges.
    CopyScreen(g_pVsNext, g_pVsScreen);
    DrawWeatherOverlay(g_pVsScreen, 0);
    DrawShownGauges(g_pPixScreen);
    BlitToWindow(0, 0, 800, 600, 0, 0, nullptr);
    return;
  }
  CopyScreen(g_pVsScreen, g_pVsPrev);
  ComposeScene(0);
  EnterEffectWait();
  ScreenView screen(g_pVsScreen), prev(g_pVsPrev), scene(g_pVsScene);
  const bool finished = RunFade((DWORD)ms, [&](int progress) {
    TransCrossBlend(&prev.buffer, &screen.buffer, &scene.buffer, (float)progress / 256.0f);
  });
  if (!finished) return;
  // The last step may have left some of the window; the fade ends on the scene.
  CopyScreen(g_pVsScene, g_pVsScreen);
  CopyScreen(g_pVsScene, g_pVsPrev);
  ReleaseWaitState();
  AllowSaveAndLoad();
  g_bRunFrameProc = 0;
  BlitToWindow(0, 0, 800, 600, 0, 0, nullptr);
}

// ---- script buttons ---------------------------------------------------------------------

void CmdBtn() {
  const int button = ArgInt(0), selector = ArgInt(1);
  if (selector != 1 && selector != 2) {
    CreateScriptButtons(button);
    return;
  }
  if (!AnyScriptButton()) {
    ShowScriptBox("btn コマンドのボタン番号指定が間違っています。", kDebug);
    return;
  }
  const int a = ArgInt(2), b = ArgInt(3);
  ForButtons(button, [&](ButtonRecord* r) {
    if (selector == 1) {
      ReplaceButtonBlock(r, a, b);
    } else {
      r->image.x = (int16_t)a;
      r->image.y = (int16_t)b;
    }
  });
}

void CmdBtnSet() {
  if (!IsInt(0)) {
    BtnSetBox(1);
    return;
  }
  const bool imageOk = IsText(1);
  if (!imageOk) BtnSetBox(2);
  if (!IsInt(2)) BtnSetBox(3);
  if (!IsInt(3)) BtnSetBox(3);
  ButtonRecord* b = ScriptButton(ArgInt(0));
  if (b) {
    // A wrong picture name keeps the picture the button has.
    if (imageOk) LoadSpriteImage(&b->image, ArgText(1), 3, GraphicsArchive(), 0, 0);
    b->image.cells = 2;
    b->image.cell = 0;
    b->image.x = (int16_t)ArgInt(2);
    b->image.y = (int16_t)ArgInt(3);
    b->state = 0;
  }
  if (FirstWord(4) == 0) return;
  const bool captionOk = IsText(4);
  if (!captionOk) BtnSetBox(4);
  if (!IsInt(5)) BtnSetBox(5);
  if (!IsInt(6)) BtnSetBox(6);
  if (!b || !captionOk || !ArgText(4)[0]) return;
  CopyCut(b->caption, sizeof b->caption, ArgText(4));
  b->captionX = (int16_t)ArgInt(5);
  b->captionY = (int16_t)ArgInt(6);
}

// The shown sprites drawn again over the buttons on the scene screen (with
// nothing to draw, the buttons' places come back from the next screen, which
// holds the fill colour then).
void CoverButtonsOnScene(const std::vector<ButtonRecord*>& buttons) {
  if (!g_pVsScene) return;
  bool drew = false;
  if (g_ppSprites) {
    for (SpriteRecord** p = g_ppSprites; !IsListEnd(*p); p++) {
      SpriteRecord* s = *p;
      if (!s || !s->name[0]) continue;
      DrawSprite(s, s->x, s->y, g_pVsScene, s->cell, s->cells, 255, 0, 0);
      drew = true;
    }
  }
  if (drew || !g_pVsNext) return;
  for (const ButtonRecord* b : buttons) {
    const RECT area{b->image.x, b->image.y, b->image.x + b->image.width - 1,
                    b->image.y + ImageCellHeight(b->image) - 1};
    CopyBufferRect(&area, g_pVsNext->pixels, g_pVsScene->pixels, nullptr);
  }
}

// The buttons of a command's first argument switched off and taken from the
// picture: "btnoff" covers them on the scene screen always, "btnreset" when
// one of them was on; the presented screen then shows the scene where they
// were, so that buttons no longer answering are not left in sight.
void TakeButtonsOff(int n, bool coverAlways) {
  std::vector<ButtonRecord*> on;
  ForButtons(n, [&](ButtonRecord* b) {
    if (b->state != 3 && ImageLoaded(b->image)) on.push_back(b);
    SwitchButtonOff(b);
  });
  if (coverAlways || !on.empty()) CoverButtonsOnScene(on);
  for (const ButtonRecord* b : on) EraseScriptButton(b);
}

void CmdBtnReset() {
  if (!IsInt(0)) {
    ShowScriptBox("btnresetコマンドに不正な値が渡されました。", kDebug);
    return;
  }
  const int n = ArgInt(0);
  TakeButtonsOff(n, false);
  if (n == -1 && g_app.m_pEngine) g_app.m_pEngine->m_nRbtnValue = -1;
}

void CmdBtnOn() {
  ForButtons(ArgInt(0), [](ButtonRecord* b) { b->state = 0; });
}

void CmdBtnOff() { TakeButtonsOff(ArgInt(0), true); }

void CmdBtnEnable() {
  if (ArgInt(0) != 0) return;
  g_nWaitState = PND_BTN;
  if (g_nMessageMode != MM_LOCKED) g_nMessageMode = MM_NORMAL;
  // The buttons waited for are in sight, also those set since the scene was
  // last composed, each in the look of its state.
  for (int i = 0; ButtonRecord* b = ScriptButton(i); i++)
    if (b->state != 3 && ImageLoaded(b->image)) RedrawScriptButton(b, b->state);
}

void CmdBtnDisable() { g_nWaitState = PND_NONE; }

void CmdRbtn() {
  if (g_app.m_pEngine) g_app.m_pEngine->m_nRbtnValue = ArgInt(0);
}

// ---- gauges ------------------------------------------------------------------------------

void CmdGg() {
  auto integer = [](int index) { return IsInt(index) ? ArgInt(index) : 0; };
  const int gauge = integer(0), selector = integer(1);
  if (selector < 1 || selector > 8) {
    CreateGauges(gauge);
    return;
  }
  if (GaugeCount() == 0) {
    ShowScriptBox(kNoGauge, kDebug);
    return;
  }
  const int value = integer(2), value2 = integer(3);
  if (gauge == -1) {
    for (int i = 0; GaugeRecord* g = Gauge(i); i++) ConfigureGauge(g, selector, value, value2);
  } else if (GaugeRecord* g = Gauge(gauge)) {
    ConfigureGauge(g, selector, value, value2);
  }
}

void CmdGgOn() {
  if (GaugeCount() == 0) {
    ShowScriptBox(kNoGauge, kDebug);
    return;
  }
  const int n = ArgInt(0);
  GaugeRecord* g = Gauge(n);
  if (!g) return;
  if (g->direction < 0 || g->direction > 3) {
    char text[96];
    snprintf(text, sizeof text, "ゲージ番号%dのゲージに設定された方向が不正です。", n);
    ShowScriptBox(text, kDebug);
    return;
  }
  if (g->direction != 0) return;
  const int ms = ArgInt(1);
  if (ms != 0) {
    // Only the area is restored; the effect slot carries the bar.
    RECT area{g->x, g->y, g->x + g->width - 1, g->y + g->height - 1};
    CopyBufferRect(&area, g_pPixScene, g_pPixScreen, nullptr);
    SetEffect(kEffectGauge, g->x, g->y, g->width, g->height, ms);
    g->shown = 1;
  } else {
    g->shown = 1;
    DrawGaugeBar(g);
  }
}

void CmdGgOff() {
  const int n = ArgInt(0);
  if (n == -1) {
    HideGauges();
    return;
  }
  GaugeRecord* g = Gauge(n);
  if (!g) {
    ShowScriptBox("ggoff コマンドのゲージ番号指定が間違っています。", kDebug);
    return;
  }
  g->shown = 0;
}
