// Sound requests by category: the player's switches and the voice
// characters' settings, the file names, loose files before archive entries,
// what is remembered for the end handling and for saved games, and the
// script's wait for a sound effect; the end of a channel and the small
// operations around it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/arc.h"
#include "base/base.h"
#include "base/globals.h"
#include "base/report.h"
#include "gfx/sprite_record.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "sound/chara_check.h"
#include "sound/sound_internal.h"

namespace {

// The length of the longest start of the name of at most `limit` bytes that
// does not end inside a two-byte character.
size_t WholeLength(const char* name, size_t limit) {
  size_t i = 0;
  while (i < limit && name[i]) {
    unsigned char c = (unsigned char)name[i];
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    size_t width = lead && name[i + 1] ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  return i;
}

// The name with at most `limit` bytes, not ending inside a two-byte character.
void CutName(char* name, size_t limit) { name[WholeLength(name, limit)] = 0; }

// A name that may become a file name in a folder: no separator, drive,
// wildcard or "..". Any other name is looked for in the archive only.
bool IsPlainName(const char* name) {
  if (!name[0] || strstr(name, "..")) return false;
  for (size_t i = 0; name[i]; i++) {
    unsigned char c = (unsigned char)name[i];
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      if (name[i + 1]) i++;
      continue;
    }
    if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  }
  return true;
}

bool FileExists(const char* path) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(path, &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

// "%s\%s\%s" of the program folder, a folder and a name; false when it does
// not fit.
bool JoinPath(char* out, size_t size, const char* folder, const char* name) {
  int n = snprintf(out, size, "%s\\%s\\%s", g_szBaseDir, folder, name);
  return n > 0 && (size_t)n < size;
}

// The name into a remembered name's field, cut to whole characters: the
// name may be longer than the field (one remembered before its length is
// checked).
void CopyName(char (&field)[16], const char* name) {
  const size_t n = WholeLength(name, sizeof field - 1);
  memcpy(field, name, n);
  field[n] = 0;
}

// Whether the scene shows a named multi-part sprite (whose mouth a voice
// may move).
bool HasNamedMultiPartSprite() {
  if (!g_ppSprites) return false;
  for (SpriteRecord** s = g_ppSprites; !IsListEnd(*s); s++)
    if (*s && (*s)->name[0] && (*s)->kind == 2) return true;
  return false;
}

// The script no longer waits for the sound effect of slot 0.
void ReleaseSeWait() {
  if (g_nWaitState == PND_HELD || g_nWaitState == PND_LOG) return;
  g_nWaitState = PND_NONE;
}

int FindVoiceChara(const VoiceCharaInfo* rows, int count, const char* name, int* row) {
  for (int i = 0; i < count; i++) {
    const char* code = rows[i].code;
    size_t n = strlen(code), k = 0;
    while (k < n && name[k] && FoldAscii(name[k]) == FoldAscii(code[k])) k++;
    if (k == n) {
      *row = i;
      return 1;
    }
  }
  *row = 0xFFFF;
  return 0;
}

}  // namespace

int FindVoiceCharaA(const char* name, int* row) { return FindVoiceChara(g_aVoiceCharaA, kVoiceCharaA, name, row); }
int FindVoiceCharaB(const char* name, int* row) { return FindVoiceChara(g_aVoiceCharaB, kVoiceCharaB, name, row); }

int FindBgmLoopPoints(const char* name, int* start, int* end) {
  for (const BgmLoopPoint& p : g_aBgmLoopPoints) {
    size_t n = strlen(p.name), k = 0;
    while (k < n && name[k] && FoldAscii(name[k]) == FoldAscii(p.name[k])) k++;
    if (k < n) continue;
    *start = p.start;
    *end = p.end == 0 || (unsigned)p.end <= (unsigned)p.start ? -1 : p.end;
    return 1;
  }
  *start = -1;
  *end = -1;
  return 0;
}

void GetBgmVariableName(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  NamedValue* v = ListFind(g_ScriptFrame.variables, "bgm");
  if (!v) return;
  if (v->tag == '$' && NodeText(v)[0]) snprintf(buffer, size, "%s", NodeText(v));
  else if (v->tag == '%' && NodeInt(v) > 1) snprintf(buffer, size, "%d", NodeInt(v));
}

void CancelChannel(int channel) {
  if (!ValidChannel(channel)) return;
  SoundChannel& c = Channel(channel);
  if (channel == SOUND_VOICE) {
    if (c.m_szName[0]) c.m_bEndPosted = 1;
  } else if (channel == SOUND_SE) {
    if (c.m_nPlayMode == SPM_WAIT && c.m_szName[0]) ReleaseSeWait();
  }
  SoundStopChannel(channel);
}

void CancelAllSeChannels() {
  for (int ch = SOUND_SE; ch < SOUND_SE + kSeSlots; ch++) CancelChannel(ch);
}

void OnSoundChannelEnd(int channel) {
  if (!ValidChannel(channel)) return;
  SoundChannel& c = Channel(channel);
  // What played: a looping sound effect starts again under its own name.
  char name[16];
  snprintf(name, sizeof name, "%s", c.m_szName);
  const int mode = c.m_nPlayMode;
  if (c.m_bEndPosted == 1) {
    SoundStopChannel(channel);
    c.m_bEndPosted = 0;
    if (channel == SOUND_SE && mode == SPM_WAIT) {
      ReleaseSeWait();
      return;
    }
  }
  if (channel == SOUND_BGM && g_nBgmMode == SPM_LOOP) {
    PlaySoundByCategory(0, g_szBgmName, "bgm", 0);
  } else if (channel == SOUND_ENV && g_nEnvMode == SPM_LOOP) {
    PlaySoundByCategory(0, g_szEnvName, "env", 0);
  } else if (channel >= SOUND_SE && mode == SPM_LOOP && name[0]) {
    PlaySoundByCategory(2, name, "se", channel - SOUND_SE);
  }
}

namespace {
const char kSoundExpected[] = "an Ogg Vorbis or RIFF WAVE sound at one of the places tried";
}  // namespace

int PlaySoundByCategory(int mode, char* name, const char* category, int slot) {
  if (!name || !category) return 0;
  int ch;
  int playMode;
  if (EqualsNoCase(category, "bgm")) {
    if (Channel(SOUND_BGM).m_szName[0]) SoundStopChannel(SOUND_BGM);
    g_nBgmMode = mode == 0 ? SPM_LOOP : SPM_ONCE;
    if (g_bBgmOn != 1) {
      if (name != g_szBgmName) CopyName(g_szBgmName, name);
      return 1;
    }
    ch = SOUND_BGM;
    playMode = g_nBgmMode;
  } else if (EqualsNoCase(category, "env")) {
    if (Channel(SOUND_ENV).m_szName[0]) SoundStopChannel(SOUND_ENV);
    g_nEnvMode = mode == 0 ? SPM_LOOP : SPM_ONCE;
    if (g_bSeOn != 1) {
      if (name != g_szEnvName) CopyName(g_szEnvName, name);
      return 1;
    }
    ch = SOUND_ENV;
    playMode = g_nEnvMode;
  } else if (EqualsNoCase(category, "cv")) {
    if (g_bVoiceOn != 1) return 0;
    ch = SOUND_VOICE;
    playMode = SPM_ONCE;
  } else if (EqualsNoCase(category, "se")) {
    slot = std::clamp(slot, 0, kSeSlots - 1);
    if (Channel(SOUND_SE + slot).m_szName[0]) CancelChannel(SOUND_SE + slot);
    if (mode == 0) {
      g_nSeMode = SPM_ONCE;
    } else if (mode == 1) {
      CancelAllSeChannels();
      slot = 0;
      g_nSeMode = SPM_WAIT;
    } else if (mode == 2) {
      g_nSeMode = SPM_LOOP;
    }
    if (g_bSeOn != 1) return 0;
    ch = SOUND_SE + slot;
    playMode = g_nSeMode;
  } else {
    MessageBoxA(g_hWnd, "サウンドのディレクトリ指定が間違っています。", "デバッグ", MB_OK);
    return 0;
  }
  SoundChannel& c = Channel(ch);

  // Names: without an extension at most 11 characters (and the lip-sync
  // name beside the voice), with one at most 15.
  char oggName[32], waveName[32], cogName[32];
  const bool hasExtension = strchr(name, '.') != nullptr;
  const size_t limit = hasExtension ? 15 : 11;
  if (strlen(name) > limit) {
    char text[600];
    snprintf(text, sizeof text, "ファイル名の指定が長すぎます\n「 %s 」", name);
    ShowWarning(text);
    CutName(name, limit);
  }
  cogName[0] = 0;
  if (hasExtension) {
    snprintf(oggName, sizeof oggName, "%s", name);
    snprintf(waveName, sizeof waveName, "%s", name);
  } else {
    snprintf(cogName, sizeof cogName, "%s.cog", name);
    snprintf(oggName, sizeof oggName, "%s.ogg", name);
    snprintf(waveName, sizeof waveName, "%s.wav", name);
  }

  if (ch == SOUND_VOICE) {
    int row = 0;
    int speaker = kVoiceCharaOther;
    const bool inB = FindVoiceCharaB(name, &row) != 0;
    bool inA = false;
    if (inB) speaker = kVoiceCharaA + row;
    else if ((inA = FindVoiceCharaA(name, &row) != 0)) speaker = row;
    if ((!(g_nVoiceGroupBits & 1) && inB) || (!(g_nVoiceGroupBits & 2) && inA)) return 1;
    g_nVoiceSpeaker = speaker;
    if (g_abCharaVoiceOn[g_nVoiceSpeaker] == 0) return 1;
    if (c.m_szName[0]) {
      c.m_bEndPosted = 1;
      SoundStopChannel(SOUND_VOICE);
    }
  }
  if (ch == SOUND_BGM) FindBgmLoopPoints(oggName, &c.m_nLoopStart, &c.m_nLoopEnd);

  // Loose paths, only for plain names that fit.
  const char* folder = ch == SOUND_ENV ? "se" : category;
  char oggPath[1100], wavePath[1100], cogPath[1100];
  const bool loose = IsPlainName(name) && JoinPath(oggPath, sizeof oggPath, folder, oggName) &&
                     JoinPath(wavePath, sizeof wavePath, folder, waveName);
  if (!loose || !cogName[0] || !JoinPath(cogPath, sizeof cogPath, folder, cogName)) cogPath[0] = 0;

  if (ch == SOUND_VOICE) {
    CKivBase* engine = g_app.m_pEngine;
    if (!LoadVoiceArc() && engine && engine->m_CvArc.Reopen() == 1) StoreVoiceArc(&engine->m_CvArc);
    CCharaCheck* check = g_app.m_pCharaCheck;
    if (check && cogName[0] && HasNamedMultiPartSprite() &&
        check->LoadData(LoadVoiceArc(), cogPath, cogName) == 1 && g_nWaitState != PND_LOG)
      check->OnVoice(cogName);
  }

  // After a start: what is remembered, and the script's wait for slot 0.
  auto started = [&](const char* fileName) {
    if (ch == SOUND_BGM) CopyName(g_szBgmName, fileName);
    else if (ch == SOUND_ENV) CopyName(g_szEnvName, fileName);
    else if (ch >= SOUND_SE) CopyName(g_szSeName, fileName);
    if (ch >= SOUND_SE && g_nSeMode == SPM_WAIT && c.m_szName[0]) g_nWaitState = PND_BUSY;
    return 1;
  };
  // A music or environment sound that does not start leaves its channel
  // silent, and nothing is remembered: the one it replaced was stopped, and
  // an end message of that one still on its way (or switching the kind on
  // again, or a saved game) must not bring it back.
  auto failed = [&](int result) {
    if (ch == SOUND_BGM || ch == SOUND_ENV) ForgetRememberedSound(ch);
    return result;
  };
  const bool skipping = g_nMessageMode == MM_SKIPHELD || g_nMessageMode == MM_SKIP;
  for (int wave = 0; wave < 2 && loose; wave++) {
    const char* path = wave ? wavePath : oggPath;
    if (!FileExists(path)) continue;
    // While skipping, loose sound effects are not played.
    if (!(ch >= SOUND_SE && skipping)) {
      c.m_pSourceArc = nullptr;
      c.m_nPlayMode = playMode;
      if (SoundPlayFile(path, ch) != 1) return failed(0);
    }
    return started(wave ? waveName : oggName);
  }

  // The places a sound was looked for, for the author's line.
  auto tried = [&](const CArc* archive) {
    std::vector<std::string> places;
    if (loose) places = {ShownPath(oggPath), ShownPath(wavePath)};
    if (archive) places.push_back(ShownMember(*archive, oggName));
    return places;
  };
  CArc* arc = ch == SOUND_BGM ? g_pBgmArc : ch == SOUND_VOICE ? LoadVoiceArc() : g_pSeArc;
  if (!arc) {
    // No archive to look in (the voices' archive is not there): nothing
    // plays, without a box.
    const CArc* absent = ch == SOUND_VOICE && g_app.m_pEngine ? &g_app.m_pEngine->m_CvArc : nullptr;
    const std::string text = std::string("the sound ") + name + " is found nowhere, so it is not played";
    ReportFault(FaultTopic::kFile, text.c_str(), kSoundExpected, tried(absent));
    return failed(1);
  }
  if (arc->GetSize(oggName) != -1) {
    c.m_pSourceArc = arc;
    c.m_nPlayMode = playMode;
    if (SoundPlayFile(oggName, ch) != 1) {
      c.m_pSourceArc = nullptr;
      return failed(0);
    }
    return started(oggName);
  }
  if (arc->GetSize(waveName) != -1) {
    // Wave entries of an archive are not played.
    c.m_pSourceArc = arc;
    SoundPlayFile(waveName, ch);
    c.m_pSourceArc = nullptr;
    return failed(0);
  }
  failed(0);
  char text[600];
  snprintf(text, sizeof text, "「 %s 」　サウンドファイルオープンに失敗しました。", name);
  ReportFault(FaultTopic::kFile, text, kSoundExpected, tried(arc));
  // The box pumps messages: an end message still on its way is handled
  // meanwhile, after the music has been forgotten.
  MessageBoxA(g_hWnd, text, "警告", MB_OK);
  return 0;
}
