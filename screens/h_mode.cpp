/*
 * Builds one page of scene thumbnails from a list block, draws it and turns the player's choice
 * into a result variable. Load fixes the page number, reads the list, marks the unlocked entries
 * and loads the pictures before the page fades in. DrawButton and Compose then draw from the
 * button states and unlock marks that ScanUnlocked left. A decide or cancel writes the result,
 * fades out and clears m_bRunning, after which Execute resets the text state. The page and album
 * numbers outlive a run, and Execute drops the page unless a scene was chosen.
 */
#include "screens/h_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/display.h"
#include "app/key_manager.h"
#include "base/base.h"
#include "base/hooks.h"
#include "gfx/blit.h"
#include "gfx/images.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "screens/bgm_mode.h"
#include "screens/config.h"
#include "sound/sound.h"

CHMode::CHMode()
    : CGalleryMode("hm_bk%01d.bmp", "hm%01d%02d.bmp"),
      m_nCurrentPage(-1),
      m_abUnlocked{},
      m_pHmListData(nullptr),
      m_dwListSize(0),
      m_nEntries(0),
      m_bSceneChosen(0) {}

CHMode::~CHMode() {
  FreeList();
  DestroyBuffers();
}

// The pointer leads into the list block, so it dies with the next FreeList or LoadList. Entry 10
// starts at byte 480.
HmListEntry* CHMode::Entry(int i) {
  if (!m_pHmListData || i < 0 || i >= m_nEntries) return nullptr;
  return reinterpret_cast<HmListEntry*>(m_pHmListData + (size_t)i * sizeof(HmListEntry));
}

int CHMode::Execute(CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display, const SurfaceDesc& base,
                    const SurfaceDesc& previous, CKeyManager* keyManager) {
  // Read only after RunGallery has succeeded; the failure path returns before using it.
  int inPass;
  if (!RunGallery(hookList, hWnd, display, base, previous, keyManager, &m_Album,
                  "Album Surface の作成に失敗しました。", &inPass))
    return -1;

  // The story's text state starts afresh for the scene (or the script)
  // that comes next: as the script's "clrbacklog".
  ClearBacklog();
  ResetCurrentWindowCursor();
  if (g_pszPageText) g_pszPageText[0] = 0;
  if (!IsHeld(KEY_CTRL)) g_nMessageMode = MM_NORMAL;
  // Page -1 also makes the next CountHmLists go back to album 0.
  if (!m_bSceneChosen) m_nCurrentPage = -1;
  RestoreInPass(inPass);
  // The picture is not restored: the scene or the calling script draws next.
  return m_nResult;
}

void CHMode::DestroyBuffers() {
  for (CBuffer* b : {&m_Background, &m_Chip, &m_Sheet, &m_Locked, &m_Backup, &m_Album}) b->Destroy();
}

// Must run before Load, which turns page -1 into 0 and so hides that nothing was remembered.
void CHMode::CountHmLists() {
  if (m_nCurrentPage == -1) m_nAlbum = 0;
  m_nAlbumCount = CountGalleryLists("hmlist%02d.dat");
}

void CHMode::FreeList() {
  FreeAndNull(m_pHmListData);
  m_dwListSize = 0;
  m_nEntries = 0;
}

// The old list goes first, so a failed load leaves a null pointer and no entries rather than the
// previous album's.
int CHMode::LoadList() {
  FreeList();
  char name[32];
  snprintf(name, sizeof name, "hmlist%02d.dat", m_nAlbum);
  m_pHmListData = LoadGalleryList(m_hWnd, name, &m_dwListSize, "hmlist.datのファイルデータ取得に失敗しました。",
                                  "m_pHmListDataのメモリ取得に失敗しました。");
  if (!m_pHmListData) return 0;
  // Only the count word's lowest byte counts, and never more entries than
  // the file holds before that word.
  int n = m_dwListSize >= 4 ? m_pHmListData[m_dwListSize - 4] : 0;
  // A 484-byte file has room for (484 - 4) / 48 = 10 entries, so a count byte of 12 still gives
  // 10. A file under 4 bytes gives none.
  m_nEntries = std::min(n, (int)((m_dwListSize >= 4 ? m_dwListSize - 4 : 0) / sizeof(HmListEntry)));
  for (int i = 0; i < m_nEntries; i++) Entry(i)->name[31] = 0;
  return 1;
}

// Needs m_nCurrentPage at 0 or above, since -1 would start at entry -9, for which Entry returns
// null.
void CHMode::ScanUnlocked() {
  const int first = m_nCurrentPage * kGallerySlots;
  // With 20 entries, page 2 runs from 18 to 20, so only thumbnails 21 and 22 are switched on.
  const int end = std::max(0, std::min(first + kGallerySlots, m_nEntries));
  for (int& u : m_abUnlocked) u = 0;
  for (int b = 0; b < 10; b++) m_aButtons[b].state = b < m_nAlbumCount ? 1 : 0;
  for (int b = 10; b < 20; b++) m_aButtons[b].state = b - 10 < m_nPageCount ? 1 : 0;
  m_aButtons[kGalleryReturn].state = 1;
  for (int b = kGalleryFirstThumb; b < kGalleryButtons; b++) m_aButtons[b].state = 0;
  for (int e = first; e < end; e++) {
    const int k = e - first;
    if (IsUnlockName(Entry(e)->name)) {
      // The mark is kept twice: DecideItem reads it from the entry, the drawing reads it by slot.
      Entry(e)->unlocked = 1;
      m_abUnlocked[k] = 1;
    }
    m_aButtons[kGalleryFirstThumb + k].state = 1;
  }
}

void CHMode::DrawButton(int button, int pressed, CBuffer* target) {
  if (!target) target = &m_DisplayView;
  if (button < 0 || button >= kGalleryButtons || !target->m_pPixels) return;
  const ButtonInfo& b = m_aButtons[button];
  const bool hovered = button == m_nHovered;
  if (button <= kGalleryReturn) {
    DrawChipButton(button, pressed, target);
    return;
  }
  // Restored before the offer test, so a slot without an entry shows plain background.
  CopyImageRect(&m_Background, target, b.x, b.y, b.w, b.h, b.x, b.y);
  if (!IsOffered(button)) return;
  // Darkest at rest, half of that under the pointer, undarkened while pressed; `pressed` has no
  // effect on a thumbnail that isn't hovered.
  const int level = !hovered ? 128 : !pressed ? 64 : 0;
  DrawGalleryThumb(b, m_abUnlocked[button - kGalleryFirstThumb], level, &m_Sheet, &m_Locked, m_bComposite, target);
}

// Draws every offered thumbnail at the resting level of 128, ignoring the hover.
void CHMode::Compose(CBuffer* target) {
  CopyImageRect(&m_Background, target, 0, 0, 800, 600, 0, 0);
  DrawGalleryRows(m_aButtons, m_nAlbumCount, m_nAlbum, m_nPageCount, m_nCurrentPage, &m_Background, &m_Chip, target);
  for (int b = kGalleryFirstThumb; b < kGalleryButtons; b++) {
    if (!IsOffered(b)) continue;
    const ButtonInfo& r = m_aButtons[b];
    // The page shows a locked scene's picture blended over the background
    // (the album buttons that reach into the cell are not under it).
    CopyImageRect(&m_Background, target, r.x, r.y, r.w, r.h, r.x, r.y);
    if (m_abUnlocked[b - kGalleryFirstThumb])
      TintDrawPacked(&m_Sheet, target, r.x, r.y, r.w, r.h, r.normalX, r.normalY, BlackTint(128), m_bComposite);
    else
      TintDrawPacked(&m_Locked, target, r.x, r.y, r.w, r.h, 0, 0, BlackTint(128), 1);
  }
}

void CHMode::RedrawAll() {
  if (!m_DisplayView.m_pPixels) return;
  Compose(&m_DisplayView);
  PresentWhole();
}

// Composed off screen, so the finished page is first seen through the fade.
void CHMode::DrawAllFadeIn() {
  Compose(&m_Backup);
  FadeFromBlack(&m_Backup, 1, 15);
}

void CHMode::Load() {
  m_bRunning = 1;
  m_nResult = 0;
  if (m_nCurrentPage == -1) m_nCurrentPage = 0;
  m_bSceneChosen = 0;
  m_nHovered = m_nLastHovered = kNoButton;
  if (LoadList()) {
    if (m_nCurrentPage == -1) m_nCurrentPage = 0;
    // Rounds up: 18 entries make 2 pages, 20 make 3.
    m_nPageCount = m_nEntries / kGallerySlots + (m_nEntries % kGallerySlots ? 1 : 0);
    // A remembered page that the list no longer has: its last page.
    m_nCurrentPage = std::clamp(m_nCurrentPage, 0, std::max(0, m_nPageCount - 1));
  }
  ScanUnlocked();
  // A failed list load also ends here, with ScanUnlocked having found no entries. The first
  // failure skips the remaining loads, and Execute returns the -1.
  if (!m_pHmListData || !LoadAlbumPicture(m_pszBackgroundFormat, &m_Background) ||
      !LoadAbmToBuffer("hm_cp.abm", &m_Chip) || !LoadAlbumPicture(m_pszSheetFormat, &m_Sheet) ||
      !LoadAbmToBuffer("hm_no.abm", &m_Locked)) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }
  DrawAllFadeIn();
}

void CHMode::FadeOutWithBgm(int ramp) {
  // Each step darkens this untouched copy; working from the display would compound the darkening.
  CopyImageRect(&m_DisplayView, &m_Backup, 0, 0, 800, 600, 0, 0);
  if (!g_bEffectCut && m_pTables) {
    for (int k = 0; k < 7; k++) {
      const auto draw = [&] {
        // The factor falls from 224 to 32 over seven steps while the music's fade level rises from
        // 31 to 223; full black comes from the fill after the loop.
        MapDisplay(MulRow(224 - 32 * k), &m_Backup);
        if (ramp) SetBgmFadeLevel(31 + 32 * k);
      };
      // Leaving here skips both the black fill and the music stop, whereas Ctrl only cuts the
      // remaining steps short.
      if (!FadeStep(draw, 15)) return;
      if (IsHeld(KEY_CTRL)) break;
    }
  }
  if (m_DisplayView.m_pPixels) FillRectColor(&m_DisplayView, 0, 0, 800, 600, 0);
  PresentWhole();
  if (ramp) SoundStopChannel(SOUND_BGM);
}

int CHMode::DecideItem(int b) {
  if (b == kGalleryReturn) {
    SetResultVariable(-1);
    FadeOutWithBgm(0);
    m_bRunning = 0;
  } else {
    // On page 1, thumbnail 23 is entry 9 + 23 - 21 = 11.
    HmListEntry* e = Entry(m_nCurrentPage * kGallerySlots + b - kGalleryFirstThumb);
    if (e && e->unlocked) {
      SetResultVariable(e->scene);
      FadeOutWithBgm(1);
      m_bRunning = 0;
      // Tells Execute to keep the page for the next run.
      m_bSceneChosen = 1;
    } else {
      // A locked scene leaves the screen running, so the pressed look has to be drawn over.
      DrawAllButtons();
    }
  }
  return 1;
}

// Ends like the return button: the result is -1, the music plays on, and the page is forgotten
// because m_bSceneChosen stays 0.
void CHMode::OnCancel() {
  WaitKeyRelease(KEY_CANCEL);
  SetResultVariable(-1);
  FadeOutWithBgm(0);
  m_bRunning = 0;
  WaitKeyRelease(KEY_CANCEL);
}

// The final 1 selects the replay rule for moving up from the top thumbnails.
void CHMode::MoveByArrow(int keyBit) {
  MoveGalleryPointer(this, keyBit, m_aButtons, m_nHovered, m_nAlbum, m_nAlbumCount, m_nCurrentPage, m_nPageCount, 1);
}

void CHMode::OnUp() { MoveByArrow(KEY_UP); }
void CHMode::OnDown() { MoveByArrow(KEY_DOWN); }
void CHMode::OnLeft() { MoveByArrow(KEY_LEFT); }
void CHMode::OnRight() { MoveByArrow(KEY_RIGHT); }
