// The full-screen stretch presenter.
#pragma once

// Stand-in until the presenter is built.
class CDirect3D {
 public:
  void Release() {}
};
