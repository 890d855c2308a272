// The effect queue: slot 0 holds the effect that runs now, slots 1 to 7 the
// queued path moves; the per-frame driver that steps slot 0 on the sprite
// side and on the screen side; and what every effect does at its start and
// its end (the windows, the wait state, the save and load gates).
#pragma once

#include "scene/scene.h"

class CBuffer;

// Effect codes with a meaning outside their steppers.
constexpr int kEffectPageStartSkip = 1;  // page start of a skipped page end
constexpr int kEffectPageStart = 2;      // page start after a choice or SkipWait
constexpr int kEffectGauge = 76;
constexpr int kEffectLoadResume = 80;
// The load-resume slot's parameter that is 1 when the loaded message was
// saved mid-way and goes on typing; at 0 the message the load put back has
// ended, and the click at its prompt goes on with the script.
constexpr int kResumeTypingParam = 8;
// The one that is 1 when the current window was on the screen when the game
// was saved: it comes back shown, whether its page holds text or not.
constexpr int kResumeWindowShownParam = 9;
constexpr int kFirstQueuedEffect = 68;  // codes 68 to 70 go into slots 1 to 7
constexpr int kEffectSlots = 8;

// code and p0 to p7 of all eight slots := 0 (p8, p9 untouched).
void ClearEffectQueue();
// Every field of all eight slots := 0.
void ResetEffectQueue();
// Slot 0 := code, p0 to p7, p8 = p9 = 0; the codes of slots 1 to 7 := 0. Returns 0.
int SetEffect(int code, int p0 = 0, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0, int p6 = 0, int p7 = 0);
// A code below 68 into slot 0 (the other slots untouched); 68 and above into
// the first empty slot of 1 to 7, dropped when there is none. p5 to p9 of the
// written slot := 0.
void QueueEffect(int code, int p0 = 0, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0);
// Removes slot 0: code and p0 to p7 of slots 1 to 7 move down one slot, slot
// 7's become 0; p8 and p9 stay where they are.
void PopEffect();
// One step of the sprite side, then of the screen side, over views of the
// four screens; nonzero when either changed the screen.
int RunFrameEffects();
// Whether RunFrameEffects would change nothing now: no effect in slot 0
// (or only the message output's) and no animated scene to compose again.
bool FrameEffectsIdle();
// Whether the per-frame composition of the scene (sprites drawn each
// frame, a raster wave, the weather or overlay layer) would draw now.
bool SceneRecomposes();

// The two steppers (their own files): nonzero when the screen changed.
int StepSpriteEffect(CBuffer* screen, CBuffer* prev, CBuffer* scene, CBuffer* next);
int StepScreenEffect(CBuffer* screen, CBuffer* prev, CBuffer* scene, CBuffer* next);

// ---- the start and the end of an effect ----------------------------------------
// The release rule at the end of an effect and of a waited sound effect:
// PND_HELD stays, PND_LOG stays, anything else becomes PND_NONE.
void ReleaseWaitState();
// The release at the end of a page start (the click at a page prompt, codes 1
// and 2, the skip fast-forward): the release rule without the PND_HELD
// exception. What a page start leaves alone are the backlog's PND_LOG and
// the waits whose end belongs to something still running, which script
// lines after a choice may have started before its page start ends: a
// choice list or the script buttons (until the player picks), a sound
// effect played with wait or a music fade (their ends release the script
// themselves), an AVI (a click at PND_AVI stops it).
void ReleaseWaitForPageStart();
// The wait of an effect: PND_HELD when the state is PND_HOLD, else PND_BUSY;
// in script mode 0 saving and loading are forbidden while it runs.
void EnterEffectWait();
// Saving and loading allowed again (script mode 0 only).
void AllowSaveAndLoad();
// The steppers' last step: the release rule, slot 0 removed, saving and
// loading allowed again.
void FinishEffect();
// Every message window is hidden for the effect (shown 2) and the scene is
// to be rebuilt with the system sprites before a window shows again. With
// keepCurrent 1 (the shakes and quakes) only the current window is set
// shown (1) and nothing is hidden.
void HideWindowsForEffect(int keepCurrent);
