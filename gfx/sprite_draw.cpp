// Sprite drawing and scene composition.
#include "gfx/sprite_draw.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "gfx/anti_font.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/filter.h"
#include "gfx/image_file.h"
#include "gfx/sprite_record.h"
#include "gfx/virtual_screen.h"
#include "scene/gauge.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_records.h"
#include "sound/chara_check.h"

COLORREF g_crBackground = 0;

namespace {

// A 32-bit view: an 800x600 frame, or a picture of its own size.
struct View {
  CBuffer buffer;
  View(int width, int height, const BYTE* pixels) {
    InitImageHeader(&buffer, width, 32, height, const_cast<BYTE*>(pixels));
    buffer.m_pMmx = &g_pGround->m_bMmx;
  }
  explicit View(const BYTE* frame) : View(800, 600, frame) {}
  CBuffer* operator&() { return &buffer; }
};

bool Shown(const SpriteRecord* s) { return s && !IsListEnd(s) && s->name[0] != 0; }

int AlphaMul(int i, int j) { return g_ppAlphaMul ? g_ppAlphaMul[i][j] : i * j / 255; }

// The level of a class-2 record: the message windows' opacity.
int WindowLevel() { return (int)std::min<unsigned>((unsigned)g_nWindowOpacity * 255u / 100u, 255u); }

// True when the record's pixel block holds `bytes`.
bool Holds(const SpriteRecord* s, uint64_t bytes) { return s->pixels && bytes > 0 && s->pixelBytes >= bytes; }

uint64_t Area(int w, int h) { return w > 0 && h > 0 ? (uint64_t)w * (uint64_t)h : 0; }

// One blend of a 32-bit source by the record's blend mode: 0 (and any other
// value) alpha scaled by the level, 1 add, 2 black, 3 white by alpha.
void BlendByMode(int blend, CBuffer* src, CBuffer* dst, int x, int y, int w, int h, int sx, int sy, int level) {
  switch (blend) {
    case 1:
      AddBlit(src, dst, x, y, w, h, sx, sy);
      break;
    case 2:
      BlendColorByAlphaRect(src, dst, x, y, w, h, sx, sy, 0, 0, 0);
      break;
    case 3:
      BlendColorByAlphaRect(src, dst, x, y, w, h, sx, sy, 255, 255, 255);
      break;
    default:
      BlendBlitLevel(src, dst, x, y, w, h, sx, sy, level);
      break;
  }
}

// Index pixels (kind 8: index 0 transparent; kind -8: the alpha plane)
// into the frame, cut to the frame and to the picture.
void DrawIndexedCell(const SpriteRecord* image, int srcX, int srcRow, int width, int height, int x, int y, BYTE* dst) {
  const uint64_t area = Area(image->width, image->height);
  const bool withAlpha = image->kind == kKindPalRle;
  if (!image->palette || !Holds(image, area) || (withAlpha && (!image->alpha || image->alphaBytes < area))) return;
  for (int j = 0; j < height; j++) {
    const int dy = y + j, sy = srcRow + j;
    if (dy < 0 || dy >= 600 || sy < 0 || sy >= image->height) continue;
    for (int i = 0; i < width; i++) {
      const int dx = x + i, sx = srcX + i;
      if (dx < 0 || dx >= 800 || sx < 0 || sx >= image->width) continue;
      const size_t at = (size_t)sy * (size_t)image->width + (size_t)sx;
      const BYTE index = image->pixels[at];
      const int a = withAlpha ? image->alpha[at] : (index ? 255 : 0);
      if (a == 0) continue;
      const BYTE* colour = image->palette + index * 4;
      BYTE* d = dst + ((size_t)dy * 800 + (size_t)dx) * 4;
      for (int k = 0; k < 3; k++)
        d[k] = (BYTE)(a == 255 ? colour[k] : AlphaMul(a, colour[k]) + AlphaMul(255 - a, d[k]));
      d[3] = 0;
    }
  }
}


bool IsBackground(const SpriteRecord* s) { return g_ppSprites && !IsListEnd(g_ppSprites[0]) && g_ppSprites[0] == s; }

// The current cell of a frame set's current animation; a missing or empty
// entry gives frame 0. *count receives the entry's count (0 without one).
int CurrentAnimCell(SpriteRecord* s, int* count) {
  AnimEntry e;
  if (!GetSpriteAnimEntry(s, s->animation, &e) || e.count <= 0) {
    *count = 0;
    return 0;
  }
  *count = e.count;
  if (s->position >= e.count) s->position = 0;
  return e.Cell(s->position);
}

void AdvancePosition(uint16_t* position, int count) {
  int next = *position + 1;
  *position = (uint16_t)(next > count - 1 ? 0 : next);
}

// The rows of a kind 1 or kind 3 strip, or 0 when the pixel block is too small.
int StripRows(const SpriteRecord* s) {
  if (s->frames == 0 || !Holds(s, Area(s->width, s->height) * s->frames * 4)) return 0;
  return s->frames * s->height;
}

// The count of frame images of a multi-part record (up to the -1 mark).
int FrameImageCount(const SpriteRecord* s) {
  int n = 0;
  if (s->frameImages && s->frameBytes)
    while (!IsListEnd(s->frameImages[n])) n++;
  return n;
}

int TrackCount(const SpriteRecord* s) {
  int n = 0;
  if (s->trackStates)
    while (n < s->tracks && !IsListEnd(s->trackStates[n])) n++;
  return n;
}

// Frame image `index` of a multi-part record drawn w x h at (x, y); an image
// that does not exist or is smaller than w x h draws nothing.
void DrawPart(SpriteRecord* s, int images, int index, CBuffer* dst, int x, int y, int w, int h, int opacity) {
  if (index < 0 || index >= images || Area(w, h) == 0) return;
  if (!s->frameImages[index] || s->frameBytes[index] < Area(w, h) * 4) return;
  View part(w, h, s->frameImages[index]);
  BlendByMode(s->blend, &part, dst, x, y, w, h, 0, 0, opacity);
}

// Applies the filter to frame image `index` (w x h) of a multi-part record.
void FilterPart(SpriteRecord* s, int images, int index, int w, int h, int type) {
  if (index < 0 || index >= images || Area(w, h) == 0) return;
  if (!s->frameImages[index] || s->frameBytes[index] < Area(w, h) * 4) return;
  View part(w, h, s->frameImages[index]);
  ApplyColorFilter(type, &part, h, w);
}

// The largest cell named by animation entry n (-1 without one).
int LargestCell(const SpriteRecord* s, int n) {
  AnimEntry e;
  int largest = -1;
  if (GetSpriteAnimEntry(s, n, &e))
    for (int i = 0; i < e.count; i++) largest = std::max(largest, e.Cell(i));
  return largest;
}

}  // namespace

const SpriteRecord* LastNormalSprite() {
  const SpriteRecord* last = nullptr;
  if (!g_ppSprites) return nullptr;
  for (SpriteRecord** p = g_ppSprites; !IsListEnd(*p); p++)
    if (Shown(*p) && (*p)->spriteClass == 0) last = *p;
  return last;
}

// ---- drawing entries ---------------------------------------------------------------

void DrawShownGauges(BYTE* pixels, const RECT* within) {
  if (!g_ppGauges || !pixels) return;
  for (GaugeRecord** p = g_ppGauges; !IsListEnd(*p); p++) {
    const GaugeRecord* g = *p;
    // Only bars (direction 0) are drawn; a gauge without a maximum has no bar.
    if (!g || g->shown != 1 || g->direction != 0 || g->maximum == 0) continue;
    const int64_t fill = (int64_t)g->value * g->width / g->maximum;
    RECT r{g->x, g->y, (LONG)std::clamp<int64_t>(g->x + fill - 1, INT32_MIN, INT32_MAX), g->y + g->height + 1};
    if (within) {
      r.left = std::max(r.left, within->left);
      r.top = std::max(r.top, within->top);
      r.right = std::min(r.right, within->right);
      r.bottom = std::min(r.bottom, within->bottom);
      if (r.right < r.left || r.bottom < r.top) continue;
    }
    FillTintRect(&r, g->tintPercent, pixels, pixels, g->colour[0], g->colour[1], g->colour[2]);
  }
}

void DrawSprite32(SpriteRecord* image, int x, int y, int srcX, int srcRow, int width, int cellHeight, BYTE* dst,
                  int opacity) {
  if (!image || !dst || !Holds(image, Area(image->width, image->height) * 4)) return;
  View src(image->width, image->height, image->pixels);
  View to(dst);
  const int level = image->spriteClass == 2 ? WindowLevel() : opacity;
  BlendByMode(image->blend, &src, &to, x, y, width, cellHeight, srcX, srcRow, level);
}

void DrawSpriteCell(SpriteRecord* image, int srcX, int srcRow, int width, int cellHeight, int x, int y, BYTE* dst,
                    int opacity) {
  if (!image || !dst || width <= 0 || cellHeight <= 0) return;
  opacity = std::clamp(opacity, 0, 255);
  switch (image->kind) {
    case kKindRle32:
      DrawSprite32(image, x, y, srcX, srcRow, width, cellHeight, dst, opacity);
      break;
    case kKindPal8:
    case kKindPalRle:
      DrawIndexedCell(image, srcX, srcRow, width, cellHeight, x, y, dst);
      break;
    case kKindBgr24: {
      // Window images may be plain pictures too: copied, or blended at the opacity.
      if (!Holds(image, Area(image->width, image->height) * 4)) break;
      View src(image->width, image->height, image->pixels);
      View to(dst);
      if (opacity == 255) {
        CopyImageRect(&src, &to, x, y, width, cellHeight, srcX, srcRow);
      } else {
        AlphaBlendConst32(&src, &to, x, y, width, cellHeight, srcX, srcRow, opacity);
      }
      break;
    }
    default:
      break;
  }
}

void VsDrawIndexed(const BYTE* palette, const BYTE* indices, int x, VirtualScreen* screen, int y, int width,
                   int height) {
  if (!screen || !screen->pixels || !indices) return;
  const BYTE* colours = palette ? palette : reinterpret_cast<const BYTE*>(screen->palette);
  for (int j = std::max(0, -y); j < height && y + j < 600; j++) {
    const BYTE* row = indices + (size_t)j * (size_t)width;
    BYTE* d = screen->pixels + ((size_t)(y + j) * 800) * 4;
    for (int i = std::max(0, -x); i < width && x + i < 800; i++) {
      const BYTE index = row[i];
      if (index == 0) continue;
      BYTE* p = d + (size_t)(x + i) * 4;
      p[0] = colours[index * 4];
      p[1] = colours[index * 4 + 1];
      p[2] = colours[index * 4 + 2];
      p[3] = 0;
    }
  }
}

void VsDrawImage(int width, VirtualScreen* screen, int x, BYTE* pixels, int y, int height, int additive, int opacity) {
  if (!screen || !screen->pixels || !pixels || width <= 0 || height <= 0) return;
  View src(width, height, pixels);
  View to(screen->pixels);
  if (additive) {
    AddBlit(&src, &to, x, y, width, height, 0, 0);
  } else if (opacity >= 255) {
    CopyImageRect(&src, &to, x, y, width, height, 0, 0);
  } else {
    AlphaBlendConst32(&src, &to, x, y, width, height, 0, 0, opacity);
  }
}

void DrawAnimSprite(int x, int y, SpriteRecord* s, VirtualScreen* screen) {
  if (!s || !screen || !screen->pixels) return;
  int count = 0;
  const int cell = CurrentAnimCell(s, &count);
  const int rows = StripRows(s);
  if (rows && cell < s->frames) {
    View strip(s->width, rows, s->pixels);
    View to(screen->pixels);
    const int w = s->width, h = s->height;
    switch (s->blend) {
      case 1:
        AlphaAddBlit(&strip, &to, x, y, w, h, 0, cell * h, &strip, 0, 0);
        break;
      case 2:
      case 3: {
        const int c = s->blend == 2 ? 0 : 255;
        BlendColorByAlphaRect(&strip, &to, x, y, w, h, 0, 0, c, c, c);
        break;
      }
      default:
        AlphaBlendBlit(&strip, &to, x, y, w, h, 0, cell * h, &strip, 0, 0);
        break;
    }
  }
  AdvancePosition(&s->position, count);
}

void DrawAnimSpriteTo(int x, int y, SpriteRecord* s, VirtualScreen* screen, int opacity) {
  if (!s || !screen || !screen->pixels) return;
  int count = 0;
  const int cell = CurrentAnimCell(s, &count);
  const int rows = StripRows(s);
  if (rows && cell < s->frames) {
    View strip(s->width, rows, s->pixels);
    View to(screen->pixels);
    BlendByMode(s->blend, &strip, &to, x, y, s->width, s->height, 0, cell * s->height, opacity);
  }
  AdvancePosition(&s->position, count);
}

void DrawPartsSprite(SpriteRecord* s, VirtualScreen* screen, int x, int y, int opacity) {
  if (!s || !screen || !screen->pixels) return;
  const int tracks = TrackCount(s), images = FrameImageCount(s);
  if (tracks == 0 || images == 0) return;
  const int16_t savedX = s->x, savedY = s->y;
  s->x = (int16_t)x;
  s->y = (int16_t)y;
  View to(screen->pixels);

  // Track 0: the base picture.
  TrackState* base = s->trackStates[0];
  AnimEntry e;
  int count = GetSpriteAnimEntry(s, 0, &e) ? e.count : 0;
  if (base->position >= count) base->position = 0;
  int cell = base->mode == 0 || count == 0 ? 0 : e.Cell(base->position);
  if (cell < s->frames) DrawPart(s, images, cell, &to, x, y, base->w, base->h, opacity);
  AdvancePosition(&base->position, count);

  const CCharaCheck* voice = g_app.m_pCharaCheck;
  bool mouthRested = false;
  for (int t = 1; t < tracks; t++) {
    TrackState* st = s->trackStates[t];
    count = GetSpriteAnimEntry(s, t, &e) ? e.count : 0;
    const int type = count > 0 ? e.type : 0;
    if (st->position >= count) st->position = 0;
    const int moving = count == 0 ? 0 : e.Cell(st->position);
    if (type == 2 && st->mode == 1) {
      // Once one mouth of this picture rests, its later mouths rest too.
      if (!mouthRested) mouthRested = !voice || LipSyncMouthRests(GetProgramTime() - voice->m_dwVoiceStart) != 0;
      cell = mouthRested ? 0 : moving;
    } else {
      cell = st->mode == 0 ? 0 : moving;
    }
    // Cell 0 is the track's resting image, stored after the frames.
    const int index = cell == 0 ? s->frames + t - 1 : cell < s->frames ? cell : -1;
    DrawPart(s, images, index, &to, x + st->x, y + st->y, st->w, st->h, opacity);

    bool advance = true;
    if (type == 1) {
      if (cell == 0 && st->blink == 0) {
        // A random wait of 1 to 127 draws before the next blink.
        srand((unsigned)(GetProgramTime() % 32767));
        st->blink = (uint16_t)(rand() % 127 + 1);
        advance = false;
      } else {
        if (st->blink) st->blink--;
        advance = st->blink == 0;
      }
    }
    if (advance) AdvancePosition(&st->position, count);
  }
  s->x = savedX;
  s->y = savedY;
}

int GetSpriteAnimLength(SpriteRecord* s, int n) {
  AnimEntry e;
  return GetSpriteAnimEntry(s, n, &e) ? e.count : 0;
}

void FilterSpriteImage(SpriteRecord* s, int type) {
  if (!s || Area(s->width, s->height) == 0) return;
  const int rows = IsFrameSetKind(s->kind) ? StripRows(s) : s->height;
  if (rows <= 0 || !Holds(s, Area(s->width, rows) * 4)) return;
  View view(s->width, rows, s->pixels);
  ApplyColorFilter(type, &view, rows, s->width);
}

void FilterPartsImage(SpriteRecord* s, int type) {
  if (!s) return;
  const int tracks = TrackCount(s), images = FrameImageCount(s);
  if (tracks == 0 || images == 0) return;
  const TrackState* base = s->trackStates[0];
  // Each frame is filtered once, with the size of the first track that names it.
  int largest = std::min(LargestCell(s, 0), s->frames - 1);
  for (int k = 0; k <= largest; k++) FilterPart(s, images, k, base->w, base->h, type);
  int done = largest;
  for (int t = 1; t < tracks; t++) {
    const TrackState* st = s->trackStates[t];
    FilterPart(s, images, s->frames + t - 1, st->w, st->h, type);
    largest = std::min(std::max(largest, LargestCell(s, t)), s->frames - 1);
    for (int k = done + 1; k <= largest; k++) FilterPart(s, images, k, st->w, st->h, type);
    done = std::max(done, largest);
  }
}

void DrawWeatherOverlay(VirtualScreen* screen, int advance) {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine || !screen || !screen->pixels) return;
  if (engine->m_Weather.m_nState == 0 && engine->m_Overlay.m_nState == 0) return;
  View view(screen->pixels);
  engine->m_Weather.Update(&view, advance);
  engine->m_Overlay.Update(&view, advance);
}

void DrawSprite(SpriteRecord* s, int x, int y, VirtualScreen* target, int cell, int cellsMinusOne, int opacity,
                int redirect, int advance) {
  if (!s || !target) return;
  opacity = std::clamp(opacity, 0, 255);
  VirtualScreen* const current = g_pVsCurrent;
  g_pVsCurrent = target;
  // Normal sprites of a composition gather in the background-and-sprites screen.
  VirtualScreen* dest = target == g_pVsScene && redirect == 1 && s->spriteClass == 0 && g_pVsNext ? g_pVsNext : target;
  if (s->spriteClass == 2) opacity = WindowLevel();

  // A cell count of 0 or less counts as one cell.
  const int cellHeight = s->height / std::max(cellsMinusOne + 1, 1);
  const int64_t srcRow = (int64_t)cell * cellHeight;
  const bool cellInside = cell >= 0 && cellHeight > 0 && srcRow < s->height;
  const int rows = cellInside ? (int)std::min<int64_t>(cellHeight, s->height - srcRow) : 0;
  const bool covers = x <= 0 && y <= 0 && x + s->width >= 800 && y + cellHeight >= 600;
  const bool background = IsBackground(s);
  switch (s->kind) {
    case kKindPalRle:
      if (rows) DrawSpriteCell(s, 0, (int)srcRow, s->width, rows, x, y, dest->pixels, opacity);
      break;
    case kKindPal8:
      if (rows && Holds(s, Area(s->width, s->height)))
        VsDrawIndexed(s->palette, s->pixels + srcRow * s->width, x, dest, y, s->width, rows);
      break;
    case kKindRle32:
      if (rows) DrawSprite32(s, x, y, 0, (int)srcRow, s->width, rows, dest->pixels, opacity);
      break;
    case kKindBgr24: {
      bool additive = false;
      if (background) {
        if (covers && s->blend == 1) {
          VsClear(dest, 0);
          additive = true;
        } else if (!covers || opacity != 255) {
          VsClear(dest, 0);
        }
      }
      if (rows && Holds(s, Area(s->width, s->height) * 4))
        VsDrawImage(s->width, dest, x, s->pixels + srcRow * s->width * 4, y, rows, additive, opacity);
      break;
    }
    case kKindAnim:
      if (background && !(covers && s->blend != 1)) VsClear(dest, 0);
      DrawAnimSprite(x, y, s, dest);
      break;
    case kKindParts:
      DrawPartsSprite(s, dest, x, y, opacity);
      break;
    case kKindAnimRle:
      DrawAnimSpriteTo(x, y, s, dest, opacity);
      break;
    default:
      break;
  }
  g_pVsCurrent = current;

  // The last normal sprite finishes the scene: the raster effect or a copy
  // with the weather and the overlay on top.
  if (target != g_pVsScene || LastNormalSprite() != s) return;
  CKivBase* engine = g_app.m_pEngine;
  if (engine && engine->m_nRasterPhase != 0) {
    if (engine->m_nRasterMode == 0) {
      VsRasterWaveStep(g_pVsNext, advance);
    } else if (engine->m_nRasterMode == 1) {
      VsBandWaveStep(g_pVsNext, advance);
    }
    return;
  }
  if (g_pVsNext && g_pVsScene) {
    View from(g_pVsNext->pixels), to(g_pVsScene->pixels);
    CopyImageRect(&from, &to, 0, 0, 800, 600, 0, 0);
  }
  DrawWeatherOverlay(g_pVsScene, advance);
}

namespace {

// The rectangle of a button's cell when it lies wholly on the screen.
bool CellOnScreen(const ButtonRecord* b, RECT* area) {
  const int width = b->image.width, height = ImageCellHeight(b->image);
  *area = RECT{b->image.x, b->image.y, b->image.x + width - 1, b->image.y + height - 1};
  return width > 0 && height > 0 && area->left >= 0 && area->top >= 0 && area->right < 800 && area->bottom < 600;
}

size_t AreaBytes(const RECT& r) { return (size_t)(r.right - r.left + 1) * (size_t)(r.bottom - r.top + 1) * 4; }

// The rectangle's pixels out of an 800x600 screen, or back into it.
void TakeArea(const BYTE* screen, const RECT& r, BYTE* out) {
  const size_t row = (size_t)(r.right - r.left + 1) * 4;
  for (LONG y = r.top; y <= r.bottom; y++, out += row) memcpy(out, screen + ((size_t)y * 800 + r.left) * 4, row);
}
void PutArea(const BYTE* in, const RECT& r, BYTE* screen) {
  const size_t row = (size_t)(r.right - r.left + 1) * 4;
  for (LONG y = r.top; y <= r.bottom; y++, in += row) memcpy(screen + ((size_t)y * 800 + r.left) * 4, in, row);
}
bool SameArea(const BYTE* screen, const RECT& r, const BYTE* pixels) {
  const size_t row = (size_t)(r.right - r.left + 1) * 4;
  for (LONG y = r.top; y <= r.bottom; y++, pixels += row)
    if (memcmp(screen + ((size_t)y * 800 + r.left) * 4, pixels, row) != 0) return false;
  return true;
}

// What the scene screen holds under a button drawn there, when it holds
// that button still as it was drawn at (x, y): nothing has been drawn over
// it since and it has not been taken off.
const BYTE* SceneUnderButton(const ButtonRecord* b, int x, int y) {
  if (!b->sceneUnder || !b->sceneDrawn || !g_pVsScene) return nullptr;
  const RECT& r = b->sceneArea;
  if (r.left != x || r.top != y || r.right - r.left + 1 != b->image.width ||
      r.bottom - r.top + 1 != ImageCellHeight(b->image))
    return nullptr;
  return SameArea(g_pVsScene->pixels, r, b->sceneDrawn) ? b->sceneUnder : nullptr;
}

}  // namespace

void ForgetButtonOnScene(ButtonRecord* b) {
  if (!b) return;
  EngineFree(b->sceneUnder);
  EngineFree(b->sceneDrawn);
  b->sceneUnder = b->sceneDrawn = nullptr;
}

void RedrawButtonSprite(ButtonRecord* button, int x, int y, int cell, int cellsMinusOne, int destination, int source) {
  if (!button) return;
  VirtualScreen* to = DestinationScreen(destination);
  VirtualScreen* from = SourceScreen(source);
  if (!to || !from) return;
  SpriteRecord& image = button->image;
  const int width = image.width, height = image.height / std::max(cellsMinusOne + 1, 1);
  // A button that the scene screen holds is restored from what lay under
  // it there, so that its cell is drawn once over the scene as a
  // composition draws it, not over its own picture.
  const BYTE* under = from == g_pVsScene && cellsMinusOne == button->image.cells ? SceneUnderButton(button, x, y)
                                                                                 : nullptr;
  if (under) {
    PutArea(under, button->sceneArea, to->pixels);
  } else if (to != from) {
    View dst(to->pixels), src(from->pixels);
    CopyImageRect(&src, &dst, x, y, width, height, x, y);
  }
  if (g_nWaitState == PND_LOG) {
    // The backlog view's darkening, and its frame image under the button.
    if (MsgWindowRecord* log = LogWindow()) {
      RECT r{x, y, x + width - 1, y + height - 1};
      auto lower = [log](int c) { return -((255 - c) * (int)log->tintPercent / 100); };
      AddColorRect(&r, to->pixels, to->pixels, lower(log->tintColor[0]), lower(log->tintColor[1]),
                   lower(log->tintColor[2]));
      if (ImageLoaded(log->frame)) {
        int ox = x - (log->x + log->frame.x), oy = y - (log->y + log->frame.y), dx = x, dy = y;
        int w = width, h = height;
        if (ox < 0) w += ox, dx -= ox, ox = 0;
        if (oy < 0) h += oy, dy -= oy, oy = 0;
        w = std::min(w, log->frame.width - ox);
        h = std::min(h, ImageCellHeight(log->frame) - oy);
        if (w > 0 && h > 0) DrawSpriteCell(&log->frame, ox, oy, w, h, dx, dy, to->pixels, 255);
      }
    }
  } else if (MsgWindowRecord* w = CurrentWindow(); w && w->shown == kWindowShown) {
    // The window's frame under the button, over the scene's rectangle (or
    // over what lay under the button there, already in place).
    RestoreWindowAreaFrom(w, image.x, image.y, width, height, to->pixels,
                          under ? to->pixels : g_pVsScene ? g_pVsScene->pixels : nullptr, x, y);
  }
  DrawSprite(&image, x, y, to, cell, cellsMinusOne, 255, 1, 1);
}

// ---- composition -------------------------------------------------------------------

bool ScriptButtonShown(const ButtonRecord* b) { return b && !IsListEnd(b) && ImageLoaded(b->image) && b->state != 3; }

void DrawButtonCaption(const ButtonRecord* b, BYTE* pixels) {
  if (!b || !pixels || !b->caption[0]) return;
  const int count = (int)strnlen(b->caption, sizeof b->caption);
  const int x = b->image.x + b->captionX, y = b->image.y + b->captionY;
  const int offset = (int)(g_crShadow >> 24);
  g_AntiFont.DrawText(pixels, g_crShadow & 0xFFFFFF, x + offset, y + offset, b->caption, count);
  g_AntiFont.DrawText(pixels, g_crText, x, y, b->caption, count);
}

bool DrawScriptButtons(VirtualScreen* target) {
  if (!g_ppButtons || !target) return false;
  bool any = false;
  const bool scene = target == g_pVsScene;
  for (ButtonRecord** p = g_ppButtons; !IsListEnd(*p); p++) {
    ButtonRecord* b = *p;
    if (!b) continue;
    if (scene) ForgetButtonOnScene(b);
    if (!ScriptButtonShown(b)) continue;
    // On the scene screen the button's area is kept before and after it is
    // drawn (RedrawButtonSprite restores from the first).
    RECT area;
    if (scene && CellOnScreen(b, &area)) {
      b->sceneArea = area;
      b->sceneUnder = static_cast<BYTE*>(EngineAlloc(AreaBytes(area)));
      b->sceneDrawn = static_cast<BYTE*>(EngineAlloc(AreaBytes(area)));
      if (b->sceneUnder) TakeArea(target->pixels, area, b->sceneUnder);
    }
    DrawSprite(&b->image, b->image.x, b->image.y, target, b->state, 2, 255, 0, 1);
    DrawButtonCaption(b, target->pixels);
    if (b->sceneDrawn) TakeArea(target->pixels, b->sceneArea, b->sceneDrawn);
    any = true;
  }
  return any;
}

namespace {

std::vector<ComposedLayer> s_composed;

// The normal layers and the background as this composition draws them.
void NoteComposedLayers(SpriteRecord** sprites, const SpriteRecord* background) {
  s_composed.clear();
  if (!sprites) return;
  for (int i = 0; !IsListEnd(sprites[i]); i++) {
    const SpriteRecord* s = sprites[i];
    ComposedLayer c{};
    c.spriteClass = s ? s->spriteClass : 0;
    c.shown = Shown(s) && (i == 0 || (background && s->spriteClass == 0));
    if (c.shown) {
      memcpy(c.name, s->name, sizeof c.name);
      c.x = s->x;
      c.y = s->y;
      c.cells = s->cells;
      c.cell = s->cell;
      c.blend = s->blend;
      c.anchor = s->anchor;
      c.animation = s->animation;
    }
    s_composed.push_back(c);
  }
}

}  // namespace

const ComposedLayer* ComposedLayerAt(int i) {
  // A layer made after the composition is not on the screen.
  static const ComposedLayer kNotComposed{};
  if (i < 0 || s_composed.empty()) return nullptr;
  if ((size_t)i >= s_composed.size()) return &kNotComposed;
  return i > 0 && s_composed[i].spriteClass != 0 ? nullptr : &s_composed[i];
}

void ComposeScene(int withSystem) {
  CKivBase* engine = g_app.m_pEngine;
  SpriteRecord** sprites = g_ppSprites;
  SpriteRecord* background = sprites && !IsListEnd(sprites[0]) ? sprites[0] : nullptr;
  NoteComposedLayers(sprites, background);

  // 1. Normal sprites belong before the system sprites.
  if (background) {
    bool systemSeen = false;
    for (int i = 1; !IsListEnd(sprites[i]); i++) {
      if (sprites[i]->spriteClass != 0) {
        systemSeen = true;
      } else if (systemSeen) {
        char text[192];
        snprintf(text, sizeof text,
                 "スプライトナンバー %d より後のスプライトで通常スプライトを使用しています。\n"
                 "システムスプライトを指定してください。",
                 i);
        ShowWarning(text);
      }
    }
  }

  // 2. The background, or the fill colour.
  bool drew = false;
  if (Shown(background)) {
    DrawSprite(background, background->x, background->y, g_pVsScene, background->cell, background->cells, 255, 1, 1);
    drew = true;
  } else {
    VsClear(g_pVsScene, g_crBackground);
    VsClear(g_pVsNext, g_crBackground);
  }

  // 3. The normal sprites.
  if (background) {
    for (SpriteRecord** p = sprites + 1; !IsListEnd(*p); p++) {
      SpriteRecord* s = *p;
      if (!Shown(s) || s->spriteClass != 0) continue;
      DrawSprite(s, s->x, s->y, g_pVsScene, s->cell, s->cells, 255, 1, 1);
      drew = true;
    }
  }

  // 4. The script buttons with their captions, each in its normal look.
  if (g_ppButtons && g_pVsScene) {
    for (ButtonRecord** p = g_ppButtons; !IsListEnd(*p); p++)
      if (ScriptButtonShown(*p)) (*p)->state = 0;
  }
  if (DrawScriptButtons(g_pVsScene) && engine) engine->m_Overlay.SwitchOff();

  // 5. Without background and sprites the weather comes here (else after the
  // last normal sprite).
  if (!drew) DrawWeatherOverlay(g_pVsScene, 1);

  // 6. The system sprites, or a note that they are still to be drawn.
  if (withSystem) {
    if (sprites) {
      for (SpriteRecord** p = sprites; !IsListEnd(*p); p++) {
        SpriteRecord* s = *p;
        if (Shown(s) && s->spriteClass > 0) DrawSprite(s, s->x, s->y, g_pVsScene, s->cell, s->cells, 255, 1, 1);
      }
    }
  } else if (engine) {
    engine->m_bSystemSpritesPending = 1;
  }

  // The shown gauges belong to the scene as well: a composition keeps them.
  if (g_pVsScene) DrawShownGauges(g_pVsScene->pixels);
}
