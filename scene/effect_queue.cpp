// The effect queue and its per-frame driver.
#include <cstring>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "gfx/buffer.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "script/frame.h"

// Holds the effect slots and runs one step of slot 0 per frame, first on the sprite side, then on
// the screen side. SetEffect starts an effect and drops what was queued, while QueueEffect can add
// path moves behind the running one. EnterEffectWait blocks the script, and in script mode 0
// saving and loading; FinishEffect takes that back and removes slot 0.
void ClearEffectQueue() {
  for (EffectSlot& slot : g_EffectQueue) {
    slot.code = 0;
    for (int i = 0; i < 8; i++) slot.p[i] = 0;
  }
}

void ResetEffectQueue() { memset(g_EffectQueue, 0, sizeof g_EffectQueue); }

int SetEffect(int code, int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7) {
  EffectSlot& s = g_EffectQueue[0];
  s.code = code;
  const int p[8] = {p0, p1, p2, p3, p4, p5, p6, p7};
  for (int i = 0; i < 8; i++) s.p[i] = p[i];
  // These two cannot be passed in, so a caller that needs them must set them after this call.
  s.p[8] = s.p[9] = 0;
  // Clearing the code is enough to free a slot: QueueEffect looks at nothing else and overwrites
  // every parameter.
  for (int i = 1; i < kEffectSlots; i++) g_EffectQueue[i].code = 0;
  return 0;
}

void QueueEffect(int code, int p0, int p1, int p2, int p3, int p4) {
  EffectSlot* s = nullptr;
  if (code < kFirstQueuedEffect) {
    s = &g_EffectQueue[0];
  } else {
    for (int i = 1; i < kEffectSlots && !s; i++)
      if (g_EffectQueue[i].code == 0) s = &g_EffectQueue[i];
    if (!s) return;
  }
  s->code = code;
  const int p[5] = {p0, p1, p2, p3, p4};
  for (int i = 0; i < 5; i++) s->p[i] = p[i];
  for (int i = 5; i < 10; i++) s->p[i] = 0;
}

void PopEffect() {
  // Going upwards, each slot is read before it is overwritten. PathMove empties the whole queue
  // instead of popping, so its records do not slide into slot 0.
  for (int i = 0; i + 1 < kEffectSlots; i++) {
    g_EffectQueue[i].code = g_EffectQueue[i + 1].code;
    for (int k = 0; k < 8; k++) g_EffectQueue[i].p[k] = g_EffectQueue[i + 1].p[k];
  }
  EffectSlot& last = g_EffectQueue[kEffectSlots - 1];
  last.code = 0;
  for (int k = 0; k < 8; k++) last.p[k] = 0;
}

namespace {

void ViewOfScreen(VirtualScreen* screen, CBuffer* view) {
  // The view borrows the screen's pixels without copying, so what a stepper draws lands in the
  // screen itself.
  InitImageHeader(view, 800, 32, 600, screen ? screen->pixels : nullptr);
  view->m_pMmx = &g_pGround->m_bMmx;
}

}  // namespace

int RunFrameEffects() {
  CBuffer screen, prev, scene, next;
  ViewOfScreen(g_pVsScreen, &screen);
  ViewOfScreen(g_pVsPrev, &prev);
  ViewOfScreen(g_pVsScene, &scene);
  ViewOfScreen(g_pVsNext, &next);
  int spriteSide = StepSpriteEffect(&screen, &prev, &scene, &next);
  int screenSide = StepScreenEffect(&screen, &prev, &scene, &next);
  // Both steps have already run here; calling them inside the || would skip the screen side
  // whenever the sprite side changed something.
  return spriteSide || screenSide ? 1 : 0;
}

bool FrameEffectsIdle() {
  const int code = g_EffectQueue[0].code;
  return (code == 0 || code == kEffectMessageOutput) && !SceneRecomposes();
}

// ---- the start and the end of an effect ----------------------------------------

void ReleaseWaitState() {
  if (g_nWaitState == PND_HELD) return;
  g_nWaitState = g_nWaitState == PND_LOG ? PND_LOG : PND_NONE;
}

void ReleaseWaitForPageStart() {
  switch (g_nWaitState) {
    case PND_LOG:
    case PND_SLCT:
    case PND_BTN:
    case PND_BUSY:
    case PND_FADE:
    case PND_AVI:
      break;
    default:
      g_nWaitState = PND_NONE;
  }
}

void EnterEffectWait() {
  // ReleaseWaitState keeps PND_HELD, so a script on hold before the effect stays held after it.
  g_nWaitState = g_nWaitState == PND_HOLD ? PND_HELD : PND_BUSY;
  if (g_nScriptMode == 0 && g_app.m_pEngine) {
    g_app.m_pEngine->m_bSaveAllowed = 0;
    g_app.m_pEngine->m_bLoadAllowed = 0;
  }
}

void AllowSaveAndLoad() {
  if (g_nScriptMode == 0 && g_app.m_pEngine) {
    g_app.m_pEngine->m_bSaveAllowed = 1;
    g_app.m_pEngine->m_bLoadAllowed = 1;
  }
}

void FinishEffect() {
  ReleaseWaitState();
  PopEffect();
  AllowSaveAndLoad();
}

void HideWindowsForEffect(int keepCurrent) {
  if (keepCurrent) {
    if (MsgWindowRecord* current = CurrentWindow()) current->shown = 1;
    return;
  }
  for (int i = 0; MsgWindowRecord* w = MessageWindow(i); i++) w->shown = 2;
  // The window comes back without its text.
  ClearPageTextToCursor(CurrentWindow());
  // While this is set, Recompose leaves the system sprites out of an animated scene.
  if (g_app.m_pEngine) g_app.m_pEngine->m_bSystemSpritesPending = 1;
}
