// The main loop: the pump step with its pacing, the frame pass with the
// frame-procedure protocol, and the engine's teardown after the loop.
#include <algorithm>

#include "app/app_base.h"
#include "app/display.h"
#include "app/engine_init.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/buffer.h"
#include "gfx/sprites.h"
#include "scene/message_text.h"
#include "scene/scene.h"
#include "screens/config.h"


namespace {

// The window is gone or its end is confirmed: no frame pass runs any more.
bool Ending(const CKivBase* engine) { return engine->m_bQuit || g_app.m_nState == 3 || g_app.m_nState == 4; }

int PumpMainLoop(CKivBase* engine);
}  // namespace

void CKivBase::Run() {
  StartUp();
  while (PumpMainLoop(this)) {
    DispatchInput();
    ProcessFrame();
  }
  Cleanup();
}

void CKivBase::StartUp() {
  LoadMessageWindowImages(this);

  // The brand logo, with the runner protocol; the screen is given its
  // window, hook list, key manager and display here and added to the hooks.
  // A window destroyed during the set-up shows no logo.
  if (!m_BlandLogo.m_bCloseRequested && !m_bQuit) {
    m_bScreenRunning = 1;
    EnableMenuItem(g_hMenu, 112, MF_GRAYED);
    DrawMenuBar(m_hWnd);
    CWindow* window = g_app.m_pWindow;
    m_BlandLogo.m_hWnd = m_hWnd;
    m_BlandLogo.m_pHookList = &window->m_HookList;
    m_BlandLogo.m_pKeyManager = m_pKeyManager;
    SurfaceDesc display = DisplayDesc();
    m_BlandLogo.m_Display = display;
    m_BlandLogo.m_pTables = &m_MulTable[0][0];
    window->m_HookList.Add(&m_BlandLogo);
    m_BlandLogo.Execute(display, BaseDesc(), m_hWnd);
    window->m_HookList.Remove(&m_BlandLogo);
    if (m_BlandLogo.m_bCloseRequested) PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
  }
  // The window was destroyed during the logo: the loop ends at its first step.
  if (m_bQuit) return;
  m_bScreenRunning = 0;
  EnableMenuItem(g_hMenu, 112, MF_ENABLED);
  DrawMenuBar(m_hWnd);
}

namespace {

constexpr DWORD kUpdateMs = 33;
// The longest idle wait planned at once.
constexpr DWORD kLongestIdleMs = 1000;

// Every pass does the frame work while the typewriter's effect is in slot 0
// and no prompt is pending: its step re-arms the flag, also once the message
// is typed and a choice, buttons or a pause that came after it wait.
bool EveryPassActive() {
  return g_EffectQueue[0].code == kEffectMessageOutput && g_nWaitState != PND_PPROMPT &&
         g_nWaitState != PND_FPROMPT && g_nWaitState != PND_LOG;
}

// The frame updates that the passes of the next `passes` milliseconds (a
// pass a millisecond, from `now`) would make after the one at `lastUpdate`:
// passes alternate between frame work and re-arming the flag (or all do the
// frame work after the first has re-armed it, see EveryPassActive), and an
// update comes with the first frame work kUpdateMs after the one before.
// visit(at) is called for each in turn while it returns true; the result is
// the pass (1 the next) of the one it declined, 0 when none.
template <class Visit>
DWORD ForEachUpdate(DWORD now, DWORD lastUpdate, DWORD passes, Visit visit) {
  const bool everyPass = EveryPassActive();
  for (DWORD k = 1; k <= passes; k++) {
    const bool frameWork = everyPass ? k > 1 || g_bRunFrameProc == 1 : (k % 2 == 1) == (g_bRunFrameProc == 1);
    if (!frameWork || now + k - lastUpdate < kUpdateMs) continue;
    if (!visit(now + k)) return k;
    lastUpdate = now + k;
  }
  return 0;
}

}  // namespace

// While the scene waits for the player (a prompt, a choice, buttons, a
// pause) with no typing, no skip mode and the scene's own frame procedure,
// nothing but the frame updates is due before input arrives, and of those
// only the ones that change what a player sees or hears (a new cell of the
// prompt icon, an effect, a fade) need the loop awake; in auto mode, at a
// prompt, its deadline too (or the voice's end, looked at each update),
// unless the player holds the advance back.
// Auto mode acts at prompts only: at a choice, buttons or a pause the loop
// waits as without it.
DWORD MainLoopIdleMs() {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine || g_pfnFrameProc != AdvFrameCallback) return 0;
  if (g_nMessageMode == MM_SKIP || g_nMessageMode == MM_SKIPHELD) return 0;
  const bool prompt = g_nWaitState == PND_PPROMPT || g_nWaitState == PND_FPROMPT;
  if (!prompt && g_nWaitState != PND_SLCT && g_nWaitState != PND_BTN && g_nWaitState != PND_PAUSE) return 0;
  // A message still typing needs every pass; one typed to its end leaves its
  // effect in slot 0 while a choice, buttons or a pause after it wait.
  if (TypewriterMidMessage() && !prompt) return 0;
  const DWORD now = GetProgramTime();
  if (now - engine->m_dwLastUpdate >= kUpdateMs) return 0;
  // Waited milliseconds count as passes (PumpMainLoop): the wait ends where
  // the pass after it makes the first update that changes something; the
  // quiet ones before it are made after the wait, as they would have been.
  DWORD promptStart = g_dwPromptAnimStart;
  DWORD pass = ForEachUpdate(now, engine->m_dwLastUpdate, kLongestIdleMs,
                             [&](DWORD at) { return QuietFrameUpdate(at, &promptStart); });
  DWORD ms = pass ? pass : kLongestIdleMs;
  if (g_bAutoMode == 1 && prompt) {
    if (IsVoicePlaying()) return std::min(ms, kUpdateMs);
    // Past the deadline the advance is made on the next pass, unless the
    // player holds it back: then only input lets it go.
    const bool due = g_bAutoNoDeadline == 1 || (int32_t)(g_dwAutoDeadline - now) <= 0;
    if (due) return AutoAdvanceHeld() ? ms : 0;
    ms = std::min(ms, g_dwAutoDeadline - now);
  }
  return ms;
}

namespace {

// The main loop's pump step: as PumpMessage, but where the scene only waits
// for the player it waits for input instead of sleeping a millisecond.
int PumpMainLoop(CKivBase* engine) {
  if (DWORD waited = PumpStep(&engine->m_dwLastPump, MainLoopIdleMs)) {
    // The waited milliseconds stand for passes of a millisecond each, which
    // would have made only quiet frame updates and alternated the frame
    // flag: the updates are made now, at their times, and the flag ends as
    // they would have left it.
    ForEachUpdate(GetProgramTime() - waited, engine->m_dwLastUpdate, waited - 1, [&](DWORD at) {
      if (!QuietFrameUpdate(at, &g_dwPromptAnimStart)) return false;
      engine->m_dwLastUpdate = at;
      return true;
    });
    if (EveryPassActive()) {
      if (waited > 1) g_bRunFrameProc = 1;
    } else if (waited % 2 == 0) {
      g_bRunFrameProc = g_bRunFrameProc == 1 ? 0 : 1;
    }
  }
  return engine->m_bQuit ? 0 : 1;
}

}  // namespace

int CKivBase::PumpMessage() {
  PumpStep(&m_dwLastPump);
  return m_bQuit ? 0 : 1;
}

void CKivBase::ProcessFrame() {
  // After the end (a screen the input opened may have seen the window
  // destroyed) nothing is drawn, and input left over from before (a stored
  // wheel step) does not act on a window that is gone.
  if (Ending(this)) return;
  m_bInPass = 1;
  CKeyManager* keys = m_pKeyManager;
  if (keys) {
    if (!keys->m_bDecideHeld && !keys->m_bCancelHeld) keys->ReadCursor();
    m_ptCursor = keys->m_ptCursor;
    if (keys->m_nWheel) {
      OnMouseWheel(keys->m_nWheel);
      keys->m_nWheel = 0;
    }
  }
  OnMouseMove(m_hWnd);
  m_bInPass = 0;

  // Every second pass only re-arms the flag and presents nothing.
  if (g_bRunFrameProc != 1) {
    g_bRunFrameProc = 1;
    return;
  }
  g_bRunFrameProc = 0;
  do {
    m_bRepeatFrameProc = 0;
    m_bInPass = 1;
    if (g_pfnFrameProc) g_pfnFrameProc();
    m_bInPass = 0;
    if (m_bToTitle == 1 || g_app.m_nState == 3 || g_app.m_nState == 4) {
      m_bToTitle = 0;
      m_bRepeatFrameProc = 0;
    }
  } while (m_bRepeatFrameProc == 1);

  if (GetProgramTime() - m_dwLastUpdate >= 33) {
    m_dwLastUpdate = GetProgramTime();
    UpdateFrame();
  }
  if (EveryPassActive()) {
    g_bRunFrameProc = 1;
    StepMessageText();
  }
  PresentFrame(nullptr, nullptr);
}

void CKivBase::Cleanup() {
  ShutdownEngine();
  m_Weather.Release();
  m_Overlay.Release();
  ReleaseMessageWindowImages(this);
  if (m_pBackBuffer) {
    m_pBackBuffer->Destroy();
    delete m_pBackBuffer;
    m_pBackBuffer = nullptr;
  }
}
