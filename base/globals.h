// Engine-wide values set up at start: the program's folder, the window
// title, the desktop size, the module instance, the main window and its menu,
// the shared work blocks and the archive readers.
#pragma once

#include "platform/win.h"

extern char g_szBaseDir[1024];  // the running program's folder, no trailing separator
extern char g_szWindowTitle[256];
extern int g_nDesktopWidth;
extern int g_nDesktopHeight;
extern HINSTANCE g_hInstance;

extern HWND g_hWnd;      // the main window
extern HMENU g_hMenu;    // menu 101
extern int g_bMenuShown; // 1 while the menu bar is attached in a full-screen mode

// Work blocks shared by the graphics and script readers, one file at a time
// on the main thread; allocated zero-filled at start-up.
constexpr size_t kFileBufSize = 122882048;
constexpr size_t kPackBufSize = 4194304;
constexpr size_t kOutputBufferSize = 65536;
extern BYTE* g_pFileBuf;
extern BYTE* g_pPackBuf;
extern char* g_pOutputBuffer;

class CArc;
// The engine object's archive readers; the voice archive's only while it is open.
extern CArc* g_pGrpArc;
extern CArc* g_pScrArc;
extern CArc* g_pBgmArc;
extern CArc* g_pSeArc;
extern CArc* g_pVoiceArc;
