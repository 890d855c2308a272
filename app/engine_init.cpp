// The engine's set-up and shutdown.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/app_base.h"
#include "app/display.h"
#include "app/engine_init.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/buffer.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"
#include "scene/scene.h"
#include "scene/scene_records.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "script/script.h"
#include "sound/sound.h"

namespace {

// The main window was destroyed during the set-up: the session ended while
// one of its boxes waited (a request to end, the display gone).
bool WindowGone() { return g_app.m_nState == 4; }

}  // namespace

// m_bNtFamily is written only for the two known platform ids. A failed query, or another id,
// leaves it as it was before the call.
void CKivBase::CheckOsVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) m_bNtFamily = 0;
  else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) m_bNtFamily = 1;
}

// Returns 1 when the engine is ready and 0 when the program should not go on. 0 is not always an
// error: SetupPaths also returns it, with m_bRelaunch set to 1, when another registered program is
// to run instead. The order matters: the paths come before the voice archive and the save folder,
// and InitSystem before InitResources, which builds its archive paths from g_szBaseDir and acts on
// g_nDisplayMode.
int CKivBase::Init(CKeyManager* keyManager, CWindow* window, HINSTANCE hInstance) {
  m_hWnd = window->m_hWnd;
  m_pKeyManager = keyManager;
  CheckOsVersion();
  if (m_bNtFamily == 0)
    ShowWarning(
        "本製品はWindows Vista/7/8対応となっています。\n"
        "上記以外のＯＳに関しましてはサポート対象外になりますのであらかじめ御了承ください。");
  if (!SetupPaths()) return 0;

  if (m_bVoiceLocal == 1) {
    int n = snprintf(m_szVoiceArcPath, sizeof m_szVoiceArcPath, "%s\\CV.KVA", m_pathInstalled.GetDirectory());
    // A path too long for its buffer counts as no voice archive.
    if (n < 0 || n >= (int)sizeof m_szVoiceArcPath) m_szVoiceArcPath[0] = 0;
  } else {
    // The result is not tested. When no disc has the file, the buffer keeps the last CD-ROM
    // candidate tried, such as "D:\CV.KVA", or its earlier content when there is no CD-ROM drive.
    FindCdFile(m_szVoiceArcPath, this, "%s\\CV.KVA");
  }
  // A null subfolder means "save" itself. A failure has already been shown to the player and does
  // not stop the set-up.
  EnsureSaveFolder(nullptr);
  m_SaveMode.CreateCommentEdits(m_hWnd);
  if (!InitSystem(m_hWnd, hInstance)) return 0;
  InitResources(m_hWnd, m_szVoiceArcPath, m_bVoiceLocal);
  if (!WindowGone()) m_MovieMode.PrepareDirectShow(m_hWnd);

  // The nothrow form returns null instead of throwing, so both a failed allocation and a nonzero
  // result of Create end in the same warning and cleanup.
  m_pBackBuffer = new (std::nothrow) CBuffer();
  if (!m_pBackBuffer || m_pBackBuffer->Create(0, 800, 600) != 0) {
    ShowWarning("各モードのセカンダリサーフェース生成に失敗しました");
    Cleanup();
    return 0;
  }
  if (m_pKeyManager) m_pKeyManager->m_bCursorGlide = g_bCursorGlide;
  // Any value other than 1 is taken as 0.
  m_bContentFlag = g_bContentFlag == 1 ? 1 : 0;
  SyncPatchMenu();
  m_Weather.Init(&g_bEffectCut);
  m_Overlay.SetEffectCut(&g_bEffectCut);
  m_bQuit = 0;
  return 1;
}

int InitSystem(HWND hWnd, HINSTANCE hInstance) {
  // A path that does not fit is cut and the returned length equals the buffer size, so n >= sizeof
  // catches it. The folder is then empty rather than half a path.
  DWORD n = GetModuleFileNameA(nullptr, g_szBaseDir, sizeof g_szBaseDir);
  if (n == 0 || n >= sizeof g_szBaseDir) g_szBaseDir[0] = 0;
  char* cut = strrchr(g_szBaseDir, '\\');
  char* slash = strrchr(g_szBaseDir, '/');
  // The later of the two separators ends the folder: "C:\Games/kiv.exe" becomes "C:\Games". With
  // neither present, cut is null and the text stays whole.
  if (!cut || (slash && slash > cut)) cut = slash;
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
  LoadSystemData();
  LoadGlobalVars();
  LoadReadFlags();
  // On a desktop 800 pixels wide, window mode becomes full screen at 800x600. This comes before
  // the menu test below, so the bar is not attached in that case.
  if (g_nDisplayMode == 0 && g_nDesktopWidth == 800) g_nDisplayMode = 2;
  g_hInstance = hInstance;
  // The menu is loaded in every mode but attached only in mode 0. The handle is kept until
  // ShutdownEngine destroys it.
  g_hMenu = LoadMenuA(hInstance, MAKEINTRESOURCEA(101));
  if (g_nDisplayMode == 0) {
    SetMenu(hWnd, g_hMenu);
    DrawMenuBar(hWnd);
    g_bMenuShown = 1;
  }
  BuildFontList();
  // The player is told why the story's text cannot be read; the set-up goes on.
  // The last line says it in ASCII, which shows without any font.
  if (!FaceDrawsJapanese(g_szFontFace)) {
    char text[512];
    snprintf(text, sizeof text,
             "文章のフォント「%s」に使える日本語フォントが見つかりません。\n"
             "文字が表示されないか、四角で表示されます。\n"
             "日本語フォントをインストールしてください。\n"
             "（Debian の場合: sudo apt-get install fonts-ipafont-gothic）\n"
             "No Japanese font was found for the text, so it will be invisible or shown as boxes: "
             "install one, e.g. on Debian: sudo apt-get install fonts-ipafont-gothic",
             g_szFontFace);
    ShowWarning(text);
  }
  ScanSaveSlots();
  g_bRunFrameProc = 0;
  return 1;
}

void InitResources(HWND hWnd, const char* voiceArcPath, int voiceLocal) {
  CKivBase* engine = g_app.m_pEngine;
  // The channel locks are constructed with the program; the interpreter's
  // lists of the main frame start empty.
  ListClear(&g_ScriptFrame.variables);
  ListClear(&g_ScriptFrame.constants);
  ListClear(&g_ScriptFrame.controlStack);

  // The 16 extra bytes hold the separator, the longest archive name and the NUL: "\GRP.KVA" needs
  // 9, so a full-length folder still fits.
  char path[sizeof g_szBaseDir + 16];
  snprintf(path, sizeof path, "%s\\GRP.KVA", g_szBaseDir);
  engine->m_GrpArc.Open(path, 0);
  // The global points at a member of the engine object, which stays the owner; the same holds for
  // the other archive globals.
  g_pGrpArc = &engine->m_GrpArc;
  snprintf(path, sizeof path, "%s\\SCR.KVA", g_szBaseDir);
  engine->m_ScrArc.Open(path, 0);
  g_pScrArc = &engine->m_ScrArc;
  // The voice archive's index stays; the sound code opens the file per voice.
  engine->m_CvArc.Open(voiceArcPath, voiceLocal ? 0 : 1);
  engine->m_CvArc.Close();
  g_pVoiceArc = nullptr;
  snprintf(path, sizeof path, "%s\\BGM.KVA", g_szBaseDir);
  engine->m_BgmArc.Open(path, 0);
  g_pBgmArc = &engine->m_BgmArc;
  snprintf(path, sizeof path, "%s\\SE.KVA", g_szBaseDir);
  engine->m_SeArc.Open(path, 0);
  g_pSeArc = &engine->m_SeArc;

  // With the window already gone (the session ended during a box of the
  // set-up) the program only ends: no sound starts, and the waits that let
  // each channel's thread settle are not made.
  g_bSoundEnabled = WindowGone() ? 0 : SoundInit(hWnd);
  g_nScriptMode = 0;

  // This device context is kept for the whole run, with the modes set on it here, and is released
  // in ShutdownEngine.
  g_hdcWindow = GetDC(hWnd);
  SetGraphicsMode(g_hdcWindow, GM_COMPATIBLE);
  SetStretchBltMode(g_hdcWindow, COLORONCOLOR);
  g_nScreenBpp = 32;
  VsCreateScreens();

  // The last argument 0 means that a minimised window is not shown by this call.
  if (g_nDisplayMode == 1 || g_nDisplayMode == 2) EnterFullScreen(g_nDisplayMode, hWnd, 0);
  VsClear(g_pVsScreen, 0);
  ShowWindow(hWnd, SW_HIDE);

  // Zero-filled: untouched pages of the large blocks cost nothing.
  g_pFileBuf = (BYTE*)calloc(kFileBufSize, 1);
  g_pPackBuf = (BYTE*)calloc(kPackBufSize, 1);
  g_pOutputBuffer = (char*)calloc(kOutputBufferSize, 1);
  g_ScriptFrame.outCursor = g_pOutputBuffer;
  g_ScriptFrame.typeCursor = g_pOutputBuffer;
  AllocateSceneRecords();
  g_pszPageText = (char*)calloc(65536, 1);
  g_nCurWindow = -1;

  ListAppend("reg", &g_ScriptFrame.variables, '$', "", nullptr);
  int32_t zero = 0;
  ListAppend("dbg", &g_ScriptFrame.variables, '%', &zero, nullptr);
  ListAppend("bgm", &g_ScriptFrame.variables, '$', "", nullptr);
  AppendPredefinedConstants();
  ListAppend("top", &g_ScriptFrame.controlStack, '%', &zero, nullptr);

  // A table of 256 rows of 256 bytes, 65536 entries in all. The rows must exist before
  // BuildAlphaTable runs.
  g_ppAlphaMul = (BYTE**)EngineAlloc(256 * sizeof(BYTE*));
  if (g_ppAlphaMul) {
    for (int i = 0; i < 256; i++) g_ppAlphaMul[i] = (BYTE*)EngineAlloc(256);
    BuildAlphaTable();
  }
  engine->m_bSaveAllowed = 0;
  engine->m_bLoadAllowed = 0;
  LoadScript("START", "START");
  SetScriptPosition("START", "START", "");
  MarkTextRead();
  g_pfnFrameProc = ResetSceneCallback;
}

void ShutdownEngine() {
  StopAvi();
  SoundRelease();
  // The saves are made before the lists and records below are freed.
  SaveReadFlags();
  SaveSystemData();
  // The rows are freed before the array that holds their pointers; a table that was never
  // allocated is skipped.
  if (g_ppAlphaMul) {
    for (int i = 0; i < 256; i++) EngineFree(g_ppAlphaMul[i]);
    EngineFree(g_ppAlphaMul);
    g_ppAlphaMul = nullptr;
  }
  FreeWindowRecords();
  FreeSceneRecords();
  free(g_pszPageText);
  g_pszPageText = nullptr;
  ListClear(&g_ScriptFrame.constants);
  ListClear(&g_ScriptFrame.variables);
  ListClear(&g_ScriptFrame.controlStack);
  ListClear(&g_ScriptFrame.labels);
  ListClear(&g_ScriptFrame.localLabels);
  ListClear(&g_pLogList);
  ListClear(&g_pLineList);
  ListClear(&g_pMacroList);
  g_ScriptFrame.curLine = nullptr;
  free(g_pPackBuf);
  free(g_pFileBuf);
  free(g_pOutputBuffer);
  g_pPackBuf = g_pFileBuf = nullptr;
  g_pOutputBuffer = nullptr;
  // Both cursors point into the output buffer just freed, so they are cleared with it.
  g_ScriptFrame.outCursor = g_ScriptFrame.typeCursor = nullptr;
  FreeFontList();
  if (g_hMenu) DestroyMenu(g_hMenu);
  g_hMenu = nullptr;
  ReleaseMessageFont();
  g_pVsCurrent = nullptr;
  // Looping over the addresses of the globals lets each one be set to null after its screen is
  // destroyed.
  for (VirtualScreen** s : {&g_pVsScreen, &g_pVsPrev, &g_pVsScene, &g_pVsNext}) {
    VsDestroy(*s);
    *s = nullptr;
  }
  g_pPixScreen = g_pPixPrev = g_pPixScene = g_pPixNext = nullptr;
  if (g_hdcWindow) ReleaseDC(g_hWnd, g_hdcWindow);
  g_hdcWindow = nullptr;
  SetDisplayMode(0, 0, 0);
  // Posts WM_QUIT with exit code 0; the message loop sees it after this function has returned.
  PostQuitMessage(0);
}
