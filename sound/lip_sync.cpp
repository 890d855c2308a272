// The voice lip sync: the ".cog" loader, the start and the stop of the mouth
// tracks, and the mouth rule.
#include <cstring>

#include "app/app_base.h"
#include "base/arc.h"
#include "gfx/image_file.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "sound/chara_check.h"
#include "sound/sound_internal.h"

namespace {

constexpr DWORD kCogHeader = 20;
constexpr int kCogPairs = 16;
constexpr DWORD kCogMarker = 0xFFFFFFFFu;
constexpr int kLipSyncType = 2;  // the animation type of a mouth track

DWORD ReadWord(const BYTE* p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }

// Every mouth track of a named multi-part sprite to `mode`; with `speakers`
// only the sprites named "T1" followed by a character that is not a digit.
void SetMouthTracks(int mode, bool speakers) {
  if (!g_ppSprites) return;
  for (SpriteRecord** p = g_ppSprites; !IsListEnd(*p); p++) {
    SpriteRecord* s = *p;
    if (!s || !s->name[0] || s->kind != 2 || !s->trackStates) continue;
    if (speakers && !(FoldAscii(s->name[0]) == 't' && s->name[1] == '1' &&
                      !(s->name[2] >= '0' && s->name[2] <= '9')))
      continue;
    for (int t = 0; t < s->tracks && !IsListEnd(s->trackStates[t]); t++) {
      AnimEntry e;
      if (s->trackStates[t] && GetSpriteAnimEntry(s, t, &e) && e.type == kLipSyncType) s->trackStates[t]->mode = mode;
    }
  }
}

}  // namespace

int CogMouthRests(const BYTE* data, DWORD size, DWORD elapsed) {
  if (!data) return 1;
  for (int i = 0; i < kCogPairs; i++) {
    const DWORD at = kCogHeader + 8 * (DWORD)i;
    if (size < at + 8) return 0;
    const DWORD start = ReadWord(data + at), end = ReadWord(data + at + 4);
    if (start == kCogMarker && end == kCogMarker) {
      // After the last listed time (for an empty list, the header's time).
      const DWORD last = ReadWord(data + at - 4);
      return last < elapsed ? 1 : 0;
    }
    if (start < elapsed && elapsed < end) return 1;
  }
  return 0;
}

int CCharaCheck::MouthRests(DWORD elapsed) const {
  return CogMouthRests(static_cast<const BYTE*>(m_pCogData), m_dwCogBytes, elapsed);
}

int CCharaCheck::LoadData(CArc* archive, const char* path, const char* name) {
  EngineFree(m_pCogData);
  m_pCogData = nullptr;
  m_dwCogBytes = 0;
  if (archive) {
    const int size = name ? archive->GetSize(name) : -1;
    if (size < 0) return 0;
    // An empty member holds nothing to read; it counts as loaded.
    void* data = EngineAlloc(size ? (size_t)size : 1);
    if (!data) return 0;
    if (size && archive->Read(name, data, (DWORD)size) != size) {
      EngineFree(data);
      return 0;
    }
    m_pCogData = data;
    m_dwCogBytes = (DWORD)size;
    return 1;
  }
  if (!path || !path[0]) return 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const DWORD size = GetFileSize(file, nullptr);
  void* data = size == INVALID_FILE_SIZE ? nullptr : EngineAlloc(size ? size : 1);
  DWORD read = 0;
  const bool ok = data && (size == 0 || (ReadFile(file, data, size, &read, nullptr) && read == size));
  CloseHandle(file);
  if (!ok) {
    EngineFree(data);
    return 0;
  }
  m_pCogData = data;
  m_dwCogBytes = size;
  return 1;
}

int CCharaCheck::OnVoice(const char* name) {
  if (name && FoldAscii(name[0]) == 'm' && FoldAscii(name[1]) == 'w' && FoldAscii(name[2]) == 'd')
    SetMouthTracks(1, true);
  m_dwVoiceStart = GetProgramTime();
  return 1;
}

void StopLipSync() { SetMouthTracks(0, false); }

int LipSyncMouthRests(DWORD elapsed) {
  const CCharaCheck* check = g_app.m_pCharaCheck;
  return check ? check->MouthRests(elapsed) : 1;
}
