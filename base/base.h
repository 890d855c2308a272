// The ground every subsystem stands on: the engine's heap, the warning boxes,
// the program clock and the CPU switch (here), the engine-wide values
// (globals.h), locks and worker threads (thread.h), the archive reader
// (arc.h), paths and game file names (path.h) and the window-message hooks
// (hooks.h). Nothing here belongs to one subsystem. This folder includes only
// platform/, the standard library and its own files; every other engine
// folder may include it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win.h"

// What the ground functions read of the running program. The application
// object is one (it derives from this and is the ground while it lives);
// without one the defaults hold: the process heap, timeGetTime, no owner
// window, no MMX switch.
class CAppGround {
 public:
  constexpr CAppGround() : m_bUseTickCount(0), m_bMmx(0), m_hHeap(nullptr) {}
  // The window that owns the warning boxes, or none.
  virtual HWND GetWarningOwner() { return nullptr; }

  int m_bUseTickCount;  // 1 GetTickCount, 0 timeGetTime
  int m_bMmx;
  HANDLE m_hHeap;
};

// The ground in use; never null.
extern CAppGround* g_pGround;
// Makes ground the ground in use (null: the defaults again).
void SetGround(CAppGround* ground);

// The program clock: GetTickCount or timeGetTime, chosen once at start-up.
DWORD GetProgramTime();

// A warning box on the owner window; beside it, a line on the standard error
// stream (base/report.h) with what was expected and the paths tried. The line
// says `reported` in place of the box's text when it is given (the same text
// with its path written as the line's other paths are, say).
void ShowWarning(const char* text, const char* expected = nullptr, const std::vector<std::string>& tried = {},
                 const char* reported = nullptr);
void ShowLastError();

// The private heap of engine records (the process heap when there is none);
// blocks are zero-filled.
void* EngineAlloc(size_t bytes);
void EngineFree(void* block);
