// The frame procedures the engine frame calls: the scene reset and the
// advance of the scene, which runs the script's lines while nothing is
// awaited; the 33 ms frame update with the prompt icons; the click.
#include <cstdint>
#include <cstring>

#include "app/app_base.h"
#include "app/display.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "sound/sound.h"

namespace {

bool Skipping() { return g_nMessageMode == MM_SKIPHELD || g_nMessageMode == MM_SKIP; }

const char kNoWindowAtPrompt[] = "PND_FPROMPT がアクティブなウィンドウのない状態で発行されました。";
const char kNoWindowAtChoice[] = "PND_SLCT がアクティブなウィンドウのない状態で発行されました。";

void ResetWindowText(MsgWindowRecord* w) {
  w->cursorX = w->originX;
  w->cursorY = w->originY;
  w->column = w->line = 0;
}

// The line-prompt icon's cell restored (widened right and down by the
// shadow offset), with the frame image's part under it and the text the
// icon stood on, and presented.
void EraseLinePrompt(MsgWindowRecord* w) {
  const SpriteRecord& icon = w->linePrompt;
  if (!ImageLoaded(icon)) return;
  const int offset = (int)(g_crShadow >> 24);
  const int x = w->x + icon.x, y = w->y + icon.y;
  const int width = icon.width + offset, height = ImageCellHeight(icon) + offset;
  RestoreWindowAreaWithPage(w, x, y, width, height);
  PresentArea(x, y, width, height);
}

// The prompt icon's cell as last drawn, and the count of presents after its
// own: an unchanged cell is not drawn again while nothing else was put on
// the window over it.
struct ShownPrompt {
  uintptr_t pixels = 0;
  RECT area{0, 0, 0, 0};
  int cell = -1;
  DWORD presents = 0;
};
ShownPrompt g_shownPrompt;

SpriteRecord& PromptIcon(MsgWindowRecord* w) { return g_nWaitState == PND_FPROMPT ? w->pagePrompt : w->linePrompt; }

// The icon's cell at `now`: cells from the last to the first, 66 ms each
// from *start, which moves to `now` once the last has had its time.
int PromptCellAt(const SpriteRecord& icon, DWORD now, DWORD* start) {
  const int cells = icon.cells < 0 ? 1 : icon.cells + 1;
  DWORD t = (now - *start) / 66;
  if (t > (DWORD)(cells - 1)) {
    *start = now;
    t = 0;
  }
  return cells - 1 - (int)t;
}

RECT PromptArea(const MsgWindowRecord* w, const SpriteRecord& icon) {
  const int x = w->x + icon.x, y = w->y + icon.y;
  return RECT{x, y, x + icon.width, y + ImageCellHeight(icon)};
}

// Whether the window shows that cell of the icon there, as last drawn.
bool ShowsPromptCell(const SpriteRecord& icon, const RECT& area, int cell) {
  const ShownPrompt& shown = g_shownPrompt;
  return shown.cell == cell && shown.pixels == reinterpret_cast<uintptr_t>(icon.pixels) &&
         shown.area.left == area.left && shown.area.top == area.top && shown.area.right == area.right &&
         shown.area.bottom == area.bottom && !PresentedOver(shown.presents, area);
}

// One frame of the prompt icon of the state; `redrawn`: the screen under it
// was drawn afresh and is still to be presented.
void AnimatePrompt(MsgWindowRecord* w, CDrawRect* acc, bool redrawn) {
  SpriteRecord& icon = PromptIcon(w);
  if (!ImageLoaded(icon)) return;
  const int height = ImageCellHeight(icon);
  const int cell = PromptCellAt(icon, GetProgramTime(), &g_dwPromptAnimStart);
  const RECT area = PromptArea(w, icon);
  if (!redrawn && ShowsPromptCell(icon, area, cell)) return;
  const int x = area.left, y = area.top;
  ShownPrompt& shown = g_shownPrompt;
  RestoreWindowAreaWithPage(w, x, y, icon.width, height);
  DrawSpriteCell(&icon, 0, cell * height, icon.width, height, x, y, g_pPixScreen, 255);
  PresentArea(x, y, icon.width, height, acc);
  // A gathered rectangle goes to the window as the next present.
  shown = ShownPrompt{reinterpret_cast<uintptr_t>(icon.pixels), area, cell, PresentCount() + (acc ? 1u : 0u)};
}

}  // namespace

void ResetSceneCallback() {
  ClearEffectQueue();
  ResetMessageWindows();
  g_nMessageMode = MM_NORMAL;
  g_nWaitState = PND_NONE;
  g_nCommandCode = -1;
  g_nQuoteDepth = 0;
  g_nPageChars = 0;
  memset(g_szPendingVoice, 0, sizeof g_szPendingVoice);
  HideSceneLayers();
  VsClear(g_pVsNext, 0);
  VsClear(g_pVsScene, 0);
  VsClear(g_pVsPrev, 0);
  VsClear(g_pVsScreen, 0);
  g_pVsCurrent = g_pVsScreen;
  g_pfnFrameProc = AdvFrameCallback;
  AllowSaveAndLoad();
}

void ResetActiveWindow() {
  ClearEffectQueue();
  if (MsgWindowRecord* w = CurrentWindow()) {
    ResetWindowText(w);
    w->shown = kWindowHiddenForEffect;
  }
  g_nWaitState = PND_NONE;
  g_nCommandCode = -1;
  g_nQuoteDepth = 0;
  g_pVsCurrent = g_pVsScreen;
  AllowSaveAndLoad();
}

int IsVoicePlaying() { return g_SoundSystem.m_aChannel[SOUND_VOICE].m_szName[0] != 0 ? 1 : 0; }

void FinishPageStartAtOnce() {
  if (MsgWindowRecord* w = CurrentWindow()) {
    ResetWindowText(w);
    ShowMessageWindow(w, 1, 0);
  }
  PresentArea(0, 0, 800, 600);
  PopEffect();
  ClearPageText();
  g_bRunFrameProc = 0;
  ReleaseWaitForPageStart();
}

void AdvFrameCallback() {
  bool skipping = Skipping();
  if (g_nWaitState == PND_TIMER) {
    if (GetProgramTime() - g_dwWaitStart >= g_dwWaitDuration || skipping) {
      g_dwWaitStart = g_dwWaitDuration = 0;
      g_nWaitState = PND_NONE;
    } else {
      g_bRunFrameProc = 0;
    }
  }
  if (g_bAutoMode == 1 && (g_nWaitState == PND_FPROMPT || g_nWaitState == PND_PPROMPT) && !IsVoicePlaying() &&
      (g_bAutoNoDeadline == 1 || GetProgramTime() >= g_dwAutoDeadline)) {
    g_dwAutoDeadline = 0;
    if (!skipping) OnClick(0);
  }
  // A page start still pending when the script may go on (the one a pick
  // leaves) is made before the next line acts: otherwise the frame update
  // after that line would draw the empty window over what the line showed
  // (a choice list, script buttons) and end the wait it began.
  const bool pageStart =
      g_EffectQueue[0].code == kEffectPageStartSkip || g_EffectQueue[0].code == kEffectPageStart;
  if (pageStart && (skipping || g_nWaitState == PND_NONE)) FinishPageStartAtOnce();
  // The rest of a message released from a prompt inside it types before the
  // script goes on.
  if (g_nWaitState == PND_NONE && !TypewriterMidMessage()) {
    g_bRunFrameProc = 1;
    ScriptFrame* frame = &g_ScriptFrame;
    while (frame->child) frame = frame->child;
    ExecScriptLine(frame);
  }
}

void UpdateFrame() {
  CUBitBlt acc;
  SoundUpdateFades();
  // An effect step that changed the screen drew all of it afresh (the
  // weather and the overlay on every frame), the icon's place too.
  const bool redrawn = RunFrameEffects() != 0;
  if (redrawn) PresentArea(0, 0, 800, 600, &acc);
  MsgWindowRecord* w = CurrentWindow();
  if (!w || w->shown != kWindowShown || (g_nWaitState != PND_PPROMPT && g_nWaitState != PND_FPROMPT)) return;
  if (Skipping()) {
    if (g_nWaitState == PND_FPROMPT) QueueEffect(kEffectPageStartSkip);
    return;
  }
  AnimatePrompt(w, &acc, redrawn);
}

bool QuietFrameUpdate(DWORD now, DWORD* promptStart) {
  if (!SoundFadesIdle() || !FrameEffectsIdle()) return false;
  MsgWindowRecord* w = CurrentWindow();
  if (!w || w->shown != kWindowShown || (g_nWaitState != PND_PPROMPT && g_nWaitState != PND_FPROMPT)) return true;
  if (Skipping()) return false;
  const SpriteRecord& icon = PromptIcon(w);
  if (!ImageLoaded(icon)) return true;
  const int cell = PromptCellAt(icon, now, promptStart);
  return ShowsPromptCell(icon, PromptArea(w, icon), cell);
}

bool AutoAdvanceHeld() {
  // As OnClick(0) finds it.
  MsgWindowRecord* w = CurrentWindow();
  if (!w) return false;
  if (g_nWaitState == PND_FPROMPT && w->shown != kWindowShown) return true;
  if (g_nWaitState != PND_PPROMPT && g_nWaitState != PND_FPROMPT) return false;
  return HandleWindowButton(0, 0) != 0;
}

void OnClick(int kind) {
  if (kind == 1 && Skipping() && g_nWaitState != PND_SLCT && g_nWaitState != PND_BTN) return;
  if (ShowWindowsOnClick(1, kind)) return;
  MsgWindowRecord* w = CurrentWindow();
  switch (g_nWaitState) {
    case PND_PAUSE:
      // The window's buttons act in a pause as at a prompt: a click on one
      // runs it and the pause goes on.
      if (w && w->shown == kWindowShown && HandleWindowButton(kind, 0)) break;
      g_nWaitState = PND_NONE;
      break;
    case PND_PPROMPT:
      if (!w) {
        ShowScriptBox(kNoWindowAtPrompt, "デバッグ");
        break;
      }
      // A pointer on a window button holds an automatic advance too.
      if (HandleWindowButton(kind, 0)) break;
      StopVoiceOnClick();
      if (w->shown == kWindowShown) EraseLinePrompt(w);
      ReleaseLinePrompt();
      break;
    case PND_FPROMPT:
      if (!w) {
        ShowScriptBox(kNoWindowAtPrompt, "デバッグ");
        break;
      }
      if (w->shown != kWindowShown) break;
      g_nMessageMode = MM_NORMAL;
      if (HandleWindowButton(kind, 0)) break;
      StopVoiceOnClick();
      // A button's function may have changed the scene meanwhile.
      w = CurrentWindow();
      if (!w || w->shown != kWindowShown) break;
      ResetWindowText(w);
      // The cleared window is presented at once: what the script does next
      // need not show anything (a pause, a timed wait, a screen), and the
      // finished page with its icon must not stay in sight meanwhile.
      ShowMessageWindow(w, 1, 1);
      ClearPageText();
      g_bRunFrameProc = 0;
      g_szSpeakerName[0] = 0;
      ReleaseWaitForPageStart();
      break;
    case PND_SLCT:
      if (kind != 1) break;
      if (!w) {
        ShowScriptBox(kNoWindowAtChoice, "デバッグ");
        break;
      }
      if (w->shown == kWindowShown && HandleWindowButton(1, 0)) break;
      SelectChoice();
      break;
    case PND_BTN:
      if (kind == 1) HandleBtnsetClick(0);
      break;
    case PND_TEXT:
      if (g_nMessageMode != MM_LOCKED) g_nMessageMode = MM_PAGE;
      break;
    case PND_AVI:
      StopAvi();
      g_nWaitState = PND_NONE;
      break;
    case PND_LOG:
      if (!HandleLogButton(0)) ReplayLogVoice();
      break;
    default:
      break;
  }
}

int WaitFrames(int n) {
  CKivBase* engine = g_app.m_pEngine;
  for (int i = 0; i < n; i++) {
    const DWORD start = GetProgramTime();
    for (;;) {
      DWORD before = GetProgramTime();
      if (before - start >= 15) break;
      if (engine && !engine->PumpMessage()) return 0;
      // The clock must move on also where pumping does not sleep.
      if (GetProgramTime() == before) Sleep(1);
    }
  }
  return 1;
}
