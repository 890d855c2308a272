// scene/ is the running story: the wait states and the message mode (here),
// the message windows, the typewriter and the backlog, the choices, the
// effect queue and the screen effects, the layer motions, auto and skip
// mode, the saved games and the persistent files. It includes base/,
// platform/, gfx/ for its pictures, script/ for the interpreter's frame and
// lists, sound/ and screens/ where a scene opens them, and from app/ the
// application and engine objects and the display.
//
// Engine-wide scene state that the engine frame and the other subsystems
// read: the wait state, the message mode, the effect queue, the page text,
// and the frame procedures.
#pragma once

#include <cstdint>

#include "platform/win.h"

// What the scene waits for: one value at a time.
enum WaitState : uint32_t {
  PND_NONE = 0,
  PND_BUSY = 1,
  PND_TIMER = 2,
  PND_PAUSE = 4,
  PND_PPROMPT = 8,
  PND_FPROMPT = 16,
  PND_SLCT = 32,
  PND_BTN = 64,
  PND_TEXT = 128,
  PND_AVI = 4096,
  PND_FADE = 8192,
  PND_HOLD = 0x10000,
  PND_HELD = 0x20000,
  PND_LOG = 0x80000000u,
};
extern uint32_t g_nWaitState;

// How text advances.
enum MessageMode : int {
  MM_LOCKED = 0,
  MM_NORMAL = 1,
  MM_PAGE = 2,
  MM_SKIPHELD = 4,
  MM_SKIP = 8,
};
extern int g_nMessageMode;

struct EffectSlot {
  int code;  // 0: empty; 75: message output
  int p[10];
};
extern EffectSlot g_EffectQueue[8];
constexpr int kEffectMessageOutput = 75;

extern char* g_pszPageText;

// Frame procedures and the frame's steps.
void ResetSceneCallback();
void AdvFrameCallback();
void UpdateFrame();
// Whether UpdateFrame at `now` would change nothing a player sees or hears
// (no fade, no effect, no animated scene, the prompt icon's cell as shown).
// When so, *promptStart moves as that update would move the start of the
// icon's cycle (g_dwPromptAnimStart).
bool QuietFrameUpdate(DWORD now, DWORD* promptStart);
void StepMessageText();
// Input of every pass.
void OnMouseWheel(WPARAM wParam);
void OnMouseMove(HWND hWnd);
// The return to the title: the backlog emptied as "clrbacklog" does, and the
// current message window's cursor back at its text origin.
void ClearBacklog();
void ResetCurrentWindowCursor();
// The read-already marks are written to "readal.dat".
void SaveReadFlags();

// ---- input handlers called by the engine frame's input dispatch ----------------
// The pressed look of what lies under the pointer (decide input held).
void OnClickPress();
// A click: kind 1 for a decide input, 0 for an automatic advance.
void OnClick(int kind);
// True when an automatic advance at the prompt would be held back: the
// pointer rests on a window button, or at a page's end the window is not
// shown. Only input lets it go.
bool AutoAdvanceHeld();
// The cancel input.
void OnRightClick();
// An input action: 4 up, 8 down, 128 skip held, 256 and 512 a wheel step up
// and down, 1024 open the backlog or page back, 2048 page forward.
void OnInputAction(int action);
// Glides the pointer to the first item of the pending choice list.
void MovePointerToFirstChoice();
// Finishes the current wait at once when skipping begins.
void SkipWait();
// 1 when some message window is shown (`shown` 1).
int AnyMsgWindowShown();
// 1 when some message window is hidden by the player (`shown` 0).
int AnyMsgWindowHiddenByPlayer();
// The read-already mark of the current block is raised to the current line.
void MarkTextRead();
// Message window n becomes the current one and takes the shown state of the
// window that was current (the script's window select).
void SelectMessageWindow(int n);

// ---- frame procedures ---------------------------------------------------------
// The timed wait of "wait", the auto mode's switches, the page counters.
extern DWORD g_dwWaitStart;
extern DWORD g_dwWaitDuration;
extern int g_bAutoMode;
extern int g_bAutoNoDeadline;
extern int g_nQuoteDepth;
extern int g_nPageChars;
extern char g_szPendingVoice[32];
extern int g_nCurWindow;  // the current message window, -1 when none
// Every message window back at its text origin, shown 2.
void ResetMessageWindows();
// Every sprite hidden at 0,0, every script button off, every gauge hidden.
void HideSceneLayers();
// 1 while the voice channel plays a sound.
int IsVoicePlaying();
// The page start (effect codes 1 and 2) finished at once while skipping.
void FinishPageStartAtOnce();

// ---- persistent files ------------------------------------------------------------
// "system.dat" into the live settings (the defaults when it is missing),
// "global.dat" and "readal.dat"; each file is created when missing.
void LoadSystemData();
// The content flag stored with the settings (mirrored into "Mode01").
extern int g_bContentFlag;
void LoadGlobalVars();
void LoadReadFlags();
void SaveSystemData();
// "global.dat" from the persistent global variables (g_pGlobalVarList).
void SaveGlobalVars();
// The captions of the save slots.
void ScanSaveSlots();
// The opacity of message windows in percent (a setting that "system.dat"
// stores beside the settings record; defined with the persistent files).
extern int g_nWindowOpacity;
