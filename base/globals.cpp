/*
 * Gives the shared globals their storage, starting null, zero or empty; nothing here allocates,
 * fills or frees what they point to.
 */
#include "base/globals.h"

char g_szBaseDir[1024];
char g_szWindowTitle[256];
int g_nDesktopWidth = 0;
int g_nDesktopHeight = 0;
HINSTANCE g_hInstance = nullptr;
HWND g_hWnd = nullptr;
HMENU g_hMenu = nullptr;
int g_bMenuShown = 0;
BYTE* g_pFileBuf = nullptr;
BYTE* g_pPackBuf = nullptr;
char* g_pOutputBuffer = nullptr;
CArc* g_pGrpArc = nullptr;
CArc* g_pScrArc = nullptr;
CArc* g_pBgmArc = nullptr;
CArc* g_pSeArc = nullptr;
CArc* g_pVoiceArc = nullptr;
