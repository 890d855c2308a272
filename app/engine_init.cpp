// The engine's set-up and shutdown.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/app_base.h"
#include "app/display.h"
#include "app/globals.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "gfx/buffer.h"
#include "gfx/virtual_screen.h"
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
  m_pBackBuffer = new (std::nothrow) CBuffer();
  if (!m_pBackBuffer || m_pBackBuffer->Create(0, 800, 600) != 0) {
    ShowWarning("各モードのセカンダリサーフェース生成に失敗しました");
    Cleanup();
    return 0;
  }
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
  g_hdcWindow = GetDC(hWnd);
  SetGraphicsMode(g_hdcWindow, GM_COMPATIBLE);
  SetStretchBltMode(g_hdcWindow, COLORONCOLOR);
  g_nScreenBpp = 32;
  g_pVsNext = VsCreate();
  g_pPixNext = g_pVsNext ? g_pVsNext->pixels : nullptr;
  g_pVsScene = VsCreate();
  g_pPixScene = g_pVsScene ? g_pVsScene->pixels : nullptr;
  g_pVsPrev = VsCreate();
  g_pPixPrev = g_pVsPrev ? g_pVsPrev->pixels : nullptr;
  g_pVsScreen = VsCreate();
  g_pPixScreen = g_pVsScreen ? g_pVsScreen->pixels : nullptr;
  VsBindBuffers(g_pVsScreen, g_pVsScene);
  g_pVsCurrent = g_pVsScreen;
  if (g_nDisplayMode == 1 || g_nDisplayMode == 2) EnterFullScreen(g_nDisplayMode, hWnd, 0);
  VsClear(g_pVsScreen, 0);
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
  g_pVsCurrent = nullptr;
  for (VirtualScreen** s : {&g_pVsScreen, &g_pVsPrev, &g_pVsScene, &g_pVsNext}) {
    VsDestroy(*s);
    *s = nullptr;
  }
  g_pPixScreen = g_pPixPrev = g_pPixScene = g_pPixNext = nullptr;
  if (g_hdcWindow) ReleaseDC(g_hWnd, g_hdcWindow);
  g_hdcWindow = nullptr;
  SetDisplayMode(0, 0, 0);
  PostQuitMessage(0);
}
