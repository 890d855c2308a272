// The engine's set-up and shutdown: the work blocks, the archives, the
// fonts, the sound and the scene records, in order.
#pragma once

#include "platform/win.h"

int InitSystem(HWND hWnd, HINSTANCE hInstance);
void InitResources(HWND hWnd, const char* voiceArcPath, int voiceLocal);
void ShutdownEngine();
