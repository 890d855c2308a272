// The CG gallery: the event pictures of one album at a time, nine
// thumbnails a page, the unlocked ones with their seen and total counts,
// and the viewer that shows an item's unlocked pictures full screen.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/buffer.h"
#include "gfx/images.h"
#include "screens/gallery_common.h"
#include "screens/prog_mode.h"

// One 48-byte entry of a CG list.
struct CGListEntry {
  char name[32];
  int32_t seen;
  int32_t group;
  int32_t reserved[2];
};
static_assert(sizeof(CGListEntry) == 48, "a list entry is 48 bytes");

// The pan mode of an item's group id for the viewer: 1 (start at the
// bottom, scroll up) for the ids of the table, else 0.
int CGPanMode(int groupId);

class CCGMode : public CGalleryMode {
 public:
  CCGMode();
  ~CCGMode() override;

  // 0, or -1 when the list, a buffer or a picture is missing or the window
  // closed. The caller has pointed the tables at the engine's.
  int Execute(CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display, const SurfaceDesc& base,
              const SurfaceDesc& previous, CKeyManager* keyManager);

  void Load() override;
  void OnCancel() override;
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;

  void CountAlbums();
  // The current album's list into memory (N and G from its last two words,
  // kept to what the file holds): 1, or 0 after the message box.
  int LoadList() override;
  void FreeList() override;
  // The first entry of item g (an item is a run of entries of one group
  // id); -1 when the list has no such item.
  int FindGroupStart(int g);
  // The page layout: state words, seen flags and counts of the nine slots.
  void ScanUnlocked() override;
  void DrawButton(int button, int pressed, CBuffer* target = nullptr) override;
  void RedrawAll() override;
  void DrawAllFadeIn();

  // ---- the viewer ----
  void ViewCG();
  int LoadCGImage();

  CGListEntry* Entry(int i);

  CBuffer m_AlbumBackup;
  CAbmImage m_Picture;
  int m_nPage;
  int m_nVariant;
  int m_nViewEnd;  // 0 while viewing, 2 when the viewer ended
  int m_nItemStart;
  int m_abAnySeen[kGallerySlots];
  int m_anSeen[kGallerySlots];
  int m_anTotal[kGallerySlots];
  BYTE* m_pCGListData;
  DWORD m_dwListSize;
  int m_nGroups;   // G: items of the list
  int m_nEntries;  // N
  int m_nPanMode;
  int m_nCell;
  int16_t m_wTrack;
  int16_t m_wStep;
  DWORD m_dwLastStep;
  DWORD m_dwStepTime;  // the viewer's step, set by the runner
  int m_nViewY;  // the visible part's offset in the picture's first frame

 protected:
  void CountLists() override { CountAlbums(); }
  void DestroyBuffers() override;
  int& Page() override { return m_nPage; }
  int ItemCount() override { return m_nGroups; }
  int DecideItem(int button) override;

 private:
  // The first entry of every item of the loaded list, found by LoadList.
  std::vector<int> m_ItemStarts;

  void MoveByArrow(int keyBit);
  // Viewer steps.
  int FrameHeight();
  int PanStart();
  int PanEnd();
  void DrawPicture(int y, int step);
  // The frame the animation shows at a step (its first track's cell; 0
  // without a table or for a cell that names no frame of the picture), and
  // the track's length in steps (1 without a table).
  int FrameAtStep(int step, int* length);
  // Whether the animation steps show more than one frame: a still picture
  // looks the same at every step.
  bool PictureAnimates();
  int Dissolve(CBuffer* source);
  int DissolveToPicture();
  int Pan();
  void NextPicture();
  void LeaveViewer();
  int FadeDisplayToBlack();
};
