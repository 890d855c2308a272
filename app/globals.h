// Engine-wide values set up at start: the program's folder, the window
// title, the desktop size, the module instance.
#pragma once

#include "platform/win.h"

extern char g_szBaseDir[1024];  // the running program's folder, no trailing separator
extern char g_szWindowTitle[256];
extern int g_nDesktopWidth;
extern int g_nDesktopHeight;
extern HINSTANCE g_hInstance;

int InitSystem(HWND hWnd, HINSTANCE hInstance);
void InitResources(HWND hWnd, const char* voiceArcPath, int voiceLocal);
void ShutdownEngine();
