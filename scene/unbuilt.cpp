// Entry points of the scene runtime that the engine frame already calls and
// that are not built yet: each leaves this file for its own when it is.
#include <algorithm>
#include <cstring>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/image_file.h"
#include "gfx/sprite_record.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "screens/config.h"
#include "sound/sound.h"

void OnMouseWheel(WPARAM) {}
void ClearBacklog() {}
void OnInputAction(int) {}
void MovePointerToFirstChoice() {}
void SkipWait() {}
// The sprites and the script buttons are built; the gauges join them when they are.
void HideSceneLayers() {
  HideSpriteLayers();
  HideScriptButtons();
}
void ScanSaveSlots() {}

// ---- the effect steppers ------------------------------------------------------------
int StepSpriteEffect(CBuffer*, CBuffer*, CBuffer*, CBuffer*) { return 0; }
int StepScreenEffect(CBuffer*, CBuffer*, CBuffer*, CBuffer*) { return 0; }

// ---- choices, script buttons, backlog, auto mode --------------------------------------
void SelectChoice() {}
void HighlightChoiceItem(int item) { g_nCurChoice = item; }
void DrawChoiceItems(MsgWindowRecord*, int, int) {}
int HandleBtnsetClick(int) { return 0; }
void SetResultVariable(int) {}
uint32_t g_nSavedWaitState = 0;
int HandleLogButton(int) { return 0; }
void LogHitTestVoice(int, int) {}
void ReplayLogVoice() {}
void LeaveLog() {}
void StopVoiceOnClick() {
  if (g_bClickStopsVoice != 1) return;
  SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
  if (voice.m_szName[0]) voice.m_bEndPosted = 1;
  SoundStopChannel(SOUND_VOICE);
}

// ---- sprite drawing -------------------------------------------------------------------
// Enough of the sprite drawing for the message windows and their buttons:
// the still image kinds, drawn straight onto the target screen (no
// redirect, no animation, no weather).
COLORREF g_crBackground = 0;

namespace {

struct FrameView {
  CBuffer buffer;
  explicit FrameView(BYTE* pixels) {
    InitImageHeader(&buffer, 800, 32, 600, pixels);
    buffer.m_pMmx = &g_app.m_bMmx;
  }
};

struct ImageView {
  CBuffer buffer;
  explicit ImageView(const SpriteRecord* image) {
    InitImageHeader(&buffer, image->width, 32, image->height, image->pixels);
    buffer.m_pMmx = &g_app.m_bMmx;
  }
};

int AlphaMul(int i, int j) { return g_ppAlphaMul ? g_ppAlphaMul[i][j] : i * j / 255; }

// The index kinds: index 0 (kind 8) or alpha 0 (kind -8) is transparent.
void DrawIndexedCell(const SpriteRecord* image, int srcX, int srcRow, int width, int height, int x, int y, BYTE* dst) {
  if (!image->palette || !image->pixels || (image->kind == kKindPalRle && !image->alpha)) return;
  for (int j = 0; j < height; j++) {
    const int dy = y + j, sy = srcRow + j;
    if (dy < 0 || dy >= 600 || sy < 0 || sy >= image->height) continue;
    for (int i = 0; i < width; i++) {
      const int dx = x + i, sx = srcX + i;
      if (dx < 0 || dx >= 800 || sx < 0 || sx >= image->width) continue;
      const size_t at = (size_t)sy * image->width + sx;
      const BYTE index = image->pixels[at];
      const BYTE* colour = image->palette + index * 4;
      BYTE* d = dst + ((size_t)dy * 800 + dx) * 4;
      const int a = image->kind == kKindPalRle ? image->alpha[at] : (index ? 255 : 0);
      if (a == 0) continue;
      for (int k = 0; k < 3; k++)
        d[k] = (BYTE)(a == 255 ? colour[k] : AlphaMul(a, colour[k]) + AlphaMul(255 - a, d[k]));
      d[3] = 0;
    }
  }
}

}  // namespace

void DrawSpriteCell(SpriteRecord* image, int srcX, int srcRow, int width, int cellHeight, int x, int y, BYTE* dst,
                    int opacity) {
  if (!image || !image->pixels || !dst || width <= 0 || cellHeight <= 0) return;
  opacity = std::clamp(opacity, 0, 255);
  if (image->kind == kKindPal8 || image->kind == kKindPalRle) {
    DrawIndexedCell(image, srcX, srcRow, width, cellHeight, x, y, dst);
    return;
  }
  if (image->kind != kKindRle32 && image->kind != kKindBgr24) return;
  ImageView from(image);
  FrameView to(dst);
  if (image->kind == kKindBgr24) {
    if (opacity == 255) {
      CopyImageRect(&from.buffer, &to.buffer, x, y, width, cellHeight, srcX, srcRow);
    } else {
      AlphaBlendConst32(&from.buffer, &to.buffer, x, y, width, cellHeight, srcX, srcRow, opacity);
    }
    return;
  }
  switch (image->blend) {
    case 1:
      AddBlit(&from.buffer, &to.buffer, x, y, width, cellHeight, srcX, srcRow);
      break;
    case 2:
      BlendColorByAlphaRect(&from.buffer, &to.buffer, x, y, width, cellHeight, srcX, srcRow, 0, 0, 0);
      break;
    case 3:
      BlendColorByAlphaRect(&from.buffer, &to.buffer, x, y, width, cellHeight, srcX, srcRow, 255, 255, 255);
      break;
    default: {
      const int level = image->spriteClass == 2 ? (int)((unsigned)g_nWindowOpacity * 255 / 100) : opacity;
      BlendBlitLevel(&from.buffer, &to.buffer, x, y, width, cellHeight, srcX, srcRow, level);
      break;
    }
  }
}

void DrawSprite(SpriteRecord* sprite, int x, int y, VirtualScreen* target, int cell, int cellsMinusOne, int opacity,
                int, int) {
  if (!sprite || !target) return;
  const int height = sprite->height / (cellsMinusOne < 0 ? 1 : cellsMinusOne + 1);
  DrawSpriteCell(sprite, 0, cell * height, sprite->width, height, x, y, target->pixels, opacity);
}

void DrawWeatherOverlay(VirtualScreen*, int) {}

void RedrawButtonSprite(ButtonRecord* button, int x, int y, int cell, int cellsMinusOne, int destination, int source) {
  if (!button) return;
  VirtualScreen* to = DestinationScreen(destination);
  VirtualScreen* from = SourceScreen(source);
  if (!to || !from) return;
  const int height = button->image.height / (cellsMinusOne < 0 ? 1 : cellsMinusOne + 1);
  if (to != from) {
    FrameView dst(to->pixels), src(from->pixels);
    CopyImageRect(&src.buffer, &dst.buffer, x, y, button->image.width, height, x, y);
  }
  DrawSprite(&button->image, x, y, to, cell, cellsMinusOne, 255, 1, 1);
}
