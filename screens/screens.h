// The menu screens the engine object embeds.
#pragma once

#include "gfx/buffer.h"
#include "screens/bland_logo.h"
#include "screens/movie_mode.h"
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
class CEndMode : public CUnbuiltScreen {};
class CConfigMode : public CUnbuiltScreen {
 public:
  // The factory defaults are built with the settings screen.
  CConfigMode();
};
