// The yes/no question of the game: a 344x160 panel with a yes and a no
// button over the darkened game screen (or over the frozen frame of a
// playing movie). Each question is a picture of its own.
#pragma once

#include "gfx/buffer.h"
#include "screens/prog_mode.h"

class CMovieMode;

// The questions.
enum MsgModeType {
  MSG_QUICK_LOAD = 0,  // "qload_yn.abm"
  MSG_QUIT = 1,        // "end_yn.abm"
  MSG_TO_TITLE = 2,    // "title_yn.abm"
  MSG_INITIALIZE = 3,  // "init_yn.abm"
};
extern const char* const g_apszMsgModePictures[4];

// The dialog's buttons: 0 the panel, 1 yes, 2 no; their looks lie in the
// question's picture (the panel in its top 160 rows, below it the normal,
// hover and pressed looks of each button, 32 rows each).
constexpr int kMsgModeButtons = 3;
extern const ButtonInfo g_aMsgModeButtons[kMsgModeButtons];
extern const ButtonNeighbours g_aMsgModeNeighbours[kMsgModeButtons];

// A script wait on the first sound-effect channel is released when that
// channel plays in hold mode (play once and hold the script); then the
// channel is stopped.
void StopWaitSe();

class CMsgMode : public IProgMode {
 public:
  CMsgMode() { m_bWaitsForInput = 1; }
  // 1 yes, 2 no, -1 when the question cannot be shown (its picture missing,
  // a buffer not made) or the window closed. The type is taken as 0..3. The
  // caller has pointed the tables at the engine's multiply and blend tables.
  int Execute(int type, CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display, CKeyManager* keyManager,
              CMovieMode* movie);

  void Load() override;
  void Frame() override;
  void OnDecide() override;
  void OnCancel() override;
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;

  // The target of the opening dissolve: the background, then the panel and
  // both buttons in their normal looks, into the composition.
  void DrawDialog();
  // One row from the background onto the display; a button with the panel's
  // part under it and its look: normal, hover (the hovered row) or pressed.
  void DrawButton(int row, int pressed);

  CBuffer m_DisplayView;
  CBuffer m_Saved;        // the picture to return to
  CBuffer m_Spare;        // the display as it was at entry
  CBuffer m_Composition;  // the darkened picture, then with the dialog on it
  CBuffer m_Background;   // the picture under the dialog
  CBuffer m_Dialog;       // the question's picture, 344x256
  CMovieMode* m_pMovie = nullptr;
  int m_nType = 0;
  int m_nHovered = kNoButton;
  int m_nLastDrawn = kNoButton;
  int m_bMoviePaused = 0;  // Load paused the movie: it is resumed afterwards
  CScreenFont m_Font;

 private:
  void DestroyBuffers();
};
