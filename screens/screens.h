// The menu screens the engine object embeds.
#pragma once

#include "gfx/buffer.h"
#include "screens/bgm_mode.h"
#include "screens/bland_logo.h"
#include "screens/cg_mode.h"
#include "screens/config_mode.h"
#include "screens/end_mode.h"
#include "screens/h_mode.h"
#include "screens/msg_mode.h"
#include "screens/prog_mode.h"
#include "screens/save_mode.h"

// A screen that is not built yet cannot run: its Execute returns -1 at once.
class CUnbuiltScreen : public IProgMode {
 public:
  int ExecuteUnbuilt() { return -1; }
};

class CMovieMode : public CUnbuiltScreen {
 public:
  // The movie player's render thread, prepared at start-up.
  void PrepareDirectShow(HWND) {}
  // What the yes/no dialog asks of the player: whether a movie runs, pause
  // and resume, and its current frame into an 800x600 picture. No movie
  // runs before the movie screen is built.
  int IsMovieRunning() { return 0; }
  void PauseMovie() {}
  void ResumeMovie() {}
  void CopyMovieFrame(CBuffer*) {}
};
