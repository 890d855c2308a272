// The voice character check: lip-sync data of the last voice and its start.
#pragma once

#include "platform/win.h"

class CArc;

struct CCharaCheck {
  void* m_pData;        // lip-sync data of the last voice, or null
  DWORD m_dwStartTick;  // when that voice started
  int m_nConst0;        // 5
  int m_nConst1;        // 16
  int m_nConst2;        // 21

  // Loads a voice's ".cog" data from the archive when one is given, else
  // from the loose path: 1 or 0.
  int LoadData(CArc* archive, const char* path, const char* name);
  // Starts the lip sync of the voice: 1.
  int OnVoice(const char* name);
};

// Switches every mouth track off (the voice channel stopped).
void StopLipSync();
