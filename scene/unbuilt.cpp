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
void SkipWait() {}
void ScanSaveSlots() {}

// ---- saved games --------------------------------------------------------------------
int SaveGame(int, const void*, int, int) { return 0; }
int LoadGame(int, int) { return 0; }

// ---- the effect steppers ------------------------------------------------------------
int StepSpriteEffect(CBuffer*, CBuffer*, CBuffer*, CBuffer*) { return 0; }

// ---- backlog, auto mode ----------------------------------------------------------------
uint32_t g_nSavedWaitState = 0;
void AddMessageToLog(const char*) {}
void ShowLogFirstPage() {}
void ShowLogNewestPage() {}
int HandleLogButton(int) { return 0; }
void LogHitTestVoice(int, int) {}
void ReplayLogVoice() {}
void LeaveLog() {}
void RedrawMessageText() {}
const char* NewestLogVoiceName() { return ""; }
void StopVoiceOnClick() {
  if (g_bClickStopsVoice != 1) return;
  SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
  if (voice.m_szName[0]) voice.m_bEndPosted = 1;
  SoundStopChannel(SOUND_VOICE);
}

