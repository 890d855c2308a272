// The voice character check: lip-sync data of the last voice and its start.
#pragma once

#include "platform/win.h"

struct CCharaCheck {
  void* m_pData;        // lip-sync data of the last voice, or null
  DWORD m_dwStartTick;  // when that voice started
  int m_nConst0;        // 5
  int m_nConst1;        // 16
  int m_nConst2;        // 21
};
