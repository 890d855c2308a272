// The movie screen: plays one movie file with the movie player, whose render
// thread draws the frames straight onto the window; the screen keeps the rest
// of the window painted and ends at the movie's end or on cancel (Space or
// the right button).
#pragma once

#include "gfx/buffer.h"
#include "screens/prog_mode.h"
#include "sound/direct_show.h"

class CMovieMode : public IProgMode {
 public:
  // Lets a parked render thread run again and stops it.
  ~CMovieMode() override;

  // Once, at start-up: the player's render thread is started and parked.
  int PrepareDirectShow(HWND hWnd);
  // 0 after a played, skipped or unplayable movie; -1 when the screen did
  // not start or was closed.
  int Execute(HWND hWnd, CWinHookList* hookList, const SurfaceDesc& base, const SurfaceDesc& display,
              CKeyManager* keyManager, const char* path, int x, int y);

  // Outside the movie's rectangle only, while it plays.
  void Present(int x, int y, int w, int h, int srcX, int srcY, HDC hDC) override;
  void Load() override;
  void Frame() override;

  // Opens and plays the movie and lets the render thread run: 1, or 0 when
  // it cannot be opened.
  int StartMovie();
  // Closes the movie and parks the render thread.
  void StopMovie();

  // What the yes/no dialog asks: whether a movie runs, pause and resume, and
  // the picture of the window (the display with the movie's current frame
  // at its place) into an 800x600 buffer.
  int IsMovieRunning() { return m_DirectShow.IsRunning(); }
  void PauseMovie() { m_DirectShow.Pause(); }
  void ResumeMovie() { m_DirectShow.Resume(); }
  void CopyMovieFrame(CBuffer* dst);

  CBuffer m_DisplayView;
  CBuffer m_BackView;
  CBuffer m_Back;
  CDirectShow m_DirectShow;
  int m_nX = 0;
  int m_nY = 0;
  HWND m_hMainWnd = nullptr;
  char m_szPath[261] = {};

 private:
  void ParkRenderThread() { m_DirectShow.SetThreadRunning(0); }
};
