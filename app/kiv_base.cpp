// The engine object: construction, the fade tables, the alpha table and the
// runners that start the menu screens.
#include "app/kiv_base.h"

#include <cstdio>
#include <cstring>

#include "app/app_base.h"
#include "app/key_manager.h"
#include "base/globals.h"
#include "gfx/buffer.h"
#include "gfx/virtual_screen.h"
#include "scene/scene_entries.h"
#include "script/script.h"

// Hands the engine's surfaces and lookup tables to the menu screens and keeps the menu and the
// running flag in step while a screen is up. The constructor fills the member tables; each
// full-screen runner then goes through RunScreen, which lends the multiply table to the screen,
// runs it and undoes the set-up. The confirm dialog can open over another screen, so it uses the
// SetMenuBusy pair, which puts the earlier state back. Descriptors are built anew for each run
// from the current surfaces and own nothing.
BYTE** g_ppAlphaMul = nullptr;
// May stay null: ProcessFrame tests it before each call.
FrameProc g_pfnFrameProc = nullptr;
// Starting at 0, the first frame pass only sets it to 1, so the frame procedure first runs on the
// second pass.
int g_bRunFrameProc = 0;

CKivBase::CKivBase()
    : m_hWnd(nullptr),
      m_pKeyManager(nullptr),
      m_bScreenRunning(0),
      m_bSavedScreenRunning(0),
      m_bLogOpen(0),
      m_bSpriteChanged(0),
      m_bSystemSpritesPending(0),
      m_pBackBuffer(nullptr),
      m_pNameWindow(nullptr),
      m_pMsgCell(nullptr),
      m_pNameCell(nullptr),
      m_strExeName(nullptr),
      m_bSaveAllowed(0),
      m_bLoadAllowed(0),
      m_bQuit(0),
      m_bToTitle(0),
      m_ptCursor{0, 0},
      m_bInPass(0),
      m_bRepeatFrameProc(0),
      m_bVoiceLocal(0),
      m_szVoiceArcPath{},
      m_szSetupIniPath{},
      m_bRelaunch(0),
      m_dwLastUpdate(0),
      m_nRasterPhase(0),
      m_nRasterMode(0),
      m_bReadColor(1),
      m_nRbtnValue(-1),
      m_nSpriteChangeState(0),
      m_bNtFamily(1),
      m_bConfirmOpen(0),
      m_bContentFlag(0),
      m_dwLastPump(0) {
  // The order matters: BuildBlendTable reads the products that BuildMulTable writes.
  BuildMulTable();
  BuildBlendTable();
}

CKivBase::~CKivBase() {
  delete[] m_strExeName;
  m_strExeName = nullptr;
  // Cleanup also releases these two after the main loop; the back buffer is freed there and not
  // here.
  m_Overlay.Release();
  m_Weather.Release();
  m_GrpArc.Close();
  m_ScrArc.Close();
  m_CvArc.Close();
  m_BgmArc.Close();
  m_SeArc.Close();
}

void CKivBase::BuildMulTable() {
  // Scaling by a + 1 over 256 makes a = 255 return v unchanged and a = 0 return 0. For example, a
  // = 127 and v = 200 give 200 * 128 / 256 = 100.
  for (int a = 0; a < 256; a++)
    for (int v = 0; v < 256; v++) m_MulTable[a][v] = (BYTE)(v * (a + 1) / 256);
}

void CKivBase::BuildBlendTable() {
  for (int a = 0; a < 256; a++)
    for (int s = 0; s < 256; s++) {
      // Row a weights the source and row 255 - a the destination, each product truncated on its
      // own. With a = 127, s = 200 and d = 100 that is 100 + 50 = 150, stored at [a][s][d]. The
      // table takes 16 MB inside the engine object.
      int fromSource = m_MulTable[a][s];
      const BYTE* dst = m_MulTable[255 - a];
      BYTE* row = m_BlendTable[a][s];
      for (int d = 0; d < 256; d++) {
        int v = fromSource + dst[d];
        row[d] = (BYTE)(v > 255 ? 255 : v);
      }
    }
}

void BuildAlphaTable() {
  // The 256 row pointers must be set before this call; with no table nothing is done. Dividing by
  // 255 differs from m_MulTable: 1 and 128 give 0 here, while m_MulTable[1][128] is 1.
  if (!g_ppAlphaMul) return;
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) g_ppAlphaMul[i][j] = (BYTE)(i * j / 255);
}

// ---- runners --------------------------------------------------------------------------
namespace {

// The common part of running a screen: the menu greyed, the tables handed
// over, the screen taken out of the hook list afterwards and a close request
// made meanwhile passed on.
template <class Execute>
int RunScreen(CKivBase* engine, IProgMode* screen, Execute execute) {
  engine->m_bScreenRunning = 1;
  EnableMenuItem(g_hMenu, 112, MF_GRAYED);
  DrawMenuBar(engine->m_hWnd);
  // A flat pointer into the engine's table: the row for alpha a starts at a * 256.
  screen->m_pTables = &engine->m_MulTable[0][0];
  int result = execute();
  if (screen->m_pHookList) screen->m_pHookList->Remove(screen);
  // Posted, not sent, so WM_CLOSE is handled from the message queue and the lines below still
  // restore the menu first.
  if (screen->m_bCloseRequested) PostMessageA(screen->m_hWnd, WM_CLOSE, 0, 0);
  // Set to 0 whatever it was before; only SetMenuBusy keeps an earlier value.
  engine->m_bScreenRunning = 0;
  EnableMenuItem(g_hMenu, 112, MF_ENABLED);
  DrawMenuBar(engine->m_hWnd);
  return result;
}

}  // namespace

int CKivBase::RunConfirmDialog(int type) {
  // A second request while the question is open gets 2 without asking. It also protects
  // SetMenuBusy, whose single saved value a nested call would overwrite.
  if (m_bConfirmOpen) return 2;
  m_bConfirmOpen = 1;
  SetMenuBusy(0);
  SurfaceDesc display = DisplayDesc();
  m_MsgMode.m_pTables = &m_MulTable[0][0];
  CWinHookList* hooks = g_app.m_pWindow ? &g_app.m_pWindow->m_HookList : nullptr;
  // A comment box of the save panel would lie over the question and take
  // its keys.
  m_SaveMode.PutCommentAside();
  int result = m_MsgMode.Execute(type, hooks, m_hWnd, display, m_pKeyManager, &m_MovieMode);
  if (m_MsgMode.m_pHookList) m_MsgMode.m_pHookList->Remove(&m_MsgMode);
  // After a yes the panel is left (the program ends or returns to the title).
  m_SaveMode.BringCommentBack(result != 1);
  if (m_MsgMode.m_bCloseRequested) PostMessageA(m_MsgMode.m_hWnd, WM_CLOSE, 0, 0);
  SetMenuBusy(1);
  m_bConfirmOpen = 0;
  return result;
}

// Saving is refused while it is not allowed, and inside a macro, whose place
// a saved game cannot hold (a load would go on after the macro).
int CKivBase::RunSaveMode() {
  if (!m_bSaveAllowed || RunningMacro()) return 0;
  CWinHookList* hooks = g_app.m_pWindow ? &g_app.m_pWindow->m_HookList : nullptr;
  RunScreen(this, &m_SaveMode, [&] {
    return m_SaveMode.Execute(m_hWnd, BaseDesc(), DisplayDesc(), nullptr, m_pKeyManager, hooks, 0);
  });
  // Tells that the screen was run, not what the player did in it.
  return 1;
}

int CKivBase::RunLoadMode() {
  if (!m_bLoadAllowed) return 0;
  CWinHookList* hooks = g_app.m_pWindow ? &g_app.m_pWindow->m_HookList : nullptr;
  SurfaceDesc previous = PreviousDesc();
  int result = RunScreen(this, &m_SaveMode, [&] {
    // Without a previous screen, null is passed instead of an empty descriptor. The address of the
    // local is good for the whole run, since RunScreen calls the lambda before it returns.
    return m_SaveMode.Execute(m_hWnd, BaseDesc(), DisplayDesc(), previous.pBits ? &previous : nullptr,
                              m_pKeyManager, hooks, 1);
  });
  return result != 0 ? 1 : 0;
}

void CKivBase::QuickSave() {
  if (m_bSaveAllowed == 1 && !RunningMacro()) m_SaveMode.QuickSave(m_hWnd, DisplayDesc());
}

int CKivBase::LoadQuickSlot() {
  if (!m_bLoadAllowed) return 0;
  const int result = LoadGame(100, 1);
  // Only a result of 1 is noted in the save screen; any other is returned with m_nResult
  // untouched.
  if (result == 1) m_SaveMode.m_nResult = 101;
  return result;
}

void CKivBase::RunCGMode() {
  CWinHookList* hooks = g_app.m_pWindow ? &g_app.m_pWindow->m_HookList : nullptr;
  RunScreen(this, &m_CGMode, [&] {
    // Set before each run, so a value left from an earlier one does not carry over.
    m_CGMode.m_dwStepTime = 33;
    return m_CGMode.Execute(hooks, m_hWnd, DisplayDesc(), BaseDesc(), PreviousDesc(), m_pKeyManager);
  });
}
void CKivBase::RunBGMMode() {
  CWinHookList* hooks = g_app.m_pWindow ? &g_app.m_pWindow->m_HookList : nullptr;
  RunScreen(this, &m_BGMMode, [&] {
    return m_BGMMode.Execute(m_hWnd, hooks, DisplayDesc(), BaseDesc(), PreviousDesc(), m_pKeyManager);
  });
}
void CKivBase::RunHMode() {
  CWinHookList* hooks = g_app.m_pWindow ? &g_app.m_pWindow->m_HookList : nullptr;
  RunScreen(this, &m_HMode, [&] {
    return m_HMode.Execute(hooks, m_hWnd, DisplayDesc(), BaseDesc(), PreviousDesc(), m_pKeyManager);
  });
}
void CKivBase::RunEndMode() {
  CWinHookList* hooks = g_app.m_pWindow ? &g_app.m_pWindow->m_HookList : nullptr;
  RunScreen(this, &m_EndMode, [&] { return m_EndMode.Execute(m_hWnd, hooks, DisplayDesc(), BaseDesc(), m_pKeyManager); });
}

int CKivBase::RunConfigMode() {
  int result = RunScreen(this, &m_ConfigMode, [&] {
    CWinHookList* hooks = g_app.m_pWindow ? &g_app.m_pWindow->m_HookList : nullptr;
    return m_ConfigMode.Execute(m_hWnd, hooks, DisplayDesc(), BaseDesc(), PreviousDesc(), m_pKeyManager);
  });
  return result != 0 ? 1 : 0;
}

void CKivBase::RunMovieMode(const char* movieName, int optionA, int optionB) {
  // Both descriptors are taken before RunScreen greys the menu, unlike in the other runners, which
  // build them inside the lambda.
  SurfaceDesc display = DisplayDesc();
  SurfaceDesc base = BaseDesc();
  CWinHookList* hooks = g_app.m_pWindow ? &g_app.m_pWindow->m_HookList : nullptr;
  RunScreen(this, &m_MovieMode, [&] {
    return m_MovieMode.Execute(m_hWnd, hooks, base, display, m_pKeyManager, movieName, optionA, optionB);
  });
}

void CKivBase::SetMenuBusy(int restore) {
  if (!restore) {
    // One level of saving only: each call with 0 needs its call with 1 before the next. If a
    // screen was running, the flag is 1 before, during and after, and item 112 stays grey.
    m_bSavedScreenRunning = m_bScreenRunning;
    m_bScreenRunning = 1;
    EnableMenuItem(g_hMenu, 112, MF_GRAYED);
    DrawMenuBar(m_hWnd);
    EnableMenuItem(g_hMenu, 113, MF_GRAYED);
    DrawMenuBar(m_hWnd);
    return;
  }
  m_bScreenRunning = m_bSavedScreenRunning == 1 ? 1 : 0;
  EnableMenuItem(g_hMenu, 112, m_bSavedScreenRunning == 1 ? MF_GRAYED : MF_ENABLED);
  DrawMenuBar(m_hWnd);
  // An open log keeps item 112 grey even when no screen was running.
  if (m_bLogOpen == 1) {
    EnableMenuItem(g_hMenu, 112, MF_GRAYED);
    DrawMenuBar(m_hWnd);
  }
  EnableMenuItem(g_hMenu, 113, MF_ENABLED);
  DrawMenuBar(m_hWnd);
}

void CKivBase::SyncPatchMenu() {
  char text[64];
  snprintf(text, sizeof text, "(%%Mode01, %d)", m_bContentFlag);
  // The text starts past the opening parenthesis: with the flag at 1 the callee gets "%Mode01,
  // 1)".
  RunGlobalDeclaration(text + 1);
  CheckMenuItem(g_hMenu, 33003, m_bContentFlag ? MF_CHECKED : MF_UNCHECKED);
}

// ---- descriptors ---------------------------------------------------------------------
namespace {

SurfaceDesc ScreenDesc(const VirtualScreen* screen) {
  // A missing screen gives null pointers and zero sizes; RunLoadMode relies on this when it tests
  // pBits.
  if (!screen) return SurfaceDesc{nullptr, nullptr, 0, 0, 0};
  return SurfaceDesc{screen->dc, screen->pixels, screen->header.biWidth, screen->header.biHeight,
                     screen->header.biBitCount};
}

}  // namespace

SurfaceDesc CKivBase::DisplayDesc() { return ScreenDesc(g_pVsScreen); }
SurfaceDesc CKivBase::PreviousDesc() { return ScreenDesc(g_pVsPrev); }

SurfaceDesc CKivBase::BaseDesc() {
  // Empty until the back buffer exists, and again once Cleanup has deleted it.
  if (!m_pBackBuffer) return SurfaceDesc{nullptr, nullptr, 0, 0, 0};
  return SurfaceDesc{m_pBackBuffer->m_hDC, m_pBackBuffer->m_pPixels, m_pBackBuffer->m_Header.biWidth,
                     m_pBackBuffer->m_Header.biHeight, m_pBackBuffer->m_nBitsPerPixel};
}
