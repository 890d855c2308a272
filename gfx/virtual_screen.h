// The four 800x600 screens of the scene, the copy between them, the present
// of the current screen onto the window, and the desktop display mode.
#pragma once

#include "base/thread.h"
#include "platform/win.h"

struct VirtualScreen {
  BITMAPINFOHEADER header;  // 800 x -600, 32 bits
  HDC dc;
  HBITMAP dib;
  HGDIOBJ oldBitmap;
  HFONT font;
  HGDIOBJ oldFont;
  LOGFONTA logFont;
  TEXTMETRICA textMetric;
  int glyphBufferSize;
  void* lastGlyph;
  MAT2 mat2;
  COLORREF textColor;
  RGBQUAD palette[256];
  BYTE* pixels;  // stride 3200, top-down
};

extern VirtualScreen* g_pVsScreen;  // the presented frame
extern VirtualScreen* g_pVsPrev;    // the picture before a change
extern VirtualScreen* g_pVsScene;   // the composed scene without message windows
extern VirtualScreen* g_pVsNext;    // the background and the normal sprites
extern BYTE* g_pPixScreen;
extern BYTE* g_pPixPrev;
extern BYTE* g_pPixScene;
extern BYTE* g_pPixNext;
extern VirtualScreen* g_pVsCurrent;  // what VsPresentRect puts on the window
extern HDC g_hdcWindow;
extern int g_nScreenBpp;
extern DEVMODEA g_DesktopMode;
extern CCriticalSection g_csPresent;

VirtualScreen* VsCreate();
void VsDestroy(VirtualScreen* screen);
void VsBindBuffers(VirtualScreen* screen, VirtualScreen* scene);
// The four screens of the program (next, scene, before and presented) with
// their pixel pointers (null for one that could not be made), the presented
// one bound to the scene and made current. 1 when all four were made.
int VsCreateScreens();
// Corners inclusive.
void VsBlit(int right, int bottom, int srcLeft, int srcTop, int dstX, int dstY, VirtualScreen* src, VirtualScreen* dst);
void VsClear(VirtualScreen* screen, COLORREF colour);
void VsPresentRect(int left, int top, int right, int bottom, HDC dc, int dstX, int dstY);
// 0 on success, -1 on failure; width and height 0 restore the desktop.
int SetDisplayMode(int width, int height, int flag);
// Records the desktop's mode once, before the first change; 0, or -1 when
// the system version cannot be read.
int RecordDesktopMode();
int VsRasterWaveStep(VirtualScreen* screen, int advance);
int VsBandWaveStep(VirtualScreen* screen, int advance);
