// The save and load screen: ten pages of ten slots (and, on the load screen,
// the quick-save slot), each with its date, comment and, under the pointer,
// its thumbnail; choosing a slot asks with the screen's own yes/no panel, on
// the save screen with a box for the comment. Also the quick save, which
// writes the quick-save slot from the running game without a screen.
#pragma once

#include <string>

#include "app/child_wnd.h"
#include "gfx/buffer.h"
#include "scene/scene_entries.h"
#include "screens/prog_mode.h"

constexpr int kSaveModeButtons = 27;
// Rows 0-9 the slots of the page, 10-19 the page buttons, 20 back, 21 the
// new-save mark (an offset inside a slot), 22 the preview area, 23 the
// quick-save slot, 24-26 the yes/no panel with its yes and no buttons.
extern const ButtonInfo g_aSaveModeButtons[kSaveModeButtons];

constexpr int kQuickSaveRow = 23;

// The file names of a slot ("file%02d.dat": 01-99 for slots 0-98, 00 for
// slot 99, 101 for the quick-save slot) and of its thumbnail ("...c.dat"),
// in the save folder of the program's folder; size bytes with the NUL.
void SaveSlotFilePath(int slot, int thumbnail, char* out, size_t size);

// The 400x300 thumbnail of a w x h picture: the 2x2 or 4x4 average when the
// picture is exactly twice or four times as large, else stretched (nearest
// neighbour). The fourth bytes are 0.
void MakeThumbnail(CBuffer* capture, CBuffer* source, int w, int h);

// At most maxBytes bytes of CP932 text, never cutting a two-byte character.
size_t Cp932Cut(const char* text, size_t length, size_t maxBytes);

class CSaveMode : public IProgMode {
 public:
  struct SlotText {
    char caption[256];
    char memo[256];
    char comment[256];
    int32_t exists;
  };

  CSaveMode();
  ~CSaveMode() override;

  // mode 0 save, 1 load. The slot saved last or loaded + 1, 101 for the
  // quick-save slot loaded, 0 when the player left, -1 when the screen
  // cannot be shown or was closed.
  int Execute(HWND hWnd, const SurfaceDesc& base, const SurfaceDesc& display, const SurfaceDesc* previous,
              CKeyManager* keyManager, CWinHookList* hookList, int mode);

  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Load() override;
  void Frame() override;
  void OnDecide() override;
  void OnCancel() override;
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;

  // ---- the screen ----------------------------------------------------------------
  void FindNewestSave();
  void ReadPageHeaders();
  // The header of one slot into its text: a slot of a page into its row's,
  // the quick-save slot into m_Quick.
  void ReadSlotText(int slot);
  void ReadSlotHeader(const char* label, const char* fileName, SlotText* slot);
  void DrawPage();
  void DrawSlotText(int row);
  void DrawButton(int row, int pressed);
  // The slot's thumbnail into the capture (the background's preview part
  // when it has none, or slot -1), and with show onto the display.
  void ShowPreview(int slot, int show);
  void RedrawButtons();
  int HitTest();
  // The slot of a row of the page (or the quick-save row).
  int SlotOfRow(int row) const;
  SlotText* TextOfRow(int row);

  // ---- the yes/no panel, comments, quick save --------------------------------------
  int ConfirmSlot();
  void OpenConfirm();
  int ConfirmLoop();
  void ConfirmFrame();
  int HitTestConfirm();
  void DrawConfirmButton(int row, int pressed);
  void OnConfirmDecide();
  void OnConfirmCancel();
  void OnConfirmArrow(int keyBit);
  int ExecuteSaveLoad();
  int QuickSave(HWND hWnd, const SurfaceDesc& display);
  int CreateCommentEdits(HWND parent);
  void SwitchCommentEdit(int toWindowBox);
  CChildEditWnd* CurrentCommentEdit();
  void HideCommentEdits();
  void PlaceWindowEdit();
  // Another dialog over the panel (the quit or the title question): the
  // shown comment box is hidden with its text, selection and focus kept,
  // then shown again as it was (show 1) or let go (show 0).
  void PutCommentAside();
  void BringCommentBack(int show);

  CChildEditWnd m_WindowEdit;  // control 100: window mode and 800x600 full screen
  CChildEditWnd m_ScaledEdit;  // control 101: the scaled full screen
  CBuffer m_DisplayView;
  CBuffer m_BaseView;
  CBuffer m_PrevView;
  CBuffer m_Background;  // 800x600
  CBuffer m_Chips;       // 416x336, the looks of the buttons
  CBuffer m_Dialog;      // 344x256, the yes/no panel
  CBuffer m_Backup;      // 800x600, the screen under the panel
  CBuffer m_Capture;     // 400x300, the thumbnail in the preview
  HWND m_hMainWnd;
  int m_nPage;
  int m_nHovered;
  int m_nLastDrawn;
  int m_nNewest;
  int m_nMode;
  int m_nPanelHovered;
  int m_nPanelLastDrawn;
  int m_nPanelAnswer;
  CScreenFont m_Font;
  HCURSOR m_hArrow;
  SlotText m_aSlots[10];
  SlotText m_Quick;
  int m_bEnter;
  int m_bEditShown;
  // A comment as the player left it in a box.
  struct HeldComment {
    int held = 0;
    std::string text;
    DWORD from = 0, to = 0;  // the selection
    int focused = 0;
  } m_HeldComment;

 private:
  // The shown comment box (where the text is), null when none is shown.
  CChildEditWnd* ShownCommentEdit();
  // Takes the comment out of a shown box, which is hidden (and emptied);
  // ShowComment shows a box with it again, the focus where it was.
  HeldComment TakeComment(CChildEditWnd* box);
  void ShowComment(CChildEditWnd* box, const HeldComment& comment);
  void DestroyBuffers();
  void DrawLook(int row, int look);  // 0 normal, 1 hover, 2 pressed
  int IsPageRowOfCurrentPage(int row) const { return row == 10 + m_nPage; }
  void Arrow(int keyBit);
};
