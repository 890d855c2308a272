/*
 * Runs the endings list as a screen over the current picture. Execute saves the display into the
 * base surface, makes its own buffers and calls Run. Load composes the list in m_Work and fades it
 * in; decide and cancel both go to Close, which fades back to the saved picture and clears
 * m_bRunning. The variable, title and row tables share one index, so their order must match.
 */
#include "screens/end_mode.h"

#include <cstring>

#include "app/kiv_base.h"
#include "app/key_manager.h"
#include "gfx/anti_font.h"
#include "gfx/blit.h"
#include "gfx/images.h"
#include "sound/sound.h"

const char* const g_apszEndingVariables[kEndings] = {"end01", "end02", "end03", "end04", "end05"};

const char* const g_apszEndingTitles[kEndings + 1] = {
    "灯との約束", "夜明けの浜辺", "硝子の瓶の手紙", "ひとりきりの波音", "潮騒の町へ", "エンディング情報画面",
};

const ButtonInfo g_aEndingRows[kEndings + 1] = {
    {64, 98, 370, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  {64, 126, 370, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {64, 154, 370, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {64, 196, 370, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {64, 224, 370, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {40, 52, 320, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

namespace {

const char kUnknown[] = "　Unknown";

// A negative height marks a top-down bitmap: -600 gives 600 rows.
int Rows(const SurfaceDesc& d) { return d.nHeight < 0 ? -d.nHeight : d.nHeight; }

}  // namespace

int IsEndingReached(int row) {
  if (row < 0 || row >= kEndings) return 0;
  // Starts at 0, so a lookup that leaves it untouched reads as not reached.
  int value = 0;
  // A string variable gives its text (and no value); only an integer 1 counts.
  if (FindGlobalVariable(g_apszEndingVariables[row], &value)) return 0;
  return value == 1 ? 1 : 0;
}

int CEndMode::Execute(HWND hWnd, CWinHookList* hookList, const SurfaceDesc& display, const SurfaceDesc& base,
                      CKeyManager* keyManager) {
  if (m_bCloseRequested) return -1;
  Attach(hWnd, hookList, display, keyManager);
  InitImageHeader(&m_DisplayView, display.nWidth, 32, Rows(display), display.pBits);
  InitImageHeader(&m_BackView, base.nWidth, 32, Rows(base), base.pBits);
  // Must come before any drawing: the fades and the final restore take the old picture from
  // m_BackView.
  if (m_DisplayView.m_pPixels && m_BackView.m_pPixels) CopyImageRect(&m_DisplayView, &m_BackView, 0, 0, 800, 600, 0, 0);
  if (!CreateOwnBuffer(&m_Work, 800, 600, "Back DIB の作成に失敗しました。")) return -1;
  if (!CreateOwnBuffer(&m_Background, 800, 600, "Back Surface の作成に失敗しました。")) {
    m_Work.Destroy();
    return -1;
  }

  const int inPass = SaveInPass();
  m_Font.Create(display.hDC, 18, 0);
  Run();

  CancelChannel(SOUND_VOICE);
  m_Font.Restore();
  m_Work.Destroy();
  m_Background.Destroy();
  if (m_DisplayView.m_pPixels && m_BackView.m_pPixels) CopyImageRect(&m_BackView, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  PresentWhole();
  RestoreInPass(inPass);
  return m_nResult;
}

void CEndMode::Load() {
  m_bRunning = 1;
  m_nResult = 0;
  if (!LoadBmpToBuffer("endm_bk.bmp", &m_Background)) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }
  // When the fade gives 0, the list is never drawn.
  if (!FadeToBlack(&m_BackView)) return;
  DrawEndingList(&m_Work);
  FadeFromBlack(&m_Work);
}

void CEndMode::DrawEndingList(CBuffer* target) {
  if (!target || !target->m_pPixels) return;
  CopyImageRect(&m_Background, target, 0, 0, 800, 600, 0, 0);
  // Runs through kEndings inclusive: the last entry is the header, which shows its text without an
  // ending check.
  for (int row = 0; row <= kEndings; row++) {
    const ButtonInfo& r = g_aEndingRows[row];
    // A left and a bottom line: row 0 gets x 64 from y 98 to 121, then y 122 from x 64 to 433.
    FillRectColor(target, r.x, r.y, 1, r.h, 0);
    FillRectColor(target, r.x, r.y + r.h, r.w, 1, 0);
    const char* text = row == kEndings || IsEndingReached(row) ? g_apszEndingTitles[row] : kUnknown;
    g_AntiFont.DrawText(target->m_pPixels, 0, r.x + 4, r.y + 4, text, (int)strlen(text));
  }
}

void CEndMode::Close(int keyBit) {
  WaitKeyRelease(keyBit);
  // Takes the shown picture as the start of the fade-out.
  if (m_DisplayView.m_pPixels && m_Work.m_pPixels) CopyImageRect(&m_DisplayView, &m_Work, 0, 0, 800, 600, 0, 0);
  if (!FadeToBlack(&m_Work)) return;
  if (!FadeFromBlack(&m_BackView, 0)) return;
  m_bRunning = 0;
  WaitKeyRelease(keyBit);
}

void CEndMode::OnDecide() { Close(KEY_DECIDE); }
void CEndMode::OnCancel() { Close(KEY_CANCEL); }
