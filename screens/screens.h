// The menu screens the engine object embeds.
#pragma once

#include "gfx/buffer.h"
#include "screens/bland_logo.h"
#include "screens/config_mode.h"
#include "screens/msg_mode.h"
#include "screens/prog_mode.h"

// A screen that is not built yet cannot run: its Execute returns -1 at once.
class CUnbuiltScreen : public IProgMode {
 public:
  int ExecuteUnbuilt() { return -1; }
};

class CSaveMode : public CUnbuiltScreen {
 public:
  // The comment text moves to the edit box of the new display mode.
  void SwitchCommentEdit(int) {}
  // The two comment edit boxes of the save screen, made at start-up.
  void CreateCommentEdits(HWND) {}
};
class CCGMode : public CUnbuiltScreen {};
class CBGMMode : public CUnbuiltScreen {};
class CHMode : public CUnbuiltScreen {
 public:
  int m_nCurrentPage = -1;  // the remembered page, -1 when none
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
class CEndMode : public CUnbuiltScreen {};
