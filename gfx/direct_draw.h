// The display-mode list that the full-screen mode at 800x600 and the
// settings screen switch over, the recorded desktop mode, and the surface in
// memory into which the movie player decodes its frames, with the two ways
// of putting it on the screen.
#pragma once

#include <vector>

#include "base/thread.h"
#include "platform/ddraw.h"
#include "platform/win.h"

struct MovieSurface {
  IDirectDrawSurface* surface;
  HDC dc;  // while one is taken
  BYTE* bits;
  LONG pitch;
  int width;
  int height;
};

// A display mode as the enumeration described it; the program reads its
// width and height.
struct DisplayModeRecord {
  DDSURFACEDESC desc;
};

class CDirectDraw {
 public:
  CDirectDraw();
  // Releases, then empties both lists.
  ~CDirectDraw();

  // 1 on success, 0 on failure.
  int Init(HWND hWnd);
  // Releases the surfaces (the movie surface first), the further object and
  // the DirectDraw object.
  void Release();
  // Empties both mode lists.
  void Destroy();

  int GetCount() const;
  // The mode at the index of the sorted list; outputs untouched past the end.
  void GetMode(int index, int* width, int* height) const;
  // The index of the mode in the sorted list, or -1.
  int FindMode(int width, int height) const;

  // Replaces the movie surface; 1, or 0 after the warning box.
  int CreateMovieSurface(int width, int height);
  // Shows the top-left width x height of the movie surface at (x, y): in
  // display mode 1 through the presenter, else blitted from the surface's
  // context to dc (0: the window's).
  void DrawMovieSurface(HDC dc, int width, int height, int x, int y);
  // Copies the movie frame to (x, y) of a 32-bit top-down pixel block of
  // rowLength x dstHeight pixels when it fits inside 800x600 there, else
  // draws it with DrawMovieSurface.
  void CopyMovieFrame(HDC dc, BYTE* dst, int rowLength, int x, int y, int dstHeight);

  // Enumeration steps (the callback of the enumeration adds each mode).
  void AddMode(const DDSURFACEDESC* mode);
  int IsNewMode(int width, int height) const;
  void SortModes();
  void SaveDesktopMode();

  HWND m_hWnd;
  IDirectDraw* m_pDD;
  MovieSurface m_Surfaces[3];  // only the third, the movie surface, is ever created
  IDirectDraw* m_pFurther;     // released at teardown, never created
  int m_b32BitSurface;         // movie surfaces ask for 32-bit RGB
  int m_bExclusive;
  mutable CCriticalSection m_Lock;  // the mode lists and the movie surface
  DEVMODEA m_DesktopMode;
  std::vector<DisplayModeRecord> m_SortedModes;
  std::vector<DisplayModeRecord> m_EnumModes;
  int m_nModeCount;

  CDirectDraw(const CDirectDraw&) = delete;
  CDirectDraw& operator=(const CDirectDraw&) = delete;

 private:
  void ReleaseSurface(MovieSurface* s);
};

// Quicksort of keys[first..last] (inclusive), ascending.
void SortKeys(DWORD* keys, int first, int last);
// Moves the keys below the pivot to the front of keys[first..last] and
// returns the index of the first key not below it. The range must hold a
// key below the pivot and one not below it.
int PartitionKeys(DWORD* keys, int last, DWORD pivot, int first);
