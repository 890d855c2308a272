// The scene replay gallery: nine scene thumbnails a page from the album's
// list; choosing an unlocked one ends the screen with the scene's number in
// the script's `reg` (-1 when the player goes back), and the script plays
// that scene. After a chosen scene the next run opens on the same album and
// page.
#pragma once

#include <cstdint>

#include "gfx/buffer.h"
#include "screens/cg_mode.h"
#include "screens/gallery_common.h"
#include "screens/prog_mode.h"

// One 48-byte entry of a replay list.
struct HmListEntry {
  char name[32];
  int32_t unlocked;
  int32_t reserved[2];
  int32_t scene;  // written to `reg` when the scene is chosen
};
static_assert(sizeof(HmListEntry) == 48, "a list entry is 48 bytes");

class CHMode : public CGalleryMode {
 public:
  CHMode();
  ~CHMode() override;

  // 0 after a normal run, -1 when the list, a buffer or a picture is
  // missing or the window closed. The story's text state is reset after a
  // run.
  int Execute(CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display, const SurfaceDesc& base,
              const SurfaceDesc& previous, CKeyManager* keyManager);

  void Load() override;
  void OnCancel() override;
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;

  void CountHmLists();
  // The current album's list; N from the lowest byte of its last word, kept
  // to the entries the file holds. 1, or 0 after the message box.
  int LoadList() override;
  void FreeList() override;
  void ScanUnlocked() override;
  void DrawButton(int button, int pressed, CBuffer* target = nullptr) override;
  void DrawAllFadeIn();
  void RedrawAll() override;
  // The display to black (with the music's volume going down and the music
  // stopped at the end when `ramp`).
  void FadeOutWithBgm(int ramp);

  HmListEntry* Entry(int i);

  CBuffer m_Album;
  int m_nCurrentPage;  // the remembered page, -1 when none
  int m_abUnlocked[kGallerySlots];
  BYTE* m_pHmListData;
  DWORD m_dwListSize;
  int m_nEntries;
  int m_bSceneChosen;

 protected:
  void CountLists() override { CountHmLists(); }
  void DestroyBuffers() override;
  int& Page() override { return m_nCurrentPage; }
  int ItemCount() override { return m_nEntries; }
  int DecideItem(int button) override;

 private:
  void MoveByArrow(int keyBit);
  void Compose(CBuffer* target);
};
