// The endings list: a header and the game's five endings, each row showing
// the ending's title once the player has reached it and "　Unknown" before.
// It has no buttons; decide or cancel closes it.
#pragma once

#include "gfx/buffer.h"
#include "screens/prog_mode.h"

constexpr int kEndings = 5;
// The persistent global variables of the endings, one a row: an ending is
// reached when its variable is an integer holding 1 (names match ignoring
// ASCII letter case).
extern const char* const g_apszEndingVariables[kEndings];
// The five titles, then the header text.
extern const char* const g_apszEndingTitles[kEndings + 1];
// The rows and the header (only x, y, w and h are used).
extern const ButtonInfo g_aEndingRows[kEndings + 1];

// 1 when the ending of row `row` has been reached.
int IsEndingReached(int row);

class CEndMode : public IProgMode {
 public:
  CEndMode() { m_bWaitsForInput = 1; }
  // 0 after the player closed the list, -1 when its background is missing,
  // a buffer cannot be made or the window closed.
  int Execute(HWND hWnd, CWinHookList* hookList, const SurfaceDesc& display, const SurfaceDesc& base,
              CKeyManager* keyManager);

  void Load() override;
  void OnDecide() override;
  void OnCancel() override;

  // The background with the rows, their lines and texts, into `target` (an
  // 800x600 picture).
  void DrawEndingList(CBuffer* target);

  CBuffer m_DisplayView;
  CBuffer m_BackView;     // the picture from before the screen
  CBuffer m_Work;         // the composed list, and the snapshot of the fade-out
  CBuffer m_Background;   // "endm_bk.bmp"
  CScreenFont m_Font;

 private:
  // Decide or cancel: the list fades out, the picture from before fades in.
  void Close(int keyBit);
};
