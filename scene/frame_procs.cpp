// The frame procedures the engine frame calls: the scene reset and the
// advance of the scene, which runs the script's lines while nothing is
// awaited.
#include <cstring>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "gfx/virtual_screen.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/line_step.h"

void ResetSceneCallback() {
  memset(g_EffectQueue, 0, sizeof g_EffectQueue);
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
  if (g_nScriptMode == 0 && g_app.m_pEngine) {
    g_app.m_pEngine->m_bSaveAllowed = 1;
    g_app.m_pEngine->m_bLoadAllowed = 1;
  }
}

void AdvFrameCallback() {
  bool skipping = g_nMessageMode == MM_SKIPHELD || g_nMessageMode == MM_SKIP;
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
  if (skipping && (g_EffectQueue[0].code == 1 || g_EffectQueue[0].code == 2)) FinishPageStartAtOnce();
  if (g_nWaitState == PND_NONE) {
    g_bRunFrameProc = 1;
    ScriptFrame* frame = &g_ScriptFrame;
    while (frame->child) frame = frame->child;
    ExecScriptLine(frame);
  }
}
