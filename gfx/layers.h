// The weather layer and the overlay layer.
#pragma once

class CBuffer;

// Stand-ins until the layers are built: both start switched off.
class CWeather {
 public:
  // Both layers read the effect-cut setting through this pointer.
  void SetEffectCut(const int* effectCut) { m_pEffectCut = effectCut; }
  const int* m_pEffectCut = nullptr;
  void SwitchOff() {}
  void Release() {}
  // The entries the sprite commands and the composition call: start a kind
  // (0 snow, 1 rain, 2 petals), and one frame drawn over a screen view.
  void Start(int) {}
  void Update(CBuffer*, int) {}
  int m_nState = 0;  // 0 off, 1 running, 2 fading out
  int m_nKind = 0;   // 0 snow, 1 rain, 2 petals
};

class COverlay {
 public:
  void SetEffectCut(const int* effectCut) { m_pEffectCut = effectCut; }
  const int* m_pEffectCut = nullptr;
  void SwitchOff() {}
  void Release() {}
  // The picture loaded and shown (1), or 0 when it cannot be; one frame
  // drawn over a screen view.
  int Start(const char*) { return 0; }
  void Update(CBuffer*, int) {}
  int m_nState = 0;  // 0 off, 1 shown or fading in, 2 fading out
  char m_szName[16] = {};  // the picture's name
  int m_nSpeedX = 0;
  int m_nSpeedY = 0;
};
