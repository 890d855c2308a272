// The sound and movie commands: music, environment sound, sound effects and
// voices with their script variables `bgm` and `cv`, the fades of "bgmoff"
// and "envoff", and the AVI and movie players. The sound module picks the
// channels, modes and files; these commands decide what to ask of it.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "base/path.h"
#include "scene/message_text.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "script/command_args.h"
#include "script/commands.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "sound/sound.h"

namespace {

constexpr int kDefaultFadeMs = 1200;

bool Skipping() { return g_nMessageMode == MM_SKIPHELD || g_nMessageMode == MM_SKIP; }

// The name of a request in a buffer of its own: the sound module may cut it.
struct RequestName {
  char text[kArgSlotSize];
  explicit RequestName(const char* name) { CopyCut(text, sizeof text, name); }
};

// The remembered music is the named one: the name is the remembered file
// name itself, or that name without its extension.
bool IsRememberedMusic(const char* name) {
  if (strcmp(g_szBgmName, name) == 0) return true;
  const char* dot = strrchr(g_szBgmName, '.');
  if (!dot) return false;
  const size_t stem = static_cast<size_t>(dot - g_szBgmName);
  return strlen(name) == stem && strncmp(g_szBgmName, name, stem) == 0;
}

// Fades the channel out over ms (the default when 0 or less) and holds the
// script until the fade has ended; or, when the switch is off, fades are not
// wanted, nowait is set or the player skips, stops it at once and forgets it.
void FadeOutOrStop(int channel, int switchOn, int attenuation, int32_t nowait, int32_t ms, int* mode, char* name) {
  if (switchOn == 1 && g_bSoundFadeOut == 1 && nowait == 0 && !Skipping()) {
    g_abFadeActive[channel] = 1;
    g_anFadeDelta[channel] = 100 - attenuation;
    g_anFadeDuration[channel] = ms > 0 ? ms : kDefaultFadeMs;
    g_adwFadeStart[channel] = GetTickCount();
    g_nWaitState = PND_FADE;
    return;
  }
  *mode = 0;
  name[0] = 0;
  g_abFadeActive[channel] = 0;
  SoundStopChannel(channel);
}

}  // namespace

void CmdCv() { SetMainVariable("cv", '$', ArgText(0)); }

void CmdBgmOn() {
  if (ArgType(0) == kArgString) {
    const char* name = ArgText(0);
    // The same music keeps playing.
    if (IsRememberedMusic(name)) return;
    SetMainVariable("bgm", '$', name);
    // A fade-out still running belongs to the music being replaced.
    g_abFadeActive[SOUND_BGM] = 0;
    RequestName request(name);
    PlaySoundByCategory(ArgInt(1), request.text, "bgm", 0);
  } else if (ArgType(0) == kArgInt) {
    const int32_t value = ArgInt(0);
    SetMainVariable("bgm", '%', &value);
  }
}

void CmdBgmOff() {
  if (NamedValue* bgm = ListFind(g_ScriptFrame.variables, "bgm")) {
    const int32_t zero = 0;
    if (bgm->tag == '%')
      StoreVariable(bgm, '%', &zero);
    else
      StoreVariable(bgm, '$', "");
  }
  if (g_nBgmKeep != 0 || !g_szBgmName[0]) return;
  FadeOutOrStop(SOUND_BGM, g_bBgmOn, g_nBgmAtten, ArgInt(0), ArgInt(1), &g_nBgmMode, g_szBgmName);
}

void CmdEnvOn() {
  g_abFadeActive[SOUND_ENV] = 0;
  RequestName request(ArgText(0));
  PlaySoundByCategory(ArgInt(1), request.text, "env", 0);
}

void CmdEnvOff() {
  if (!g_szEnvName[0]) return;
  FadeOutOrStop(SOUND_ENV, g_bSeOn, g_nSeAtten, ArgInt(0), ArgInt(1), &g_nEnvMode, g_szEnvName);
}

void CmdSeOn() {
  RequestName request(ArgText(0));
  PlaySoundByCategory(ArgInt(1), request.text, "se", ArgInt(2));
}

void CmdSeOff() {
  const int32_t slot = ArgInt(0);
  if (slot == -1)
    CancelAllSeChannels();
  else if (slot >= 0 && slot < kSeSlots)
    CancelChannel(SOUND_SE + slot);
}

void CmdCvOn() {
  const char* name = ArgText(0);
  MarkTextRead();
  CopyCut(g_szPendingVoice, sizeof g_szPendingVoice, name);
  // Voices play at reading speeds; while skipping, or faster, only on text
  // not read before and only when the skip-read-only setting is on.
  bool play = (g_nMessageMode == MM_NORMAL || g_nMessageMode == MM_PAGE) && g_nTextSpeed <= 3;
  if (!play) play = g_bSkipReadOnly == 1 && !IsCurrentLineRead();
  if (!play) return;
  RequestName request(name);
  PlaySoundByCategory(1, request.text, "cv", 0);
}

void CmdCvOff() {
  SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
  if (voice.m_szName[0]) voice.m_bEndPosted = 1;
  SoundStopChannel(SOUND_VOICE);
}

void CmdAvi() {
  g_nWaitState = PND_AVI;
  const std::string file = std::string(ArgText(0)) + ".avi";
  char path[1400];
  // An AVI that does not play leaves nothing to wait for (in the script
  // modes without the decide input, no click could end the wait).
  if (!MakeGamePath(path, sizeof path, g_szBaseDir, file.c_str()) || PlayAvi(path, &g_nAviDevice, g_hWnd) != 0)
    g_nWaitState = PND_NONE;
}

void CmdMovie() {
  CKivBase* engine = g_app.m_pEngine;
  const char* name = ArgText(0);
  const std::string folder = std::string(g_szBaseDir) + "\\movie";
  char path[1400];
  if (!engine || !MakeGamePath(path, sizeof path, folder.c_str(), name)) return;
  CPath movie(path);
  const char* dot = strrchr(name, '.');
  if (!dot || !dot[1]) movie.SetExtension("mpg");
  engine->RunMovieMode(movie.GetFull(), ArgInt(1), ArgInt(2));
}
