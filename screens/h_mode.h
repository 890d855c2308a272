// The scene replay gallery: nine scene thumbnails a page from the album's
// list; choosing an unlocked one ends the screen with the scene's number in
// the script's `reg` (-1 when the player goes back), and the script plays
// that scene. After a chosen scene the next run opens on the same album and
// page.
#pragma once

#include <cstdint>

#include "gfx/buffer.h"
#include "screens/cg_mode.h"
#include "screens/prog_mode.h"

// One 48-byte entry of a replay list.
struct HmListEntry {
  char name[32];
  int32_t unlocked;
  int32_t reserved[2];
  int32_t scene;  // written to `reg` when the scene is chosen
};
static_assert(sizeof(HmListEntry) == 48, "a list entry is 48 bytes");

class CHMode : public IProgMode {
 public:
  CHMode();
  ~CHMode() override;

  // 0 after a normal run, -1 when the list, a buffer or a picture is
  // missing or the window closed. The story's text state is reset after a
  // run.
  int Execute(CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display, const SurfaceDesc& base,
              const SurfaceDesc& previous, CKeyManager* keyManager);

  void Load() override;
  void Frame() override;
  void OnDecide() override;
  void OnCancel() override;
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;

  void CountHmLists();
  // The current album's list; N from the lowest byte of its last word, kept
  // to the entries the file holds. 1, or 0 after the message box.
  int LoadList();
  void FreeList();
  void ScanUnlocked();
  int IsOffered(int button);
  void HitTest();
  // On the display unless another 800x600 target is given.
  void DrawButton(int button, int pressed, CBuffer* target = nullptr);
  void DrawAllFadeIn();
  void RedrawAll();
  void DrawAllButtons();
  // The display to black (with the music's volume going down and the music
  // stopped at the end when `ramp`).
  void FadeOutWithBgm(int ramp);

  HmListEntry* Entry(int i);

  CBuffer m_DisplayView;
  CBuffer m_BackView;
  CBuffer m_PrevView;
  CBuffer m_Background;
  CBuffer m_Chip;
  CBuffer m_Sheet;
  CBuffer m_Locked;
  CBuffer m_Backup;
  CBuffer m_Album;
  HWND m_hMsgWnd;
  int m_nCurrentPage;  // the remembered page, -1 when none
  int m_nPageCount;
  int m_nHovered;
  int m_nLastHovered;
  int m_nAlbum;
  int m_nAlbumCount;
  CScreenFont m_Font;
  int m_abUnlocked[kGallerySlots];
  BYTE* m_pHmListData;
  DWORD m_dwListSize;
  int m_nEntries;
  int m_bSceneChosen;
  int m_bComposite;
  ButtonInfo m_aButtons[kGalleryButtons];

 private:
  void DestroyBuffers();
  int LoadAlbumPicture(const char* format, CBuffer* buffer);
  void ChipLook(int button, int lookX, int lookY, CBuffer* target);
  void MoveByArrow(int keyBit);
  void Compose(CBuffer* target);
};
