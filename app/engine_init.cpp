// The engine's set-up and shutdown.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_base.h"
#include "app/display.h"
#include "app/globals.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "scene/scene.h"
#include "sound/sound.h"

char g_szBaseDir[1024];
char g_szWindowTitle[256];
int g_nDesktopWidth = 0;
int g_nDesktopHeight = 0;
HINSTANCE g_hInstance = nullptr;
BYTE* g_pFileBuf = nullptr;
BYTE* g_pPackBuf = nullptr;
char* g_pOutputBuffer = nullptr;

int CKivBase::Init(CKeyManager* keyManager, CWindow* window, HINSTANCE hInstance) {
  m_hWnd = window->m_hWnd;
  m_pKeyManager = keyManager;
  if (!SetupPaths()) return 0;
  EnsureSaveFolder(nullptr);
  if (!InitSystem(m_hWnd, hInstance)) return 0;
  InitResources(m_hWnd, m_szVoiceArcPath, m_bVoiceLocal);
  m_bQuit = 0;
  return 1;
}

int InitSystem(HWND hWnd, HINSTANCE hInstance) {
  GetModuleFileNameA(nullptr, g_szBaseDir, sizeof g_szBaseDir);
  char* cut = nullptr;
  for (char* p = g_szBaseDir; *p; p++)
    if (*p == '\\' || *p == '/') cut = p;
  if (cut) *cut = 0;
  g_nDesktopWidth = GetSystemMetrics(SM_CXSCREEN);
  g_nDesktopHeight = GetSystemMetrics(SM_CYSCREEN);
  snprintf(g_szWindowTitle, sizeof g_szWindowTitle, "%s", "TidewalkLumora");
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  if (bits == 8) {
    MessageBoxA(nullptr, "65536色以上のカラーモードでお楽しみ下さい。", "中止", MB_OK);
    return 0;
  }
  g_hInstance = hInstance;
  g_hMenu = LoadMenuA(hInstance, MAKEINTRESOURCEA(101));
  if (g_nDisplayMode == 0) {
    SetMenu(hWnd, g_hMenu);
    DrawMenuBar(hWnd);
    g_bMenuShown = 1;
  }
  g_bRunFrameProc = 0;
  return 1;
}

void InitResources(HWND hWnd, const char*, int) {
  // Zero-filled: untouched pages of the large blocks cost nothing.
  g_pFileBuf = (BYTE*)calloc(kFileBufSize, 1);
  g_pPackBuf = (BYTE*)calloc(kPackBufSize, 1);
  g_pOutputBuffer = (char*)calloc(kOutputBufferSize, 1);
  g_pszPageText = new char[65536]();
  g_ppAlphaMul = new BYTE*[256];
  for (int i = 0; i < 256; i++) g_ppAlphaMul[i] = new BYTE[256]();
  BuildAlphaTable();
  g_app.m_pEngine->m_bSaveAllowed = 0;
  g_app.m_pEngine->m_bLoadAllowed = 0;
  ShowWindow(hWnd, SW_HIDE);
  g_pfnFrameProc = ResetSceneCallback;
}

void ShutdownEngine() {
  StopAvi();
  SaveReadFlags();
  if (g_ppAlphaMul) {
    for (int i = 0; i < 256; i++) delete[] g_ppAlphaMul[i];
    delete[] g_ppAlphaMul;
    g_ppAlphaMul = nullptr;
  }
  delete[] g_pszPageText;
  g_pszPageText = nullptr;
  free(g_pPackBuf);
  free(g_pFileBuf);
  free(g_pOutputBuffer);
  g_pPackBuf = g_pFileBuf = nullptr;
  g_pOutputBuffer = nullptr;
  if (g_hMenu) DestroyMenu(g_hMenu);
  g_hMenu = nullptr;
  PostQuitMessage(0);
}
