// The screen side of the per-frame effect step: page starts, the cut, the
// screen transitions, the fades and the resumption after loading a game,
// each redrawing the presented screen from the old picture (g_pVsPrev) and
// the new one (g_pVsNext) for its progress, and making the new picture
// current at its end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/scale.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "gfx/transitions.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "screens/config.h"

namespace {

// 360 / 255 and 500 / 255 as single-precision values, used in double arithmetic.
constexpr float kDegreesPerStep = 1.4117647409439087f;
constexpr float kRadiusPerStep = 1.9607843160629272f;
// A progress past every end: what a duration of 0 or less gives.
constexpr int64_t kPastTheEnd = int64_t{1} << 20;

// Working values kept between frames.
int g_nBlindStep = 0;        // codes 9-12
int g_nStripePos = -12;      // codes 13-16
int g_aShrinkRect[4] = {};   // code 19: x, y, width, height last covered by the old picture
int g_nIrisRadius = 0;       // code 23: the radius last drawn

bool FinishAtOnce() { return g_nMessageMode == MM_SKIPHELD || g_nMessageMode == MM_SKIP || g_bEffectCut == 1; }

void CopyWhole(CBuffer* from, CBuffer* to) { CopyImageRect(from, to, 0, 0, 800, 600, 0, 0); }

// (now - start) x 256 / duration in unsigned arithmetic, or for the
// double-rate codes 2 x ((now - start) x 512 / duration).
int64_t Progress(int duration, int start, bool doubleRate) {
  if (duration <= 0) return kPastTheEnd;
  const uint64_t elapsed = (uint32_t)(GetProgramTime() - (uint32_t)start);
  const uint64_t c = doubleRate ? 2 * (elapsed * 512 / (uint32_t)duration) : elapsed * 256 / (uint32_t)duration;
  return (int64_t)std::min<uint64_t>(c, kPastTheEnd);
}

int Clamped(int64_t c) { return (int)std::clamp<int64_t>(c, 1, 255); }

// The script buttons stand above a screen transition as they stand above the
// scene: the scene screen holds them over the new picture, and their areas
// go from there onto every frame of the transition and onto its end.
void KeepScriptButtons() {
  if (!g_ppButtons) return;
  for (ButtonRecord** p = g_ppButtons; !IsListEnd(*p); p++) {
    if (!ScriptButtonShown(*p)) continue;
    const SpriteRecord& r = (*p)->image;
    const RECT area{r.x, r.y, r.x + r.width - 1, r.y + ImageCellHeight(r) - 1};
    CopyBufferRect(&area, g_pPixScene, g_pPixScreen, nullptr);
  }
}

int Running() {
  DrawWeatherOverlay(g_pVsScreen, 1);
  KeepScriptButtons();
  return 1;
}

int Finished() {
  FinishEffect();
  g_bRunFrameProc = 0;
  return 1;
}

// The new picture becomes the old one and the presented one (with the
// gauges over it, which belong to the scene).
int EndWithNew(CBuffer* screen, CBuffer* prev, CBuffer* next) {
  CopyWhole(next, prev);
  CopyWhole(next, screen);
  DrawWeatherOverlay(g_pVsScreen, 1);
  DrawShownGauges(screen->m_pPixels);
  KeepScriptButtons();
  return Finished();
}

// The transformed picture on the screen is kept as the old one.
int EndWithTransformed(CBuffer* screen, CBuffer* prev) {
  CopyWhole(screen, prev);
  DrawWeatherOverlay(g_pVsScreen, 1);
  KeepScriptButtons();
  if (CKivBase* engine = g_app.m_pEngine) engine->m_bSpriteChanged = 1;
  return Finished();
}

void CopyColumn(CBuffer* from, CBuffer* to, int x) { CopyImageRect(from, to, x, 0, 1, 600, x, 0); }
void CopyRow(CBuffer* from, CBuffer* to, int y) { CopyImageRect(from, to, 0, y, 800, 1, 0, y); }

// Codes 1 and 2: the current window starts a new page.
int PageStart(int code) {
  CKivBase* engine = g_app.m_pEngine;
  if (MsgWindowRecord* w = CurrentWindow()) {
    w->cursorX = w->originX;
    w->cursorY = w->originY;
    w->column = w->line = 0;
    if (code == kEffectPageStartSkip) {
      bool rebuilt = false;
      if (engine && engine->m_bSystemSpritesPending == 1) {
        RedrawScene(0);
        engine->m_bSystemSpritesPending = 0;
        rebuilt = true;
      }
      DrawMessageWindow(1, w, 3);
      if (rebuilt) {
        PresentArea(0, 0, 800, 600);
      } else {
        PresentWindow(w);
      }
    } else {
      ShowMessageWindow(w, 1, 1);
    }
  }
  PopEffect();
  ClearPageText();
  g_bRunFrameProc = 0;
  ReleaseWaitForPageStart();
  return 0;
}

// Code 5.
int Cut(CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  CopyWhole(scene, prev);
  CopyWhole(scene, screen);
  if (MsgWindowRecord* w = CurrentWindow(); w && w->shown == kWindowShown) PrintMessageText(nullptr, 0);
  return Finished();
}

// Codes 9-12: every period-th column (row) from the step on, one step a frame.
int Blinds(int code, const EffectSlot& slot, CBuffer* screen, CBuffer* prev, CBuffer* next) {
  const int period = slot.p[4];
  if (FinishAtOnce() || g_nBlindStep >= period) {
    g_nBlindStep = 0;
    return EndWithNew(screen, prev, next);
  }
  const bool columns = code == 9 || code == 10;
  const int limit = columns ? 800 : 600;
  const int first = (code == 9 || code == 11 ? g_nBlindStep : period - g_nBlindStep) % period;
  for (int at = first; at < limit; at += period) {
    if (columns) {
      CopyColumn(next, screen, at);
    } else {
      CopyRow(next, screen, at);
    }
  }
  g_nBlindStep++;
  return Running();
}

// Codes 13-16: stripes that spread from one edge, one step a frame. A
// period of 0 is the default 12 and a negative one counts by its size, so
// that every wipe ends.
int Stripes(int code, const EffectSlot& slot, CBuffer* screen, CBuffer* prev, CBuffer* next) {
  int64_t period = std::llabs((int64_t)slot.p[4]);
  if (period == 0) period = 12;
  const bool columns = code == 13 || code == 14;
  const int limit = columns ? 800 : 600;
  const bool fromEnd = code == 14 || code == 16;
  if (FinishAtOnce() || period * g_nStripePos >= limit) {
    g_nStripePos = -12;
    return EndWithNew(screen, prev, next);
  }
  const int64_t t = g_nStripePos;
  for (int64_t k = 0; k <= period + t - 1; k++) {
    const int64_t at = fromEnd ? limit - t - k * period : t + k * period;
    if (fromEnd ? at < 0 : at >= limit) break;
    if (at < 0 || at >= limit) continue;
    if (columns) {
      CopyColumn(next, screen, (int)at);
    } else {
      CopyRow(next, screen, (int)at);
    }
  }
  g_nStripePos++;
  return Running();
}

// Code 19: the old picture shrinks to its centre over the new one.
int Shrink(int64_t raw, CBuffer* screen, CBuffer* prev, CBuffer* next) {
  int* stored = g_aShrinkRect;
  if (FinishAtOnce() || raw > 256) {
    // Shrunk to nothing, the old picture has left the new one whole.
    CopyWhole(next, screen);
    std::fill(stored, stored + 4, 0);
    return EndWithTransformed(screen, prev);
  }
  const int c = Clamped(raw);
  const double f = (float)(255 - c) / 255.0f;
  int rect[4] = {0, 0, 0, 0};
  ZoomBlit(prev, screen, f, rect, 0);
  const bool any = stored[0] || stored[1] || stored[2] || stored[3];
  if (!any) {
    CopyWhole(next, screen);
  } else if (rect[0] > 0) {
    const int x = std::clamp(stored[0], 0, 800), y = std::clamp(stored[1], 0, 600);
    const int w = std::clamp(stored[2], 0, 800), h = std::clamp(stored[3], 0, 600);
    CopyImageRect(next, screen, x, y, w, h, x, y);
  }
  std::copy(rect, rect + 4, stored);
  ZoomBlit(prev, screen, f, nullptr, 1);
  if (raw == 256) {
    std::fill(stored, stored + 4, 0);
    return EndWithTransformed(screen, prev);
  }
  return Running();
}

// Code 23: an iris closing on the old picture.
int IrisClose(int64_t raw, CBuffer* screen, CBuffer* prev, CBuffer* next) {
  if (FinishAtOnce() || raw >= 256) {
    g_nIrisRadius = 0;
    return EndWithNew(screen, prev, next);
  }
  const int r = (int)((double)(255 - Clamped(raw)) * (double)kRadiusPerStep);
  if (g_nIrisRadius > 0 && 2 * r <= 800) {
    const int R = g_nIrisRadius;
    const int x = std::max(400 - R, 0), y = std::max(300 - R, 0);
    const int w = std::min(400 + R + 1, 800) - x, h = std::min(300 + R + 1, 600) - y;
    CopyImageRect(next, screen, x, y, w, h, x, y);
  }
  TransIris(r, screen, prev, next);
  g_nIrisRadius = r;
  return Running();
}

// Codes 71-74: the scene darkened or brightened by d in every channel.
int Fade(int code, const EffectSlot& slot, CBuffer* screen, CBuffer* prev, CBuffer* scene) {
  const int64_t d = Progress(slot.p[0], slot.p[1], false);
  const bool out = code == 71 || code == 73;
  const bool white = code == 73 || code == 74;
  const int64_t amount = out ? d : 256 - d;
  if (!FinishAtOnce() && (out ? amount < 256 : amount > 0)) {
    RECT all{0, 0, 799, 599};
    const int delta = (int)(white ? amount : -amount);
    AddColorRect(&all, screen->m_pPixels, scene->m_pPixels, delta, delta, delta);
    if (white) DrawWeatherOverlay(g_pVsScreen, 1);
    return 1;
  }
  CKivBase* engine = g_app.m_pEngine;
  if (out) {
    FillRectColor(scene, 0, 0, 800, 600, white ? 0xFFFFFF : 0);
    if (engine) engine->m_nSpriteChangeState = white ? 2 : 1;
  }
  CopyWhole(scene, prev);
  CopyWhole(scene, screen);
  DrawWeatherOverlay(g_pVsScreen, 0);
  return Finished();
}

// The wait states a saved game may resume in; anything else resumes as
// PND_NONE, so that no load can leave the scene waiting for nothing.
uint32_t ResumableState(int saved) {
  switch ((uint32_t)saved) {
    case PND_NONE:
    case PND_PAUSE:
    case PND_PPROMPT:
    case PND_FPROMPT:
    case PND_SLCT:
    case PND_BTN:
    case PND_TEXT:
      return (uint32_t)saved;
    default:
      return PND_NONE;
  }
}

// The current window shown again over the scene, and presented.
void ShowWindowAgain(MsgWindowRecord* w) {
  CKivBase* engine = g_app.m_pEngine;
  w->shown = kWindowShown;
  bool rebuilt = false;
  if (engine && engine->m_bSystemSpritesPending) {
    RedrawScene(0);
    engine->m_bSystemSpritesPending = 0;
    rebuilt = true;
  }
  DrawMessageWindow(1, w, 3);
  if (rebuilt) {
    PresentArea(0, 0, 800, 600);
  } else {
    PresentWindow(w);
  }
}

// Code 80's end: the loaded scene takes over where it was saved.
int ResumeLoadedGame(const EffectSlot& slot, CBuffer* screen, CBuffer* prev, CBuffer* next) {
  const int savedState = slot.p[6], savedNewPage = slot.p[7];
  CopyWhole(next, prev);
  CopyWhole(next, screen);
  DrawWeatherOverlay(g_pVsScreen, 1);
  DrawShownGauges(screen->m_pPixels);
  KeepScriptButtons();
  if (g_nWaitState != PND_HELD) {
    g_nWaitState = ResumableState(savedState);
    if (g_nWaitState == PND_SLCT) MovePointerToFirstChoice();
  }
  g_bNewPage = savedNewPage;
  MsgWindowRecord* w = CurrentWindow();
  // At a choice none is highlighted. A page reprinted there brings its
  // items along: they are not drawn a second time over themselves.
  if (g_nWaitState == PND_SLCT) g_nCurChoice = -1;
  bool itemsDrawn = false;
  // The window comes back where it was on the screen, or where its page
  // holds text (a game saved without the window's mark). A page of nothing
  // but line breaks in a window hidden then is one cleared for an effect:
  // it stays hidden until the next message.
  if (w && (slot.p[kResumeWindowShownParam] || PageHoldsText())) {
    ShowWindowAgain(w);
    PrintMessageText(nullptr, 1);
    itemsDrawn = g_nWaitState == PND_SLCT;
  }
  PopEffect();
  if (g_nWaitState == PND_SLCT) {
    if (w && !itemsDrawn) {
      if (w->shown != kWindowShown) ShowWindowAgain(w);
      w->line = 0;
      // The items all in grey, none highlighted.
      const COLORREF text = g_crText;
      g_crText = 0xC0C0C0;
      for (int i = 0; i < g_nChoiceCount && i < kMaxChoices; i++) {
        const ChoiceRecord* item = g_apChoices[i];
        if (!item) continue;
        w->cursorX = item->x;
        w->cursorY = item->y;
        w->column = 0;
        DrawWindowString(item->text, w);
        w->line++;
      }
      g_crText = text;
    }
  } else {
    SetEffect(kEffectMessageOutput, g_nCurWindow);
    if (!slot.p[kResumeTypingParam]) g_EffectQueue[0].p[kTextEndedParam] = 1;
  }
  AllowSaveAndLoad();
  g_bRunFrameProc = 0;
  return 1;
}

const BYTE* MaskPlane() {
  if (!g_ppMaskSprite || IsListEnd(g_ppMaskSprite[0])) return nullptr;
  const SpriteRecord* mask = g_ppMaskSprite[0];
  return mask->pixels && mask->pixelBytes >= 800u * 600u ? mask->pixels : nullptr;
}

typedef void (*OnePictureKernel)(CBuffer* dst, CBuffer* src, float x);

OnePictureKernel TwoPhaseKernel(int code) {
  switch (code) {
    case 29:
      return TransMosaic;
    case 30:
      return TransBlur;
    case 32:
      return TransWave;
    case 33:
      return TransSqueezeVertical;
    case 34:
      return TransSqueezeHorizontal;
    case 35:
      return TransNoiseRuns;
    case 36:
      return TransNoiseAverage;
    default:
      return nullptr;
  }
}

}  // namespace

int StepScreenEffect(CBuffer* screen, CBuffer* prev, CBuffer* scene, CBuffer* next) {
  const EffectSlot slot = g_EffectQueue[0];
  const int code = slot.code;
  const bool done = FinishAtOnce();
  switch (code) {
    case kEffectPageStartSkip:
    case kEffectPageStart:
      return PageStart(code);
    case 5:
      return Cut(screen, prev, scene);
    case 6:
    case kEffectLoadResume: {
      const int64_t c = Progress(slot.p[4], slot.p[5], false);
      if (done || c >= 256) return code == 6 ? EndWithNew(screen, prev, next) : ResumeLoadedGame(slot, screen, prev, next);
      TransCrossBlend(prev, screen, next, (float)c / 256.0f);
      return Running();
    }
    case 7: {
      const int64_t c = Progress(slot.p[4], slot.p[5], true);
      const BYTE* mask = MaskPlane();
      if (done || c >= 512 || !mask) return EndWithNew(screen, prev, next);
      TransMask(next, prev, screen, mask, (float)std::max<int64_t>(c, 1) / 512.0f);
      return Running();
    }
    case 9:
    case 10:
    case 11:
    case 12:
      return Blinds(code, slot, screen, prev, next);
    case 13:
    case 14:
    case 15:
    case 16:
      return Stripes(code, slot, screen, prev, next);
    default:
      break;
  }

  if (code >= 17 && code <= 37) {
    const bool doubleRate = code == 29 || code == 30 || (code >= 32 && code <= 36);
    const int64_t raw = Progress(slot.p[4], slot.p[5], doubleRate);
    if (code == 19) return Shrink(raw, screen, prev, next);
    if (code == 23) return IrisClose(raw, screen, prev, next);
    if (code == 17 || code == 21) {
      if (done || raw >= 256) {
        // The end shows the old picture at its last magnification.
        if (code == 17) {
          ZoomBlit(prev, screen, 255.0, nullptr, 1);
        } else {
          TransRotoZoom(screen, prev, 255.0f / (float)(257 - 256), (float)(256 * 1.40625));
        }
        return EndWithTransformed(screen, prev);
      }
      const int c = Clamped(raw);
      if (code == 17) {
        ZoomBlit(prev, screen, 255.0f / (float)(256 - c), nullptr, 1);
      } else {
        TransRotoZoom(screen, prev, 255.0f / (float)(256 - c), (float)(c * (double)kDegreesPerStep));
      }
      return Running();
    }
    if (OnePictureKernel kernel = TwoPhaseKernel(code)) {
      if (done || raw >= 512) return EndWithNew(screen, prev, next);
      if (raw < 256) {
        kernel(screen, prev, (float)raw / 256.0f);
      } else {
        kernel(screen, next, (float)(512 - raw) / 256.0f);
      }
      return Running();
    }
    if (done || raw >= 256) return EndWithNew(screen, prev, next);
    const int c = code <= 28 ? Clamped(raw) : (int)raw;
    switch (code) {
      case 18:
        ZoomBlit(next, screen, 255.0f / (float)c, nullptr, 1);
        break;
      case 20:
        ZoomBlit(next, screen, (float)c / 255.0f, nullptr, 1);
        break;
      case 22:
        TransRotoZoom(screen, next, 255.0f / (float)c, (float)(c * (double)kDegreesPerStep));
        break;
      case 24:
        TransIris((int)((double)c * (double)kRadiusPerStep), screen, next, prev);
        break;
      case 25:
        TransQuadrantSweep(screen, next, prev, (float)c / 256.0f);
        break;
      case 26:
        TransClock(screen, next, prev, (float)c / 255.0f);
        break;
      case 27:
        TransBandsTopBottom(next, screen, prev, (float)c / 255.0f);
        break;
      case 28:
        TransBandsLeftRight(next, screen, prev, (float)c / 255.0f);
        break;
      case 31:
        TransPattern(screen, next, prev, (float)c / 256.0f);
        break;
      case 37:
        CopyWhole(next, screen);
        TransDots(screen, prev, (float)c / 256.0f);
        break;
      default:
        break;
    }
    return Running();
  }

  if (code >= 71 && code <= 74) return Fade(code, slot, screen, prev, scene);
  return 0;
}
