// The sprite side of the per-frame effect step.
//
// While no layer effect runs (idle, page starts, fades, message output) the
// scene is recomposed when animated sprites, the weather, the overlay or a
// raster effect need a new frame, and the window text is put back on top.
// The layer effects of "ef" and "efex" (codes 39 to 67) draw the layers onto
// the presented screen frame by frame and, at their end, compose the final
// picture into the scene screen.
#include "scene/layer_motions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/image_file.h"
#include "gfx/scale.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/sprite_commands.h"

int g_nFxProgress = 0;

namespace {

constexpr int kSqueezeSteps = 16;
// The rotation's degrees per progress step (180 / 255 in single precision).
constexpr float kTurnPerStep = 0.7058824f;

bool Skipping() { return g_nMessageMode == MM_SKIPHELD || g_nMessageMode == MM_SKIP; }
bool FinishAtOnce() { return Skipping() || g_bEffectCut == 1; }

bool Shown(const SpriteRecord* s) { return s && !IsListEnd(s) && s->name[0] != 0; }
bool Normal(const SpriteRecord* s) { return Shown(s) && s->spriteClass == 0; }

int SpriteCount() {
  int n = 0;
  if (g_ppSprites)
    while (!IsListEnd(g_ppSprites[n])) n++;
  return n;
}
SpriteRecord* SpriteAt(int i) { return i >= 0 && i < SpriteCount() ? g_ppSprites[i] : nullptr; }
bool BackgroundShown() { return Shown(SpriteAt(0)); }

bool WindowShown() {
  const MsgWindowRecord* w = CurrentWindow();
  return w && w->shown == kWindowShown;
}

// Milliseconds since an effect's start tick.
int64_t Elapsed(int start) { return (uint32_t)(GetProgramTime() - (uint32_t)start); }
// elapsed x scale / duration in wide arithmetic; a duration of 0 or less is
// past every end.
int64_t Scaled(int64_t elapsed, int64_t scale, int duration) {
  if (duration <= 0) return scale >= 0 ? INT32_MAX : -(int64_t)INT32_MAX;
  return elapsed * scale / duration;
}
// The timed progress 0..255 (and beyond at the end).
int64_t Progress(int64_t elapsed, int duration) { return Scaled(elapsed, 255, duration); }
int Opacity(int64_t t) { return (int)std::clamp<int64_t>(t, 0, 255); }
int16_t Coord(int64_t v) { return (int16_t)std::clamp<int64_t>(v, INT16_MIN, INT16_MAX); }

void DrawAt(SpriteRecord* s, int64_t x, int64_t y, VirtualScreen* target, int opacity, int redirect = 0) {
  DrawSprite(s, (int)std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2),
             (int)std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2), target, s->cell, s->cells, opacity, redirect,
             1);
}

// The presented screen before the layers are drawn over it: without a
// background the layers would leave trails, so the fill colour goes first.
void BeginScreenFrame() {
  if (!BackgroundShown()) VsClear(g_pVsScreen, g_crBackground);
}

int Running() {
  DrawWeatherOverlay(g_pVsScreen, 1);
  return 1;
}

void ReprintText() {
  if (WindowShown()) PrintMessageText(nullptr, 0);
}

// The common ending: the final picture (already composed into the scene
// screen) copied into the previous-picture and presented screens, the wait
// released, the effect removed, saving and loading allowed again.
int Finish(CBuffer* screen, CBuffer* prev, CBuffer* scene, bool resetQueue = false) {
  CopyImageRect(scene, prev, 0, 0, 800, 600, 0, 0);
  CopyImageRect(scene, screen, 0, 0, 800, 600, 0, 0);
  g_nFxProgress = 0;
  if (resetQueue) {
    ReleaseWaitState();
    ResetEffectQueue();
    AllowSaveAndLoad();
  } else {
    FinishEffect();
  }
  g_bRunFrameProc = 0;
  return 1;
}

// FxCommitMoves / FxDrawLayersOffset: the layers as they now stand composed
// into the scene screen (normal sprites through the background screen).
int CommitAndFinish(CBuffer* screen, CBuffer* prev, CBuffer* scene, bool resetQueue = false) {
  ComposeScene(0);
  return Finish(screen, prev, scene, resetQueue);
}

// ---- recomposition of animated layers -------------------------------------------------

bool Animated(const SpriteRecord* s) {
  return Shown(s) && s->kind != kKindPal8 && s->kind != kKindPalRle && s->kind != kKindBgr24 &&
         s->kind != kKindRle32;
}

void DrawSystemSprites() {
  for (int i = 0; SpriteRecord* s = SpriteAt(i); i++)
    if (Shown(s) && s->spriteClass > 0) DrawAt(s, s->x, s->y, g_pVsScene, 255, 1);
}

// The window text back over the recomposed scene.
void PutTextBack() {
  if (g_nWaitState == PND_LOG) {
    RedrawMessageText();
    return;
  }
  MsgWindowRecord* w = CurrentWindow();
  if (!w || w->shown != kWindowShown) return;
  // Inside a message: text remains to be typed, or all of it is typed and
  // the typewriter has yet to reach its end, which puts it on the page
  // text; until then the page text alone would leave the message out and
  // the window's cursor, where its end places the line icon, at the page's
  // start.
  const char* position = g_ScriptFrame.outCursor;
  const bool inside =
      TypewriterMidMessage() && position && g_pOutputBuffer && (*position || position != g_pOutputBuffer);
  if (!inside) {
    PrintMessageText(nullptr, 0);
    return;
  }
  if (g_nTextSpeed >= 3 && position == g_pOutputBuffer) {
    // A page printed at once: the window afresh with the page so far, and
    // the whole message now, from where it begins (not from the page's
    // top, over the lines before it).
    ShowWindowWithPage(w, 0);
    if (!Skipping()) ContinueTextDuringEffect();
    return;
  }
  // The page so far and the part of the message already typed.
  std::string text = g_pszPageText ? g_pszPageText : "";
  const char* from = g_ScriptFrame.typeCursor ? g_ScriptFrame.typeCursor : g_pOutputBuffer;
  if (position > from) text.append(from, (size_t)(position - from));
  PrintMessageText(text.c_str(), 0);
}

int Recompose(CBuffer* screen, CBuffer* scene, CBuffer* next) {
  if (!SceneRecomposes()) return 0;
  CKivBase* engine = g_app.m_pEngine;
  bool animated = false;
  for (int i = 0; SpriteRecord* s = SpriteAt(i); i++) animated = animated || Animated(s);

  if (animated) {
    // Without a background the normal sprites gather over the fill colour,
    // not over their own last frame.
    if (!BackgroundShown()) VsClear(g_pVsNext, g_crBackground);
    bool drew = false;
    for (int i = 0; SpriteRecord* s = SpriteAt(i); i++) {
      if (!Normal(s)) continue;
      DrawAt(s, s->x, s->y, g_pVsScene, 255, 1);
      drew = true;
    }
    if (!drew) {
      VsClear(g_pVsScene, g_crBackground);
      DrawWeatherOverlay(g_pVsScene, 1);
    }
    DrawScriptButtons(g_pVsScene);
    if (WindowShown() && !engine->m_bSystemSpritesPending) DrawSystemSprites();
  } else {
    if (engine->m_nRasterPhase != 0) {
      if (engine->m_nRasterMode == 0) {
        VsRasterWaveStep(g_pVsNext, 1);
      } else if (engine->m_nRasterMode == 1) {
        VsBandWaveStep(g_pVsNext, 1);
      }
    } else {
      CopyImageRect(next, scene, 0, 0, 800, 600, 0, 0);
      DrawWeatherOverlay(g_pVsScene, 1);
    }
    DrawScriptButtons(g_pVsScene);
    if (WindowShown()) DrawSystemSprites();
  }
  DrawShownGauges(scene->m_pPixels);
  CopyImageRect(scene, screen, 0, 0, 800, 600, 0, 0);
  PutTextBack();
  return 1;
}

// ---- slides, moves, double images ---------------------------------------------------------

// Every shown normal sprite onto the presented screen; the target by `draw`.
template <class DrawTarget>
void DrawLayersOnScreen(int target, DrawTarget draw) {
  BeginScreenFrame();
  for (int i = 0; SpriteRecord* s = SpriteAt(i); i++) {
    if (!Normal(s)) continue;
    if (i == target) {
      draw(s);
    } else {
      DrawAt(s, s->x, s->y, g_pVsScreen, 255);
    }
  }
}

// Codes 39 to 42.
int Slide(int code, const EffectSlot& e, CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  const int64_t elapsed = Elapsed(e.p[5]);
  const int64_t distance = e.p[3];
  const bool done = FinishAtOnce() || e.p[4] <= 0 || elapsed >= e.p[4] || distance == 0;
  const int64_t d = done ? distance : Scaled(elapsed, distance, e.p[4]);
  const int64_t x = e.p[1] + (code == 39 ? d : code == 40 ? -d : 0);
  const int64_t y = e.p[2] + (code == 41 ? d : code == 42 ? -d : 0);
  SpriteRecord* target = SpriteAt(e.p[0]);
  if (!done) {
    DrawLayersOnScreen(e.p[0], [&](SpriteRecord* s) { DrawAt(s, x, y, g_pVsScreen, 255); });
    return Running();
  }
  if (target) {
    target->x = Coord(x);
    target->y = Coord(y);
  }
  return CommitAndFinish(screen, prev, scene);
}

// Codes 43 to 45.
int MoveWithOpacity(int code, const EffectSlot& e, CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  const int64_t elapsed = Elapsed(e.p[6]);
  const int64_t t = Progress(elapsed, e.p[5]);
  SpriteRecord* target = SpriteAt(e.p[0]);
  if (!FinishAtOnce() && t < 255) {
    const int64_t x = e.p[1] + Scaled(elapsed, e.p[3], e.p[5]), y = e.p[2] + Scaled(elapsed, e.p[4], e.p[5]);
    const int opacity = code == 43 ? 255 : code == 44 ? Opacity(t) : Opacity(255 - t);
    DrawLayersOnScreen(e.p[0], [&](SpriteRecord* s) { DrawAt(s, x, y, g_pVsScreen, opacity); });
    return Running();
  }
  if (code == 45) HideSprite(e.p[0]);
  if (target) {
    target->x = Coord((int64_t)e.p[1] + e.p[3]);
    target->y = Coord((int64_t)e.p[2] + e.p[4]);
  }
  return CommitAndFinish(screen, prev, scene);
}

// Codes 46 and 47: two images of the layer converge while fading in, or
// part while fading out.
int DoubleImage(int code, const EffectSlot& e, CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  const int64_t elapsed = Elapsed(e.p[6]);
  const int64_t t = Progress(elapsed, e.p[5]);
  SpriteRecord* target = SpriteAt(e.p[0]);
  if (!FinishAtOnce() && t < 255) {
    const int64_t spread = Scaled(elapsed, e.p[3], e.p[5]);
    const int64_t s = code == 46 ? e.p[3] - spread : spread;
    const int opacity = code == 46 ? Opacity(t) : Opacity(255 - t);
    DrawLayersOnScreen(e.p[0], [&](SpriteRecord* layer) {
      DrawAt(layer, e.p[1] + s, e.p[2], g_pVsScreen, opacity);
      DrawAt(layer, e.p[1] - s, e.p[2], g_pVsScreen, opacity);
    });
    return Running();
  }
  if (code == 47) HideSprite(e.p[0]);
  if (target) {
    target->x = Coord(e.p[1]);
    target->y = Coord(e.p[2]);
  }
  return CommitAndFinish(screen, prev, scene);
}

// ---- shakes and quakes ---------------------------------------------------------------------

// The sprites composed into the scene screen with the chosen ones moved:
// offset(i, k) gives the move of sprite i, the k-th moved one.
template <class Offset>
void ComposeShaken(int layer, Offset offset) {
  const COLORREF clear = BackgroundShown() ? 0 : g_crBackground;
  VsClear(g_pVsScene, clear);
  VsClear(g_pVsNext, clear);
  bool drew = false;
  int moved = 0;
  auto draw = [&](int i, SpriteRecord* s) {
    const bool move = i == layer || (layer == -1 && s->spriteClass == 0);
    int dx = 0, dy = 0;
    if (move) offset(moved++, &dx, &dy);
    DrawAt(s, (int64_t)s->x + dx, (int64_t)s->y + dy, g_pVsScene, 255, 1);
  };
  for (int i = 0; SpriteRecord* s = SpriteAt(i); i++)
    if (Normal(s)) {
      draw(i, s);
      drew = true;
    }
  if (!drew) DrawWeatherOverlay(g_pVsScene, 1);
  for (int i = 0; SpriteRecord* s = SpriteAt(i); i++)
    if (Shown(s) && s->spriteClass > 0) draw(i, s);
}

int ShakenFrame(CBuffer* screen, CBuffer* scene) {
  CopyImageRect(scene, screen, 0, 0, 800, 600, 0, 0);
  ReprintText();
  return 1;
}

// The end of a shake or quake (FxShakeAll): everything back in place with
// the system sprites (the window stayed shown), the text on top.
int EndShake(CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  ComposeScene(1);
  Finish(screen, prev, scene);
  ReprintText();
  return 1;
}

// Codes 48 to 51.
int Shake(int code, const EffectSlot& e, CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  static const int kSides[4][2] = {{0, 8}, {8, 0}, {0, -8}, {-8, 0}};
  static const int kTurns[4][2] = {{0, 8}, {-8, 0}, {0, -8}, {8, 0}};
  const int steps = code <= 49 ? 6 : 4;
  const int layer = e.p[0];
  if (FinishAtOnce() || g_nFxProgress >= steps || (layer != -1 && !SpriteAt(layer)))
    return EndShake(screen, prev, scene);
  const int k = g_nFxProgress;
  int dx = 0, dy = 0;
  if (code == 48) dx = k % 2 == 0 ? -8 : 8;
  if (code == 49) dy = k % 2 == 0 ? -8 : 8;
  if (code == 50) dx = kSides[k][0], dy = kSides[k][1];
  if (code == 51) dx = kTurns[k][0], dy = kTurns[k][1];
  ComposeShaken(layer, [&](int, int* x, int* y) { *x = dx, *y = dy; });
  g_nFxProgress++;
  return ShakenFrame(screen, scene);
}

// The offset of quake step e: amplitudes falling linearly to 0, the
// direction by e mod 4.
void QuakeOffset(const EffectSlot& s, int e, int* dx, int* dy) {
  const double ax = s.p[1] - (double)s.p[1] / s.p[3] * e, ay = s.p[2] - (double)s.p[2] / s.p[3] * e;
  const int x = (int)ax, y = (int)ay;
  switch (e % 4) {
    case 0:
      *dx = -x, *dy = -y;
      break;
    case 1:
      *dx = s.p[2] <= s.p[1] ? x : -x, *dy = s.p[2] <= s.p[1] ? -y : y;
      break;
    case 2:
      *dx = s.p[2] <= s.p[1] ? -x : x, *dy = s.p[2] <= s.p[1] ? y : -y;
      break;
    default:
      *dx = x, *dy = y;
      break;
  }
}

bool QuakeOver(const EffectSlot& e) {
  return FinishAtOnce() || e.p[3] <= 0 || g_nFxProgress >= e.p[3] || Elapsed(e.p[5]) > e.p[4] ||
         (e.p[0] != -1 && !SpriteAt(e.p[0]));
}

// Codes 52 and 53.
int Quake(int code, const EffectSlot& e, CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  if (QuakeOver(e)) return EndShake(screen, prev, scene);
  int dx, dy;
  QuakeOffset(e, g_nFxProgress, &dx, &dy);
  const bool turns = code == 53 && e.p[0] == -1;
  ComposeShaken(e.p[0], [&](int k, int* x, int* y) {
    static const int kSigns[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const int m = turns ? k % 4 : 0;
    *x = dx * kSigns[m][0];
    *y = dy * kSigns[m][1];
  });
  g_nFxProgress++;
  return ShakenFrame(screen, scene);
}

// Code 63: the whole scene shaken inside a zoom that keeps the screen
// covered, or one layer quaked.
int QuakeZoom(const EffectSlot& e, CBuffer* screen, CBuffer* prev, CBuffer* scene, CBuffer* next) {
  if (QuakeOver(e)) return EndShake(screen, prev, scene);
  int dx, dy;
  QuakeOffset(e, g_nFxProgress, &dx, &dy);
  g_nFxProgress++;
  if (e.p[0] != -1) {
    ComposeShaken(e.p[0], [&](int, int* x, int* y) { *x = dx, *y = dy; });
    return ShakenFrame(screen, scene);
  }
  // The sprites before the first window-like system sprite, unmoved, into
  // the background screen; that picture stretched over the scene screen.
  const int count = SpriteCount();
  int first = count;
  for (int i = 0; i < count; i++)
    if (g_ppSprites[i]->spriteClass == 1 || g_ppSprites[i]->spriteClass == 2) {
      first = i;
      break;
    }
  VsClear(g_pVsNext, BackgroundShown() ? 0 : g_crBackground);
  for (int i = 0; i < first; i++)
    if (Normal(g_ppSprites[i])) DrawAt(g_ppSprites[i], g_ppSprites[i]->x, g_ppSprites[i]->y, g_pVsNext, 255);
  const int X = dx >= 0 ? 2 * std::abs(dx) : 0, Y = dy >= 0 ? 2 * std::abs(dy) : 0;
  const int sw = 800 - 2 * std::abs(dx) - X, sh = 600 - 2 * std::abs(dy) - Y;
  if (sw > 0 && sh > 0) {
    StretchBlit(scene, 0, 0, 800, 600, next, X, Y, sw, sh, 0);
  } else {
    CopyImageRect(next, scene, 0, 0, 800, 600, 0, 0);
  }
  DrawWeatherOverlay(g_pVsScene, 1);
  // The rest: moved with the picture until a system sprite, then in place.
  bool moved = true;
  for (int i = first; i < count; i++) {
    SpriteRecord* s = g_ppSprites[i];
    if (s->spriteClass != 0) moved = false;
    if (Shown(s) && s->spriteClass >= 0)
      DrawAt(s, (int64_t)s->x + (moved ? X : 0), (int64_t)s->y + (moved ? Y : 0), g_pVsScene, 255);
  }
  return ShakenFrame(screen, scene);
}

// ---- squeezes, the slanted wipe ----------------------------------------------------------

// A stretch of the source rectangle onto the destination edges (left, top,
// right, bottom exclusive), cut to the screen with the source cut in
// proportion.
void StretchClipped(CBuffer* dst, int64_t l, int64_t t, int64_t r, int64_t b, CBuffer* src, int sx, int sy, int sw,
                    int sh, int alpha) {
  if (r <= l || b <= t || sw <= 0 || sh <= 0) return;
  double fx0 = sx, fx1 = sx + sw, fy0 = sy, fy1 = sy + sh;
  const double kx = (double)sw / (double)(r - l), ky = (double)sh / (double)(b - t);
  if (l < 0) fx0 += (double)-l * kx, l = 0;
  if (t < 0) fy0 += (double)-t * ky, t = 0;
  if (r > 800) fx1 -= (double)(r - 800) * kx, r = 800;
  if (b > 600) fy1 -= (double)(b - 600) * ky, b = 600;
  if (r <= l || b <= t) return;
  const int x0 = (int)fx0, y0 = (int)fy0;
  const int w = std::max(1, (int)std::lround(fx1) - x0), h = std::max(1, (int)std::lround(fy1) - y0);
  StretchBlit(dst, (int)l, (int)t, (int)(r - l), (int)(b - t), src, x0, y0, w, h, alpha);
}

void FxSqueezeScreen(int code, int a, CBuffer* screen, CBuffer* next) {
  const int b = a * 300 / 8, d = a * 400 / 8, c = 600 - b, e = 800 - d, f = b / 2, g = 600 - f, h = d / 2;
  struct Band {
    int x, y, w, h;
  };
  struct Form {
    Band band;
    int sx0, sx1, sy0, sy1;
    Band dst;
  };
  const Form forms[8] = {
      {{0, 0, 800, b}, h, e, 0, 600, {0, b, 800, c}},  {{0, c, 800, b}, h, e, 0, 600, {0, 0, 800, c}},
      {{e, 0, d, 600}, 0, 800, f, c, {0, 0, e, 600}},  {{0, 0, d, 600}, 0, 800, f, c, {d, 0, e, 600}},
      {{0, 0, 0, 0}, 0, 800, f, g, {0, 0, 800, 600}},  {{0, 0, 0, 0}, 0, 800, 0, g, {0, 0, 800, 600}},
      {{0, 0, 0, 0}, 0, e, 0, 600, {0, 0, 800, 600}},  {{0, 0, 0, 0}, h, 800 - h, 0, 600, {0, 0, 800, 600}},
  };
  const Form& form = forms[code - 54];
  if (form.band.w > 0 && form.band.h > 0) FillRectColor(screen, form.band.x, form.band.y, form.band.w, form.band.h, 0);
  StretchClipped(screen, form.dst.x, form.dst.y, form.dst.x + form.dst.w, form.dst.y + form.dst.h, next, form.sx0,
                 form.sy0, form.sx1 - form.sx0, form.sy1 - form.sy0, 0);
}

// A view over a kind-24 or kind-32 sprite's pixels.
bool SpriteView(SpriteRecord* s, CBuffer* view) {
  if ((s->kind != kKindBgr24 && s->kind != kKindRle32) || !s->pixels || s->width <= 0 || s->height <= 0) return false;
  if (s->pixelBytes < (uint64_t)s->width * s->height * 4) return false;
  InitImageHeader(view, s->width, 32, s->height, s->pixels);
  view->m_pMmx = &g_pGround->m_bMmx;
  return true;
}

int CellHeight(const SpriteRecord* s) { return s->height / std::max(s->cells + 1, 1); }

void FxSqueezeLayer(int code, int a, SpriteRecord* s, CBuffer* screen) {
  CBuffer view;
  const int cellHeight = CellHeight(s);
  const int64_t cellRow = (int64_t)std::max<int>(s->cell, 0) * cellHeight;
  if (!SpriteView(s, &view) || cellHeight <= 0 || cellRow + cellHeight > s->height) {
    DrawAt(s, s->x, s->y, g_pVsScreen, 255);
    return;
  }
  const int left = std::max<int>(s->x, 0), top = std::max<int>(s->y, 0);
  const int right = std::min<int>(s->x + s->width, 800), bottom = std::min<int>(s->y + cellHeight, 600);
  const int W = right - left, H = bottom - top;
  if (W <= 0 || H <= 0) return;
  auto q = [a](int v) { return v * a / 8; };
  const int hw = W >> 1, hh = H >> 1;
  int64_t L = left, T = top, R = right, B = bottom;
  switch (code) {
    case 54:
      L = left - q(hw), T = top + q(hh), R = L + W + q(W), B = T + H - q(hh);
      break;
    case 55:
      L = left - q(hw), R = L + W + q(W), B = top + H - q(hh);
      break;
    case 56:
      T = top - q(hh), R = left + W - q(hw), B = T + H + q(H);
      break;
    case 57:
      L = left + q(hw), T = top - q(hh), B = T + H + q(H);
      break;
    case 58:
      T = top - q(hh);
      break;
    case 59:
      B = bottom + q(hh);
      break;
    case 60:
      R = right + q(hw);
      break;
    default:
      L = left - q(hw);
      break;
  }
  StretchClipped(screen, L, T, R, B, &view, left - s->x, (int)cellRow + top - s->y, W, H,
                 s->kind == kKindRle32 ? 1 : 0);
}

// Codes 54 to 61.
int Squeeze(int code, const EffectSlot& e, CBuffer* screen, CBuffer* prev, CBuffer* scene, CBuffer* next) {
  const int layer = e.p[0];
  if (FinishAtOnce() || g_nFxProgress >= kSqueezeSteps || (layer != -1 && !SpriteAt(layer)))
    return CommitAndFinish(screen, prev, scene);
  const int step = g_nFxProgress++;
  const int a = step <= 7 ? step : 16 - step;
  if (layer == -1) {
    FxSqueezeScreen(code, a, screen, next);
    return 1;
  }
  DrawLayersOnScreen(layer, [&](SpriteRecord* s) { FxSqueezeLayer(code, a, s, screen); });
  return Running();
}

// Code 62: rows left of a slanted split slide down and left.
int RowWipe(CBuffer* screen, CBuffer* prev, CBuffer* scene, CBuffer* next) {
  if (FinishAtOnce() || g_nFxProgress >= kSqueezeSteps) return CommitAndFinish(screen, prev, scene);
  const int step = g_nFxProgress++;
  const int shift = std::min(step, 7) * 37;
  for (int i = 0; i < 600; i++) {
    const int split = 720 - i;
    CopyImageRect(next, screen, split, i, 800 - split, 1, split, i);
    FillRectColor(screen, 0, i, split, 1, 0);
    if (i >= shift) CopyImageRect(next, screen, 0, i, std::min(split, 800 - shift), 1, shift, i - shift);
  }
  return 1;
}

// ---- rotation, path moves ----------------------------------------------------------------

// The turning layer's picture with room above and left of it: the kernel's
// destination box begins where its source does, so a picture that turns
// past its own top or left edge needs clear pixels there. Made once per
// picture, size and room, and freed when the turn ends.
struct TurnSource {
  CBuffer buffer;
  const BYTE* from = nullptr;
  int w = 0, h = 0, padX = 0, padY = 0;
  int start = 0;  // the turn's start tick: a new turn makes its picture afresh
  bool made = false;
};
TurnSource g_turn;

void ReleaseTurnSource() {
  if (g_turn.made) g_turn.buffer.Destroy();
  g_turn.made = false;
  g_turn.from = nullptr;
}

// The cell (w x h pixels at `from`) at (padX, padY) of a clear picture, its
// fourth bytes made opaque for a kind-24 layer; null when it cannot be made.
CBuffer* PaddedCell(const BYTE* from, int w, int h, int padX, int padY, bool opaque, int start) {
  if (g_turn.made && g_turn.from == from && g_turn.w == w && g_turn.h == h && g_turn.padX == padX &&
      g_turn.padY == padY && g_turn.start == start)
    return &g_turn.buffer;
  ReleaseTurnSource();
  if (g_turn.buffer.Create(1, w + padX, h + padY, &g_pGround->m_bMmx) != 0) {
    g_turn.buffer.Destroy();
    return nullptr;
  }
  for (int y = 0; y < h; y++) {
    BYTE* row = g_turn.buffer.m_pPixels + (size_t)(y + padY) * g_turn.buffer.m_nStride + (size_t)padX * 4;
    memcpy(row, from + (size_t)y * w * 4, (size_t)w * 4);
    if (opaque)
      for (int x = 0; x < w; x++) row[4 * x + 3] = 255;
  }
  g_turn.from = from, g_turn.w = w, g_turn.h = h, g_turn.padX = padX, g_turn.padY = padY, g_turn.start = start;
  g_turn.made = true;
  return &g_turn.buffer;
}

// The layer's cell turned about the screen point (qx, qy).
void FxDrawLayerRotate(SpriteRecord* s, int64_t qx, int64_t qy, double degrees, int start, CBuffer* screen) {
  CBuffer view;
  const int cellHeight = CellHeight(s);
  if (!SpriteView(s, &view) || cellHeight <= 0) return;
  const int cell = std::clamp<int>(s->cell, 0, std::max<int>(s->cells, 0));
  const BYTE* cellPixels = s->pixels + (size_t)cell * cellHeight * s->width * 4;
  InitImageHeader(&view, s->width, 32, cellHeight, const_cast<BYTE*>(cellPixels));
  // How far the turned picture reaches from the point: the room it needs
  // left of and above the layer, never more than lies on the screen.
  double reach = 0;
  for (int corner = 0; corner < 4; corner++) {
    const double cx = s->x + (corner & 1 ? s->width : 0), cy = s->y + (corner & 2 ? cellHeight : 0);
    reach = std::max(reach, std::hypot(cx - (double)qx, cy - (double)qy));
  }
  const int padX = (int)std::clamp<double>(std::ceil(s->x - (qx - reach)), 0, std::max<int>(s->x, 0));
  const int padY = (int)std::clamp<double>(std::ceil(s->y - (qy - reach)), 0, std::max<int>(s->y, 0));
  CBuffer* source = &view;
  int alpha = s->kind == kKindRle32 ? 1 : 0;
  if (padX || padY) {
    if (CBuffer* padded = PaddedCell(cellPixels, s->width, cellHeight, padX, padY, s->kind == kKindBgr24, start)) {
      source = padded;
      // A 24-bit picture is still copied, only its room left out.
      alpha = s->kind == kKindBgr24 ? 2 : 1;
    }
  }
  const int usePad = source == &view ? 0 : 1;
  const int dx = s->x - padX * usePad, dy = s->y - padY * usePad;
  // The destination box reaches the screen's right and bottom edges; the
  // kernel cuts it to the screen. The centre is given in the source's terms.
  const int64_t cx = qx - dx, cy = qy - dy;
  RotateBlit(screen, dx, dy, source, std::max(800 - dx, 0), std::max(600 - dy, 0),
             (int)std::clamp<int64_t>(cx, -100000, 100000), (int)std::clamp<int64_t>(cy, -100000, 100000), degrees,
             alpha);
}

// Code 64: the layer turns about a point up to 180 degrees and vanishes.
int Rotate(const EffectSlot& e, CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  const int64_t raw = Progress(Elapsed(e.p[4]), e.p[3]);
  SpriteRecord* target = SpriteAt(e.p[0]);
  if (FinishAtOnce() || raw >= 255 || !target) {
    ReleaseTurnSource();
    if (target) HideSprite(e.p[0]);
    return CommitAndFinish(screen, prev, scene);
  }
  const int t = (int)std::clamp<int64_t>(raw, 1, 255);
  const double degrees = (double)(t * (double)kTurnPerStep) * (e.p[5] == 0 ? -1 : 1);
  DrawLayersOnScreen(e.p[0], [&](SpriteRecord* s) { FxDrawLayerRotate(s, e.p[1], e.p[2], degrees, e.p[4], screen); });
  return Running();
}

// The move record of a layer: the first queued slot (1 to 7) of codes 68 to
// 70 that names it. Slot 0 is the path move itself, whose p0 is a duration.
const EffectSlot* MoveRecord(int layer) {
  for (int i = 1; i < kEffectSlots; i++) {
    const EffectSlot& r = g_EffectQueue[i];
    if (r.code >= 68 && r.code <= 70 && r.p[0] == layer) return &r;
  }
  return nullptr;
}

// Codes 65 to 67 with the queued records 68 to 70.
int PathMove(int code, const EffectSlot& e, CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  const int duration = e.p[0];
  const int64_t elapsed = Elapsed(e.p[1]);
  const int64_t t = Progress(elapsed, duration);
  if (!FinishAtOnce() && t < 255) {
    const int opacity = code == 65 ? 255 : code == 66 ? Opacity(t) : Opacity(255 - t);
    BeginScreenFrame();
    for (int i = 0; SpriteRecord* s = SpriteAt(i); i++) {
      if (!Normal(s)) continue;
      if (const EffectSlot* r = MoveRecord(i)) {
        DrawAt(s, r->p[1] + Scaled(elapsed, (int64_t)r->p[3] - r->p[1], duration),
               r->p[2] + Scaled(elapsed, (int64_t)r->p[4] - r->p[2], duration), g_pVsScreen, opacity);
      } else {
        DrawAt(s, s->x, s->y, g_pVsScreen, 255);
      }
    }
    return Running();
  }
  // FxCommitMoves: the moved layers at their targets, those of code 70 hidden.
  for (int i = 0; SpriteRecord* s = SpriteAt(i); i++) {
    const EffectSlot* r = MoveRecord(i);
    if (!r) continue;
    if (r->code == 70) {
      HideSprite(i);
    } else {
      s->x = Coord(r->p[3]);
      s->y = Coord(r->p[4]);
    }
  }
  return CommitAndFinish(screen, prev, scene, true);
}

}  // namespace

int StepSpriteEffect(CBuffer* screen, CBuffer* prev, CBuffer* scene, CBuffer* next) {
  const EffectSlot e = g_EffectQueue[0];
  const int code = e.code;
  switch (code) {
    case 0:
    case kEffectPageStartSkip:
    case kEffectPageStart:
    case 71:
    case 72:
    case 73:
    case 74:
    case kEffectMessageOutput:
      return Recompose(screen, scene, next);
    default:
      break;
  }
  if (code < 39 || code > 67) return 0;
  // A layer that is not in the table: the effect ends at once (only the
  // shakes, quakes and squeezes take -1, the whole scene).
  const bool wholeSceneAllowed = code >= 48 && code <= 63;
  if (code <= 64 && !SpriteAt(e.p[0]) && !(wholeSceneAllowed && e.p[0] == -1) && code != 62) {
    const bool shake = (code >= 48 && code <= 53) || code == 63;
    return shake ? EndShake(screen, prev, scene) : CommitAndFinish(screen, prev, scene);
  }
  if (code <= 42) return Slide(code, e, screen, prev, scene);
  if (code <= 45) return MoveWithOpacity(code, e, screen, prev, scene);
  if (code <= 47) return DoubleImage(code, e, screen, prev, scene);
  if (code <= 51) return Shake(code, e, screen, prev, scene);
  if (code <= 53) return Quake(code, e, screen, prev, scene);
  if (code <= 61) return Squeeze(code, e, screen, prev, scene, next);
  if (code == 62) return RowWipe(screen, prev, scene, next);
  if (code == 63) return QuakeZoom(e, screen, prev, scene, next);
  if (code == 64) return Rotate(e, screen, prev, scene);
  return PathMove(code, e, screen, prev, scene);
}

bool SceneRecomposes() {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine || engine->m_nSpriteChangeState != 0) return false;
  bool animated = false;
  for (int i = 0; SpriteRecord* s = SpriteAt(i); i++) animated = animated || Animated(s);
  const bool layers = engine->m_Weather.m_nState != 0 || engine->m_Overlay.m_nState != 0;
  return (animated || engine->m_nRasterPhase != 0 || layers) && engine->m_bSpriteChanged != 1;
}
