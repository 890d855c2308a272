// The weather layer and the overlay layer.
#pragma once

// Stand-ins until the layers are built: both start switched off.
class CWeather {
 public:
  void SwitchOff() {}
  void Release() {}
};

class COverlay {
 public:
  void SwitchOff() {}
  void Release() {}
};
