// Skip mode's start: the current wait cut short when skipping begins; and
// the voice stopped by a click when the player asks for it. (Auto mode's
// advance is a step of AdvFrameCallback, its reading time the message
// line's.)
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "screens/config.h"
#include "sound/sound.h"

namespace {

// A playing voice is marked for the lip-sync reset before its channel stops.
void StopVoice() {
  SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
  if (voice.m_szName[0]) voice.m_bEndPosted = 1;
  SoundStopChannel(SOUND_VOICE);
}

bool HiddenByPlayer(const MsgWindowRecord* w) { return w && w->shown == kWindowHiddenByPlayer; }

// The line-prompt icon's cell restored from the scene, with the frame
// image's part under it and the text the icon stood on, and presented.
void EraseLinePrompt(MsgWindowRecord* w) {
  const SpriteRecord& icon = w->linePrompt;
  if (!ImageLoaded(icon) || !g_pPixScreen || !g_pPixScene) return;
  const int x = w->x + icon.x, y = w->y + icon.y, height = ImageCellHeight(icon);
  RestoreWindowAreaWithPage(w, x, y, icon.width, height);
  PresentArea(x, y, icon.width, height);
}

}  // namespace

void SkipWait() {
  StopVoice();
  // A sound effect the script waits for no longer holds it.
  if (g_nSeMode == SPM_WAIT && g_SoundSystem.m_aChannel[SOUND_SE].m_szName[0] && g_nWaitState != PND_HELD)
    g_nWaitState = g_nWaitState == PND_LOG ? PND_LOG : PND_NONE;
  SoundStopChannel(SOUND_SE);

  MsgWindowRecord* w = CurrentWindow();
  switch (g_nWaitState) {
    case PND_PAUSE:
      if (HiddenByPlayer(w)) {
        g_nMessageMode = MM_NORMAL;
      } else {
        g_nWaitState = PND_NONE;
      }
      break;
    case PND_PPROMPT:
      if (HiddenByPlayer(w)) {
        g_nMessageMode = MM_NORMAL;
        break;
      }
      if (w) EraseLinePrompt(w);
      // The rest of a message after a prompt inside it types on.
      ReleaseLinePrompt();
      break;
    case PND_FPROMPT:
      if (HiddenByPlayer(w)) {
        g_nMessageMode = MM_NORMAL;
        break;
      }
      // The page start ends the prompt.
      SetEffect(kEffectPageStart, g_nCurWindow);
      if (g_pszPageText) g_pszPageText[0] = 0;
      break;
    default:
      break;
  }
}

void StopVoiceOnClick() {
  if (g_bClickStopsVoice == 1) StopVoice();
}
