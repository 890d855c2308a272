// Message windows: the records, drawing a window with its frame, buttons and
// name plate, restoring parts of it, and rebuilding the scene.
#include "scene/message_window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/app_base.h"
#include "app/display.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/images.h"
#include "gfx/sprite_draw.h"
#include "gfx/virtual_screen.h"
#include "scene/message_text.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"

MsgWindowRecord** g_ppMsgWindows = nullptr;
ButtonRecord** g_ppButtons = nullptr;
ButtonRecord** g_ppLogButtons = nullptr;
ChoiceRecord* g_apChoices[kMaxChoices + 1];
int g_nChoiceCount = 0;
int g_nCurChoice = -1;

namespace {

// An 800x600 view over a screen's pixels.
struct FrameView {
  CBuffer buffer;
  explicit FrameView(const BYTE* pixels) {
    InitImageHeader(&buffer, 800, 32, 600, const_cast<BYTE*>(pixels));
    buffer.m_pMmx = &g_pGround->m_bMmx;
  }
};

void CopyArea(BYTE* dst, const BYTE* src, int x, int y, int width, int height, int dstX, int dstY) {
  if (!dst || !src || dst == src) return;
  FrameView to(dst), from(src);
  CopyImageRect(&from.buffer, &to.buffer, dstX, dstY, width, height, x, y);
}

BYTE* PixelsOf(VirtualScreen* screen) { return screen ? screen->pixels : nullptr; }

}  // namespace

// ---- records ----------------------------------------------------------------------

MsgWindowRecord* MessageWindow(int n) {
  if (!g_ppMsgWindows || n < 0) return nullptr;
  for (int i = 0; i <= n; i++)
    if (IsListEnd(g_ppMsgWindows[i])) return nullptr;
  return g_ppMsgWindows[n];
}

MsgWindowRecord* CurrentWindow() { return MessageWindow(g_nCurWindow); }

int ImageLoaded(const SpriteRecord& image) {
  return image.name[0] != 0 && image.pixels != nullptr && image.width > 0 && image.height > 0 ? 1 : 0;
}

int ImageCellHeight(const SpriteRecord& image) {
  int cells = image.cells < 0 ? 1 : image.cells + 1;
  return image.height / cells;
}

void ReleaseImageRecord(SpriteRecord* image) {
  if (!image) return;
  FreeSpriteCells(image);
  FreeSpriteParts(image);
  FreeAndNull(image->palette);
  FreeAndNull(image->pixels);
  FreeAndNull(image->alpha);
  FreeAndNull(image->animTable);
  memset(image, 0, sizeof *image);
}

void ReleaseButtonImages(ButtonRecord* b) {
  if (!b) return;
  ForgetButtonOnScene(b);
  ReleaseImageRecord(&b->image);
  if (b->hoverImage) {
    FreeSpriteRecord(b->hoverImage);
    b->hoverImage = nullptr;
  }
}

void FreeWindowButtons(MsgWindowRecord* w) {
  if (!w) return;
  for (ButtonRecord* b = w->buttons; b;) {
    ButtonRecord* next = b->next;
    ReleaseButtonImages(b);
    EngineFree(b);
    b = next;
  }
  w->buttons = nullptr;
}

ButtonRecord* AppendWindowButton(MsgWindowRecord* w) {
  if (!w) return nullptr;
  ButtonRecord* b = static_cast<ButtonRecord*>(EngineAlloc(sizeof(ButtonRecord)));
  if (!b) return nullptr;
  ButtonRecord** link = &w->buttons;
  while (*link) link = &(*link)->next;
  *link = b;
  return b;
}

void FreeMessageWindows() {
  if (g_ppMsgWindows) {
    for (MsgWindowRecord** p = g_ppMsgWindows; !IsListEnd(*p); p++) {
      MsgWindowRecord* w = *p;
      if (!w) continue;
      ReleaseImageRecord(&w->frame);
      ReleaseImageRecord(&w->pagePrompt);
      ReleaseImageRecord(&w->linePrompt);
      FreeWindowButtons(w);
      EngineFree(w);
    }
    FreeAndNull(g_ppMsgWindows);
  }
  g_nCurWindow = -1;
}

int CreateMessageWindows(int count) {
  FreeMessageWindows();
  if (count <= 0) return 0;
  g_ppMsgWindows = static_cast<MsgWindowRecord**>(EngineAlloc(sizeof(MsgWindowRecord*) * ((size_t)count + 1)));
  if (!g_ppMsgWindows) return 0;
  g_ppMsgWindows[count] = ListEnd<MsgWindowRecord>();
  for (int i = 0; i < count; i++) {
    g_ppMsgWindows[i] = static_cast<MsgWindowRecord*>(EngineAlloc(sizeof(MsgWindowRecord)));
    if (!g_ppMsgWindows[i]) {
      // The list ends where memory ran out, so that it can be freed.
      g_ppMsgWindows[i] = ListEnd<MsgWindowRecord>();
      FreeMessageWindows();
      return 0;
    }
    g_ppMsgWindows[i]->shown = kWindowHiddenForEffect;
  }
  g_nCurWindow = 0;
  return 1;
}

void HideScriptButtons() {
  if (!g_ppButtons) return;
  for (ButtonRecord** p = g_ppButtons; !IsListEnd(*p); p++) {
    if (!*p) continue;
    (*p)->shown = 0;
    (*p)->state = 3;
    (*p)->caption[0] = 0;
  }
}

void ResetMessageWindows() {
  for (int i = 0; MsgWindowRecord* w = MessageWindow(i); i++) {
    w->column = w->line = 0;
    w->cursorX = w->originX;
    w->cursorY = w->originY;
    w->shown = kWindowHiddenForEffect;
  }
}

void ResetCurrentWindowCursor() {
  if (MsgWindowRecord* w = CurrentWindow()) {
    w->column = w->line = 0;
    w->cursorX = w->originX;
    w->cursorY = w->originY;
  }
}

void SelectMessageWindow(int n) {
  MsgWindowRecord* to = MessageWindow(n);
  // A number beyond the windows selects nothing.
  if (!to) return;
  if (MsgWindowRecord* from = CurrentWindow()) to->shown = from->shown;
  g_nCurWindow = n;
}

int AnyMsgWindowShown() {
  for (int i = 0; MsgWindowRecord* w = MessageWindow(i); i++)
    if (w->shown == kWindowShown) return 1;
  return 0;
}

int AnyMsgWindowHiddenByPlayer() {
  for (int i = 0; MsgWindowRecord* w = MessageWindow(i); i++)
    if (w->shown == kWindowHiddenByPlayer) return 1;
  return 0;
}

// ---- drawing ----------------------------------------------------------------------

VirtualScreen* SourceScreen(int selector) {
  switch (selector) {
    case 0:
      return g_pVsPrev;
    case 2:
      return g_pVsNext;
    case 3:
      return g_pVsScreen;
    default:
      return g_pVsScene;
  }
}

VirtualScreen* DestinationScreen(int selector) {
  switch (selector) {
    case 0:
      return g_pVsPrev;
    case 1:
      return g_pVsScene;
    case 2:
      return g_pVsNext;
    default:
      return g_pVsScreen;
  }
}

void PresentArea(int x, int y, int width, int height, CDrawRect* acc) {
  int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min(x + width, 800), bottom = std::min(y + height, 600);
  if (right <= left || bottom <= top) return;
  if (acc) {
    acc->AddRect(left, top, left, top, right - left, bottom - top);
  } else {
    BlitToWindow(left, top, right - left, bottom - top, left, top, nullptr);
  }
}

void PresentWindow(const MsgWindowRecord* w, CDrawRect* acc) {
  if (w) PresentArea(w->x, w->y, w->width, w->height, acc);
}

void RestoreWindowAreaFrom(MsgWindowRecord* w, int x, int y, int width, int height, BYTE* dst, const BYTE* src,
                           int dstX, int dstY) {
  if (!w || width <= 0 || height <= 0) return;
  // Outside the frame image the scene shows through, so the whole rectangle
  // comes back from the source first; the frame's part is then drawn over
  // the part that lies on it.
  CopyArea(dst, src, x, y, width, height, dstX, dstY);
  if (!ImageLoaded(w->frame)) return;
  const int frameX = w->x + w->frame.x, frameY = w->y + w->frame.y;
  int ox = x - frameX, oy = y - frameY;
  if (ox < 0) {
    width += ox;
    dstX -= ox;
    ox = 0;
  }
  if (oy < 0) {
    height += oy;
    dstY -= oy;
    oy = 0;
  }
  width = std::min(width, w->frame.width - ox);
  height = std::min(height, ImageCellHeight(w->frame) - oy);
  if (width <= 0 || height <= 0) return;
  DrawSpriteCell(&w->frame, ox, oy, width, height, dstX, dstY, dst, 255);
}

void RestoreWindowArea(int x, int y, int width, int height, BYTE* dst, int dstX, int dstY) {
  RestoreWindowAreaFrom(CurrentWindow(), x, y, width, height, dst, PixelsOf(g_pVsScene), dstX, dstY);
}

void NamePlateSize(int* width, int* height) {
  *width = 142;
  *height = 32;
  CKivBase* engine = g_app.m_pEngine;
  if (!engine) return;
  const ImageSlot* cell = engine->m_pNameCell;
  const ImageSlot* plate = engine->m_pNameWindow;
  const CBuffer* image = cell && cell->bLoaded && cell->pImage ? cell->pImage
                         : plate && plate->pImage              ? plate->pImage
                                                               : nullptr;
  if (image && image->Width() > 0 && image->Height() > 0) {
    *width = image->Width();
    *height = image->Height();
  }
}

void DrawNamePlate(MsgWindowRecord* w, BYTE* dst, const BYTE* src) {
  if (!w || !dst) return;
  CKivBase* engine = g_app.m_pEngine;
  if (!src) src = engine && engine->m_nRasterPhase != 0 ? g_pPixScene : g_pPixPrev;
  int width, height;
  NamePlateSize(&width, &height);
  const int x = w->x + 17, y = w->y + 32;
  CopyArea(dst, src, x, y, width, height, x, y);
  const ImageSlot* plate = engine ? engine->m_pNameWindow : nullptr;
  if (plate && plate->pImage && plate->pImage->m_pPixels) {
    FrameView to(dst);
    AlphaBlend32(plate->pImage, &to.buffer, x, y, plate->pImage->Width(), plate->pImage->Height(), 0, 0);
  }
}

namespace {

bool IsAutoModeButton(const ButtonRecord* b) { return strcmp(b->name, "automode") == 0; }

// The last button of the chain (not off, with a picture) whose cell holds the point.
ButtonRecord* WindowButtonAt(MsgWindowRecord* w, int px, int py) {
  ButtonRecord* hit = nullptr;
  for (ButtonRecord* b = w->buttons; b; b = b->next) {
    if (b->state == 3 || !ImageLoaded(b->image)) continue;
    int left = w->x + b->image.x, top = w->y + b->image.y;
    if (px >= left && px <= left + b->image.width - 1 && py >= top && py <= top + ImageCellHeight(b->image) - 1)
      hit = b;
  }
  return hit;
}

// One cell of a window button over its area restored from src.
void DrawWindowButtonCell(MsgWindowRecord* w, ButtonRecord* b, int cell, BYTE* dst, const BYTE* src, int present) {
  if (!ImageLoaded(b->image)) return;
  const int x = w->x + b->image.x, y = w->y + b->image.y;
  const int width = b->image.width, height = ImageCellHeight(b->image);
  RestoreWindowAreaFrom(w, x, y, width, height, dst, src, x, y);
  DrawSpriteCell(&b->image, 0, cell * height, width, height, x, y, dst, 255);
  if (present) PresentArea(x, y, width, height);
}

}  // namespace

namespace {

// The cell a window button shows and whether its hover image is drawn, with
// the rectangles they take on the screen. The record's address only tells
// one button from another: a look may outlive its button.
struct ButtonLook {
  uintptr_t button, pixels;
  RECT cell;   // the button's rectangle
  RECT hover;  // its hover image's rectangle (empty without one)
  int cellIndex;
  bool hovered;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameLooks(const std::vector<ButtonLook>& a, const std::vector<ButtonLook>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    const ButtonLook &x = a[i], &y = b[i];
    if (x.button != y.button || x.pixels != y.pixels || !SameRect(x.cell, y.cell) || !SameRect(x.hover, y.hover) ||
        x.cellIndex != y.cellIndex || x.hovered != y.hovered)
      return false;
  }
  return true;
}

// The looks of the window's buttons for the pointer where it is now: the one
// under the pointer hovered while the main window is active and the pointer
// lies in the game area.
void WindowButtonLooks(MsgWindowRecord* w, std::vector<ButtonLook>* looks) {
  looks->clear();
  int px = 0, py = 0;
  GetMouseGamePosXY(&px, &py);
  const bool tracking = g_hWnd && GetActiveWindow() == g_hWnd && px >= 1 && px <= 800 && py >= 1 && py <= 600;
  ButtonRecord* hovered = tracking ? WindowButtonAt(w, px, py) : nullptr;
  for (ButtonRecord* b = w->buttons; b; b = b->next) {
    const bool autoOn = IsAutoModeButton(b) && g_bAutoMode == 1;
    const int cell = b == hovered ? (b->pressLatch == 2 || autoOn ? 2 : 1) : (autoOn ? 2 : 0);
    ButtonLook look{};
    look.button = reinterpret_cast<uintptr_t>(b);
    look.pixels = reinterpret_cast<uintptr_t>(b->image.pixels);
    const int x = w->x + b->image.x, y = w->y + b->image.y;
    look.cell = RECT{x, y, x + b->image.width, y + ImageCellHeight(b->image)};
    if (const SpriteRecord* hover = b->hoverImage; hover && ImageLoaded(*hover)) {
      const int hx = w->x + hover->x, hy = w->y + hover->y;
      look.hover = RECT{hx, hy, hx + hover->width, hy + ImageCellHeight(*hover)};
    }
    look.cellIndex = cell;
    look.hovered = b == hovered;
    looks->push_back(look);
  }
}

// Draws the looks of the window's buttons as WindowButtonLooks gave them.
void DrawButtonLooks(MsgWindowRecord* w, const std::vector<ButtonLook>& looks, BYTE* dst, const BYTE* src,
                     int present) {
  size_t i = 0;
  for (ButtonRecord* b = w->buttons; b && i < looks.size(); b = b->next, i++) {
    const ButtonLook& look = looks[i];
    DrawWindowButtonCell(w, b, look.cellIndex, dst, src, present);
    SpriteRecord* hover = b->hoverImage;
    if (hover && ImageLoaded(*hover)) {
      const int x = w->x + hover->x, y = w->y + hover->y;
      const int width = hover->width, height = ImageCellHeight(*hover);
      RestoreWindowAreaFrom(w, x, y, width, height, dst, src, x, y);
      if (look.hovered) DrawSpriteCell(hover, 0, 0, width, height, x, y, dst, 255);
      if (present) PresentArea(x, y, width, height);
    }
  }
}

// What the hover last drew onto the presented screen, and the count of
// presents after its own.
struct ShownButtons {
  uintptr_t window = 0;
  std::vector<ButtonLook> looks;
  DWORD presents = 0;
};
ShownButtons g_shownButtons;

}  // namespace

void DrawWindowButtons(MsgWindowRecord* w, BYTE* dst, const BYTE* src, int present) {
  if (!w || !dst || !w->buttons) return;
  std::vector<ButtonLook> looks;
  WindowButtonLooks(w, &looks);
  DrawButtonLooks(w, looks, dst, src, present);
}

void HoverWindowButtons(MsgWindowRecord* w) {
  if (!w || !g_pPixScreen || !w->buttons) return;
  static std::vector<ButtonLook> looks;
  WindowButtonLooks(w, &looks);
  // Unchanged looks are drawn again only when something else was put on
  // the window over a button since the last time.
  bool covered = false;
  for (const ButtonLook& look : g_shownButtons.looks)
    covered = covered || PresentedOver(g_shownButtons.presents, look.cell) ||
              (look.hover.right > look.hover.left && PresentedOver(g_shownButtons.presents, look.hover));
  if (!covered && g_shownButtons.window == reinterpret_cast<uintptr_t>(w) && SameLooks(g_shownButtons.looks, looks))
    return;
  DrawButtonLooks(w, looks, g_pPixScreen, g_pPixScene, 1);
  g_shownButtons.presents = PresentCount();
  g_shownButtons.window = reinterpret_cast<uintptr_t>(w);
  g_shownButtons.looks = looks;
}

void DrawMessageWindow(int source, MsgWindowRecord* w, int destination) {
  VirtualScreen* from = SourceScreen(source);
  VirtualScreen* to = DestinationScreen(destination);
  if (!w || !from || !to) return;
  CopyArea(to->pixels, from->pixels, w->x + w->bgX, w->y + w->bgY, w->bgWidth, w->bgHeight, w->x + w->bgX,
           w->y + w->bgY);
  if (ImageLoaded(w->frame))
    DrawSpriteCell(&w->frame, 0, 0, w->frame.width, ImageCellHeight(w->frame), w->x + w->frame.x, w->y + w->frame.y,
                   to->pixels, 255);
  DrawWindowButtons(w, to->pixels, from->pixels, 0);
  DrawNamePlate(w, to->pixels, from->pixels);
}

RECT WindowDrawnArea(const MsgWindowRecord* w) {
  RECT area{800, 600, -1, -1};
  if (!w) return area;
  auto add = [&](int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    area.left = std::min<LONG>(area.left, x);
    area.top = std::min<LONG>(area.top, y);
    area.right = std::max<LONG>(area.right, x + width - 1);
    area.bottom = std::max<LONG>(area.bottom, y + height - 1);
  };
  add(w->x + w->bgX, w->y + w->bgY, w->bgWidth, w->bgHeight);
  if (ImageLoaded(w->frame)) add(w->x + w->frame.x, w->y + w->frame.y, w->frame.width, ImageCellHeight(w->frame));
  for (const ButtonRecord* b = w->buttons; b; b = b->next) {
    if (ImageLoaded(b->image)) add(w->x + b->image.x, w->y + b->image.y, b->image.width, ImageCellHeight(b->image));
    if (b->hoverImage && ImageLoaded(*b->hoverImage))
      add(w->x + b->hoverImage->x, w->y + b->hoverImage->y, b->hoverImage->width, ImageCellHeight(*b->hoverImage));
  }
  int plateWidth, plateHeight;
  NamePlateSize(&plateWidth, &plateHeight);
  add(w->x + 17, w->y + 32, plateWidth, plateHeight);
  return area;
}

void ShowMessageWindow(MsgWindowRecord* w, int source, int present) {
  if (!w) return;
  CKivBase* engine = g_app.m_pEngine;
  bool rebuilt = false;
  if (engine && engine->m_bSystemSpritesPending) {
    RedrawScene(0);
    engine->m_bSystemSpritesPending = 0;
    rebuilt = true;
  }
  DrawMessageWindow(source, w, 3);
  if (present) {
    if (rebuilt) {
      PresentArea(0, 0, 800, 600);
    } else {
      PresentWindow(w);
    }
  }
}

namespace {

// Background (or the fill colour), then the sprites in index order; system
// sprites only with withSystem (else they are left pending).
void DrawSceneLayers(VirtualScreen* target, bool withSystem, bool weather) {
  CKivBase* engine = g_app.m_pEngine;
  SpriteRecord* background = g_ppSprites && !IsListEnd(g_ppSprites[0]) ? g_ppSprites[0] : nullptr;
  if (background && background->name[0]) {
    DrawSprite(background, background->x, background->y, target, background->cell, background->cells, 255, 0, 0);
  } else if (target == g_pVsScene && g_pVsNext && !LastNormalSprite()) {
    // No layer of the table draws the scene, which finishes it from the
    // background-and-sprites screen as last composed: that screen it is,
    // also where the layers were switched off since (the next transition
    // shows that).
    VsBlit(799, 599, 0, 0, 0, 0, g_pVsNext, target);
    if (weather) DrawWeatherOverlay(target, 0);
  } else {
    VsClear(target, g_crBackground);
    if (weather) DrawWeatherOverlay(target, 0);
  }
  if (!background) return;
  // The normal sprites, then the system sprites over them, as a composition
  // draws them: the last normal sprite finishes the scene screen with the
  // composed picture, which would wipe out a system sprite drawn before it
  // (one set before a normal sprite, a misuse its box tells of).
  for (int pass = 0; pass < (withSystem ? 2 : 1); pass++) {
    for (SpriteRecord** p = g_ppSprites + 1; !IsListEnd(*p); p++) {
      SpriteRecord* s = *p;
      if (!s || !s->name[0] || s->spriteClass < 0) continue;
      if ((s->spriteClass > 0) != (pass == 1)) continue;
      DrawSprite(s, s->x, s->y, target, s->cell, s->cells, 255, 0, 0);
    }
  }
  if (!withSystem && engine) engine->m_bSystemSpritesPending = 1;
}

}  // namespace

void RedrawScene(int withoutWindows) {
  if (!g_pVsScene || !g_pVsPrev || !g_pVsScreen) return;
  if (withoutWindows) {
    DrawSceneLayers(g_pVsScene, false, true);
    DrawScriptButtons(g_pVsScene);
    DrawShownGauges(g_pVsScene->pixels);
    VsBlit(799, 599, 0, 0, 0, 0, g_pVsScene, g_pVsPrev);
    VsBlit(799, 599, 0, 0, 0, 0, g_pVsScene, g_pVsScreen);
    return;
  }
  if (CKivBase* engine = g_app.m_pEngine) engine->m_bSystemSpritesPending = 0;
  DrawSceneLayers(g_pVsScene, true, true);
  DrawScriptButtons(g_pVsScene);
  DrawShownGauges(g_pVsScene->pixels);
  DrawSceneLayers(g_pVsPrev, true, false);
  VsBlit(799, 599, 0, 0, 0, 0, g_pVsScene, g_pVsScreen);
  bool reprint = false;
  for (int i = 0; MsgWindowRecord* w = MessageWindow(i); i++) {
    if (w->shown != kWindowHiddenByPlayer) continue;
    w->shown = kWindowShown;
    reprint = true;
  }
  // The page text is one: it is reprinted once into the current window.
  if (reprint) PrintMessageText(nullptr, 0);
}
