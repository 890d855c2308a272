// The weather layer and the overlay layer.
#pragma once

// Stand-ins until the layers are built: both start switched off.
class CWeather {
 public:
  // Both layers read the effect-cut setting through this pointer.
  void SetEffectCut(const int* effectCut) { m_pEffectCut = effectCut; }
  const int* m_pEffectCut = nullptr;
  void SwitchOff() {}
  void Release() {}
};

class COverlay {
 public:
  void SetEffectCut(const int* effectCut) { m_pEffectCut = effectCut; }
  const int* m_pEffectCut = nullptr;
  void SwitchOff() {}
  void Release() {}
};
