// Input dispatch: once a pass, the first held input of a fixed order becomes
// one call of the scene's handlers. Each handler waits for the release of its
// input while the loop keeps running, so one press acts once.
#include <initializer_list>

#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "scene/scene.h"
#include "script/script.h"

namespace {

// The hot keys act only while the scene waits at a prompt or a choice.
bool AtPromptOrChoice() {
  return g_nWaitState == PND_PPROMPT || g_nWaitState == PND_FPROMPT || g_nWaitState == PND_SLCT;
}

struct HotKey {
  int mask;
  void (CKivBase::*handler)();
};
constexpr HotKey kHandlers[] = {
    {KEY_PAGEUP, &CKivBase::OnPageUp}, {KEY_PAGEDOWN, &CKivBase::OnPageDown}, {KEY_HOME, &CKivBase::OnHome},
    {KEY_END, &CKivBase::OnEnd},       {KEY_Z, &CKivBase::OnKeyZ},            {KEY_X, &CKivBase::OnKeyX},
    {KEY_C, &CKivBase::OnKeyC},        {KEY_V, &CKivBase::OnKeyV},
};

// The table of DispatchInput; without the modifiers (Shift, Ctrl) it is the
// one used while Ctrl is held.
void Dispatch(CKivBase* engine, bool withModifiers) {
  CKeyManager* keys = engine->m_pKeyManager;
  if (!keys) return;
  POINT* pt = &engine->m_ptCursor;
  // Script modes 0 and 3 take no decide input; the inputs after it still act.
  // The query is made in every mode so that the held flag follows the input.
  if (keys->Check(KEY_DECIDE, pt) && g_nScriptMode != 0 && g_nScriptMode != 3) {
    OnClickPress();
    engine->WaitKeyRelease(KEY_DECIDE, 0);
    OnClick(1);
    return;
  }
  if (keys->Check(KEY_CANCEL, pt)) {
    engine->WaitKeyRelease(KEY_CANCEL, 0);
    OnRightClick();
    return;
  }
  for (int mask : {KEY_UP, KEY_DOWN}) {
    if (keys->Check(mask, pt)) {
      engine->WaitKeyRelease(mask, 0);
      OnInputAction(mask);
      return;
    }
  }
  // Held, these do nothing and keep the rest of the table from being tested.
  if (keys->Check(KEY_LEFT, pt) || keys->Check(KEY_RIGHT, pt)) return;
  if (withModifiers) {
    if (keys->Check(KEY_SHIFT, pt)) return;
    if (keys->Check(KEY_CTRL, pt)) {
      engine->OnCtrl();
      return;
    }
  }
  for (const HotKey& key : kHandlers) {
    if (keys->Check(key.mask, pt)) {
      (engine->*key.handler)();
      return;
    }
  }
}

}  // namespace

void CKivBase::DispatchInput() { Dispatch(this, true); }

void CKivBase::DispatchInputWhileSkipping() { Dispatch(this, false); }

int CKivBase::WaitKeyRelease(int mask, int dispatch) {
  while (m_pKeyManager && m_pKeyManager->Check(mask, &m_ptCursor) && PumpMessage()) {
    if (dispatch == 1) DispatchInputWhileSkipping();
    ProcessFrame();
  }
  return 1;
}

void CKivBase::OnCtrl() {
  OnInputAction(KEY_CTRL);
  // The other inputs are dispatched while Ctrl is held.
  WaitKeyRelease(KEY_CTRL, 1);
  if (g_nMessageMode == MM_SKIPHELD) g_nMessageMode = MM_NORMAL;
}

void CKivBase::OnPageUp() {
  WaitKeyRelease(KEY_PAGEUP, 0);
  OnInputAction(KEY_PAGEUP);
}

void CKivBase::OnPageDown() {
  WaitKeyRelease(KEY_PAGEDOWN, 0);
  OnInputAction(KEY_PAGEDOWN);
}

void CKivBase::OnHome() {
  WaitKeyRelease(KEY_HOME, 0);
  OnInputAction(KEY_HOME);
}

void CKivBase::OnEnd() {
  WaitKeyRelease(KEY_END, 0);
  OnInputAction(KEY_END);
}

// A hot key in another state is neither acted on nor waited for: it is seen
// again on the next pass.
void CKivBase::OnKeyZ() {
  if (!AtPromptOrChoice() || !AnyMsgWindowShown()) return;
  WaitKeyRelease(KEY_Z, 0);
  if (RunSaveMode() && g_nWaitState == PND_SLCT) MovePointerToFirstChoice();
}

void CKivBase::OnKeyX() {
  if (!AtPromptOrChoice() || !AnyMsgWindowShown()) return;
  WaitKeyRelease(KEY_X, 0);
  RunLoadMode();
  if (g_nWaitState == PND_SLCT) MovePointerToFirstChoice();
}

void CKivBase::OnKeyC() {
  if (!AtPromptOrChoice()) return;
  WaitKeyRelease(KEY_C, 0);
  // One wheel step away from the player: the wheel handler opens the backlog.
  PostMessageA(g_hWnd, WM_MOUSEWHEEL, 0x10000, 0);
}

void CKivBase::OnKeyV() {
  if (!AtPromptOrChoice()) return;
  WaitKeyRelease(KEY_V, 0);
  if (g_nMessageMode != MM_LOCKED) ToggleSkipMode();
}

void ToggleSkipMode() {
  if (g_nMessageMode == MM_SKIP) {
    g_nMessageMode = MM_NORMAL;
    return;
  }
  if (g_nWaitState == PND_SLCT || g_nWaitState == PND_LOG) return;
  if ((g_nWaitState == PND_PPROMPT || g_nWaitState == PND_FPROMPT) && AnyMsgWindowHiddenByPlayer()) return;
  g_nMessageMode = MM_SKIP;
  SkipWait();
}
