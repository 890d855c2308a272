/*
 * Shows the picture gallery, an album at a time, and a viewer for the pictures of one thumbnail.
 * Load reads the album's list, counts pages, marks unlocked entries and fades the page in;
 * DecideItem leaves the screen or enters ViewCG, which runs its own input loop until m_nViewEnd is
 * set. Neighbouring list entries with the same group number form one item, and m_nVariant walks
 * through its entries. The viewer keeps the gallery page in m_Backup and uses m_AlbumBackup as
 * scratch for its fades, so the two must not be swapped.
 */
#include "screens/cg_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "gfx/anti_font.h"
#include "gfx/blit.h"
#include "gfx/image_file.h"
#include "screens/config.h"
#include "sound/sound.h"

// Gives 1 for a listed id and -1 for the rest, which ViewCG takes as no change of mode. The table
// is built once, at the first call; 87 ids less 5 exceptions fill its 82 rows exactly, so a change
// to either needs a new array size.
int CGPanMode(int groupId) {
  // 82 ids that start at the bottom: 1 to 87 but 9, 11, 33, 66 and 77.
  struct PanEntry {
    int id, mode;
  };
  static const auto table = [] {
    struct Table {
      PanEntry rows[82];
      int count = 0;
    } t{};
    for (int id = 1; id <= 87; id++)
      if (id != 9 && id != 11 && id != 33 && id != 66 && id != 77) t.rows[t.count++] = {id, 1};
    return t;
  }();
  for (int i = 0; i < table.count; i++)
    if (table.rows[i].id == groupId) return table.rows[i].mode;
  return -1;
}

namespace {

// Copied bytewise because a word at the end of the file need not be aligned for an int.
int32_t ReadInt(const BYTE* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

}  // namespace

// ---- the gallery ---------------------------------------------------------------------
CCGMode::CCGMode()
    : CGalleryMode("cgm_bk%01d.bmp", "cgm%01d%02d.bmp"),
      m_nPage(0),
      m_nVariant(0),
      m_nViewEnd(0),
      m_nItemStart(0),
      m_abAnySeen{},
      m_anSeen{},
      m_anTotal{},
      m_pCGListData(nullptr),
      m_dwListSize(0),
      m_nGroups(0),
      m_nEntries(0),
      m_nPanMode(0),
      m_nCell(0),
      m_wTrack(0),
      m_wStep(0),
      m_dwLastStep(0),
      m_dwStepTime(33),
      m_nViewY(0) {}

CCGMode::~CCGMode() {
  FreeList();
  DestroyBuffers();
}

// The entries lie at the start of the file's bytes and are used in place, so a pointer from here
// dies with FreeList. Null for an index outside the list is what ends the search in LoadCGImage.
CGListEntry* CCGMode::Entry(int i) {
  if (!m_pCGListData || i < 0 || i >= m_nEntries) return nullptr;
  return reinterpret_cast<CGListEntry*>(m_pCGListData + (size_t)i * sizeof(CGListEntry));
}

int CCGMode::Execute(CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display, const SurfaceDesc& base,
                     const SurfaceDesc& previous, CKeyManager* keyManager) {
  int inPass;
  // inPass is filled in by RunGallery, and the failure path returns without using it.
  if (!RunGallery(hookList, hWnd, display, base, previous, keyManager, &m_AlbumBackup,
                  "Album Backup Surface の作成に失敗しました。", &inPass))
    return -1;
  // The viewer's picture is not kept between runs.
  m_Picture.m_Image.Destroy();
  m_Picture.FreeFrames();
  FreeAndNull(m_Picture.m_pAnimTable);
  m_Picture.m_dwAnimTableSize = 0;
  m_Picture.m_nKind = 0;

  ShowPreviousPicture(&m_PrevView, &m_DisplayView);
  RestoreInPass(inPass);
  return m_nResult;
}

void CCGMode::DestroyBuffers() {
  for (CBuffer* b : {&m_Background, &m_Chip, &m_Sheet, &m_Locked, &m_Backup, &m_AlbumBackup}) b->Destroy();
}

void CCGMode::CountAlbums() {
  m_nAlbum = 0;
  m_nAlbumCount = CountGalleryLists("cglist%02d.dat");
}

// Clears the counts along with the memory, so Entry and FindGroupStart find nothing rather than
// stale data.
void CCGMode::FreeList() {
  FreeAndNull(m_pCGListData);
  m_dwListSize = 0;
  m_nEntries = m_nGroups = 0;
  m_ItemStarts.clear();
}

int CCGMode::LoadList() {
  FreeList();
  char name[32];
  snprintf(name, sizeof name, "cglist%02d.dat", m_nAlbum);
  m_pCGListData = LoadGalleryList(m_hWnd, name, &m_dwListSize, "cglist.datのファイルデータ取得に失敗しました。",
                                  "m_pCGListDataのメモリ取得に失敗しました。");
  if (!m_pCGListData) return 0;
  // N and G are the last two words; both are kept to what the file holds,
  // so that no scan reads past the entries.
  int n = 0, g = 0;
  if (m_dwListSize >= 8) {
    n = ReadInt(m_pCGListData + m_dwListSize - 8);
    g = ReadInt(m_pCGListData + m_dwListSize - 4);
  }
  // The two closing words are not entries, so 8 bytes come off before the division; a shorter file
  // yields no entries at all.
  m_nEntries = std::clamp(n, 0, (int)((m_dwListSize >= 8 ? m_dwListSize - 8 : 0) / sizeof(CGListEntry)));
  // Ends each name within its 32 bytes, since the names are later formatted as C strings.
  for (int i = 0; i < m_nEntries; i++) Entry(i)->name[31] = 0;
  // The page layout and the viewer look items up by number, nine and more
  // a page: the starts are found once here.
  int previous = -1;
  for (int i = 0; i < m_nEntries; i++) {
    // An item begins where the group number changes: groups 5, 5, 7, 5 give the starts 0, 2 and 3,
    // so a number that comes back later counts as a new item.
    if (i == 0 || Entry(i)->group != previous) m_ItemStarts.push_back(i);
    previous = Entry(i)->group;
  }
  m_nGroups = std::clamp(g, 0, (int)m_ItemStarts.size());
  return 1;
}

int CCGMode::FindGroupStart(int g) {
  return g >= 0 && g < (int)m_ItemStarts.size() ? m_ItemStarts[(size_t)g] : -1;
}

// Works on the current page alone. It sets the seen marks that LoadCGImage relies on, the counts
// drawn on the thumbnails, and which buttons are offered.
void CCGMode::ScanUnlocked() {
  const int first = m_nPage * kGallerySlots;
  // The last page may be partly filled; its leftover slots keep state 0 and are not offered.
  const int end = std::max(0, std::min(first + kGallerySlots, m_nGroups));
  for (int k = 0; k < kGallerySlots; k++) m_abAnySeen[k] = m_anSeen[k] = m_anTotal[k] = 0;
  for (int b = 0; b < 10; b++) m_aButtons[b].state = b < m_nAlbumCount ? 1 : 0;
  for (int b = 10; b < 20; b++) m_aButtons[b].state = b - 10 < m_nPageCount ? 1 : 0;
  m_aButtons[kGalleryReturn].state = 1;
  for (int b = kGalleryFirstThumb; b < kGalleryButtons; b++) m_aButtons[b].state = 0;
  for (int g = first; g < end; g++) {
    const int k = g - first;
    const int start = FindGroupStart(g);
    if (start < 0) continue;
    const int group = Entry(start)->group;
    for (int i = start; i < m_nEntries && Entry(i)->group == group; i++) {
      CGListEntry* e = Entry(i);
      if (IsUnlockName(e->name)) {
        e->seen = 1;
        m_anSeen[k]++;
        m_abAnySeen[k] = 1;
      }
      m_anTotal[k]++;
    }
    // Offered even if nothing in the item is unlocked; the thumbnail then shows as locked, and
    // ViewCG finds no picture to open.
    m_aButtons[kGalleryFirstThumb + k].state = 1;
  }
}

// A null target means the display. The background is laid first, so a slot that is not offered
// ends up as plain background.
void CCGMode::DrawButton(int button, int pressed, CBuffer* target) {
  if (!target) target = &m_DisplayView;
  if (button < 0 || button >= kGalleryButtons || !target->m_pPixels) return;
  const ButtonInfo& b = m_aButtons[button];
  const bool hovered = button == m_nHovered;
  if (button <= kGalleryReturn) {
    DrawChipButton(button, pressed, target);
    return;
  }
  CopyImageRect(&m_Background, target, b.x, b.y, b.w, b.h, b.x, b.y);
  if (!IsOffered(button)) return;
  const int k = button - kGalleryFirstThumb;
  const int level = !hovered ? 128 : !pressed ? 64 : 0;
  DrawGalleryThumb(b, m_abAnySeen[k], level, &m_Sheet, &m_Locked, m_bComposite, target);
  if (m_abAnySeen[k]) {
    char text[32];
    int len = snprintf(text, sizeof text, "%d/%d", m_anSeen[k], m_anTotal[k]);
    // Aligns the count to the right with 9 pixels a character and a margin of 4: "3/12" starts 40
    // pixels left of the thumbnail's right edge.
    g_AntiFont.DrawText(target->m_pPixels, RGB(255, 255, 255), b.x + b.w - 4 - 9 * len, b.y + 2, text, len);
  }
}

namespace {

// The page: background, page and album buttons with the current ones
// pressed, the return button, then the thumbnails over them.
template <class Screen>
void ComposeGalleryPage(Screen* s, CBuffer* target, int nAlbums, int nPages, int page) {
  CopyImageRect(&s->m_Background, target, 0, 0, 800, 600, 0, 0);
  DrawGalleryRows(s->m_aButtons, nAlbums, s->m_nAlbum, nPages, page, &s->m_Background, &s->m_Chip, target);
  for (int b = kGalleryFirstThumb; b < kGalleryButtons; b++)
    if (s->IsOffered(b)) s->DrawButton(b, 0, target);
}

}  // namespace

void CCGMode::RedrawAll() {
  if (!m_DisplayView.m_pPixels) return;
  ComposeGalleryPage(this, &m_DisplayView, m_nAlbumCount, m_nPageCount, m_nPage);
  PresentWhole();
}

void CCGMode::DrawAllFadeIn() {
  ComposeGalleryPage(this, &m_Backup, m_nAlbumCount, m_nPageCount, m_nPage);
  FadeFromBlack(&m_Backup, 1, 15);
}

void CCGMode::Load() {
  m_bRunning = 1;
  m_nResult = 0;
  m_nHovered = m_nLastHovered = kNoButton;
  if (LoadList()) {
    m_nPage = 0;
    // Rounded up, so that a partly filled last page counts.
    m_nPageCount = m_nGroups / kGallerySlots + (m_nGroups % kGallerySlots ? 1 : 0);
  }
  // Needed before the page is drawn, since the thumbnails and the album and page rows depend on
  // it; after a failed load it simply finds an empty list.
  ScanUnlocked();
  if (!m_pCGListData || !LoadAlbumPicture(m_pszBackgroundFormat, &m_Background) ||
      !LoadAbmToBuffer("cgm_cp.abm", &m_Chip) || !LoadAlbumPicture(m_pszSheetFormat, &m_Sheet) ||
      !LoadAbmToBuffer("cgm_no.abm", &m_Locked)) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }
  // The old picture goes to m_AlbumBackup, as DrawAllFadeIn composes the new page in m_Backup.
  CopyImageRect(&m_DisplayView, &m_AlbumBackup, 0, 0, 800, 600, 0, 0);
  if (!FadeToBlack(&m_AlbumBackup, m_dwStepTime)) return;
  DrawAllFadeIn();
}

// Returns 0 when a fade was broken off because the screen ended, otherwise 1.
int CCGMode::DecideItem(int b) {
  if (b == kGalleryReturn) {
    CopyImageRect(&m_DisplayView, &m_Backup, 0, 0, 800, 600, 0, 0);
    if (!FadeToBlack(&m_Backup, 15)) return 0;
    if (!FadeFromBlack(&m_PrevView, 0, 15)) return 0;
    m_bRunning = 0;
  } else {
    // The button goes back to its unpressed look before ViewCG takes its snapshot of the page,
    // which is dissolved in again when the viewer closes.
    DrawButton(b, 0);
    PresentWhole();
    ViewCG();
  }
  return 1;
}

void CCGMode::OnCancel() {
  WaitKeyRelease(KEY_CANCEL);
  CopyImageRect(&m_DisplayView, &m_Backup, 0, 0, 800, 600, 0, 0);
  if (!FadeToBlack(&m_Backup, 15)) return;
  if (!FadeFromBlack(&m_PrevView, 0, 15)) return;
  m_bRunning = 0;
  WaitKeyRelease(KEY_CANCEL);
}

void CCGMode::MoveByArrow(int keyBit) {
  MoveGalleryPointer(this, keyBit, m_aButtons, m_nHovered, m_nAlbum, m_nAlbumCount, m_nPage, m_nPageCount, 0);
}

void CCGMode::OnUp() { MoveByArrow(KEY_UP); }
void CCGMode::OnDown() { MoveByArrow(KEY_DOWN); }
void CCGMode::OnLeft() { MoveByArrow(KEY_LEFT); }
void CCGMode::OnRight() { MoveByArrow(KEY_RIGHT); }

// ---- the viewer -----------------------------------------------------------------------
int CCGMode::LoadCGImage() {
  CGListEntry* first = Entry(m_nItemStart);
  if (!first) return 0;
  const int group = first->group;
  CGListEntry* e = nullptr;
  for (;;) {
    e = Entry(m_nItemStart + m_nVariant);
    if (!e || e->group != group) return 0;
    if (e->seen) break;
    m_nVariant++;
  }
  char name[48];
  snprintf(name, sizeof name, "%s.bmp", e->name);
  DWORD size = 0;
  // The .bmp name is tried first and .abm second.
  BYTE* file = ReadGrpFile(name, &size);
  if (!file) {
    snprintf(name, sizeof name, "%s.abm", e->name);
    file = ReadGrpFile(name, &size);
  }
  if (!file) {
    m_nResult = -1;
    m_bRunning = 0;
    return 0;
  }
  ImageInfo info;
  int ok = 0;
  if (ReadImageInfo(file, size, &info) && info.kind == kKindPal8) {
    // An 8-bit picture is shown as a plain one, through its palette.
    m_Picture.FreeFrames();
    FreeAndNull(m_Picture.m_pAnimTable);
    m_Picture.m_dwAnimTableSize = 0;
    m_Picture.m_Image.Destroy();
    ok = m_Picture.m_Image.Create(1, info.width, info.height) == 0 && DecodeBmpToBuffer(file, size, &m_Picture.m_Image);
    // Set by hand so that DrawPicture takes its plain copy path for the converted picture.
    m_Picture.m_nKind = kKindBgr24;
    m_Picture.m_wFrames = 1;
    EngineFree(file);
  } else {
    ok = m_Picture.Decode(file, size);
  }
  // Only pictures with their pixels in one block can be shown (not the
  // multi-part kind).
  if (!ok || !m_Picture.m_Image.m_pPixels) {
    m_nResult = -1;
    m_bRunning = 0;
    return 0;
  }
  // A new picture starts its animation from the first step.
  m_nCell = 0;
  m_wTrack = 0;
  m_wStep = 0;
  return 1;
}

// Animated kinds stack their frames vertically, so an image 1800 high with 3 frames has frames of
// 600. The lower bound of 1 keeps a frame count of 0 from dividing by zero.
int CCGMode::FrameHeight() {
  const int h = m_Picture.m_Image.Height();
  const bool stack = m_Picture.m_nKind == kKindAnim || m_Picture.m_nKind == kKindAnimRle;
  return stack ? h / std::max(1, (int)m_Picture.m_wFrames) : h;
}

// Mode 1 travels from the bottom up: for a frame 900 high it starts at 300 and PanEnd is 0, and in
// other modes the two swap. Up to 600 high, both are 0 and nothing moves.
int CCGMode::PanStart() { return m_nPanMode == 1 ? std::max(0, FrameHeight() - 600) : 0; }
int CCGMode::PanEnd() { return m_nPanMode == 1 ? 0 : std::max(0, FrameHeight() - 600); }

// Draws the 800 by 600 window that starts at row y, without presenting it. A nonzero step also
// advances the animation, so redraws that must not move it pass 0.
void CCGMode::DrawPicture(int y, int step) {
  CBuffer* image = &m_Picture.m_Image;
  if (!m_DisplayView.m_pPixels || !image->m_pPixels) return;
  // A picture smaller than the screen shows on black.
  if (image->Width() < 800 || FrameHeight() < 600) FillRectColor(&m_DisplayView, 0, 0, 800, 600, 0);
  const int h = std::min(600, FrameHeight());
  if (m_Picture.m_nKind == kKindBgr24) {
    CopyImageRect(image, &m_DisplayView, 0, 0, 800, h, 0, y);
    return;
  }
  int length = 1;
  const int cell = FrameAtStep(m_wStep, &length);
  m_nCell = cell;
  // The base frame is read at row y and the overlay from its own frame in the stack: cell 2 of
  // frames 900 high at y 100 starts at row 1900.
  AlphaBlendBlit(image, &m_DisplayView, 0, 0, 800, h, 0, cell * FrameHeight() + y, image, 0, y);
  if (step) m_wStep = (int16_t)(m_wStep + 1 >= length ? 0 : m_wStep + 1);
}

// Looks up the frame for a step of the current track. A step past the end keeps the last entry,
// and without a usable table the length is 1 and the base frame is used.
int CCGMode::FrameAtStep(int step, int* length) {
  int cell = 0;
  AnimEntry track;
  const bool table = m_Picture.m_pAnimTable &&
                     FindAnimEntry(m_Picture.m_pAnimTable, m_Picture.m_dwAnimTableSize, m_wTrack, &track) &&
                     track.count > 0;
  if (table) cell = track.Cell(std::min<int>(step, track.count - 1));
  if (length) *length = table ? track.count : 1;
  const int frames = FrameHeight() ? m_Picture.m_Image.Height() / FrameHeight() : 1;
  // A cell that names no frame of the picture shows the base alone.
  return cell < 0 || cell >= frames ? 0 : cell;
}

// A track whose steps all lead to the same frame counts as still, which lets the viewer wait for
// input rather than redraw.
bool CCGMode::PictureAnimates() {
  if (m_Picture.m_nKind == kKindBgr24 || !m_Picture.m_Image.m_pPixels) return false;
  int length = 1;
  const int first = FrameAtStep(0, &length);
  for (int step = 1; step < length; step++)
    if (FrameAtStep(step, nullptr) != first) return true;
  return false;
}

int CCGMode::FadeDisplayToBlack() {
  CopyImageRect(&m_DisplayView, &m_AlbumBackup, 0, 0, 800, 600, 0, 0);
  return FadeToBlack(&m_AlbumBackup, m_dwStepTime);
}

// Seven blends, then a plain copy that brings the exact picture. The display is both an input and
// the output, so each blend builds on the one before. Returns 0 if the screen ended during a step,
// and 1 when there are no pixels to work on.
int CCGMode::Dissolve(CBuffer* source) {
  if (!m_DisplayView.m_pPixels || !source->m_pPixels) return 1;
  if (!g_bEffectCut && m_pTables) {
    for (int a = 32; a <= 224; a += 32) {
      const auto blend = [&] {
        BlendByTable(source->m_pPixels, m_DisplayView.m_pPixels, m_DisplayView.m_pPixels, 3200, 600, 0, 0, 0,
                     BlendSlice(a));
      };
      if (!FadeStep(blend, m_dwStepTime)) return 0;
      if (IsHeld(KEY_CTRL)) break;
    }
  }
  CopyImageRect(source, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  PresentWhole();
  return 1;
}

int CCGMode::DissolveToPicture() {
  // The picture drawn on the display goes to a work buffer, the old
  // picture back on the display, and the dissolve runs between them.
  CBuffer target;
  // Without the work buffer the picture appears at once, with no dissolve, and the viewer carries
  // on.
  if (target.Create(1, 800, 600) != 0) {
    target.Destroy();
    DrawPicture(m_nViewY, 0);
    PresentWhole();
    return 1;
  }
  CopyImageRect(&m_DisplayView, &m_AlbumBackup, 0, 0, 800, 600, 0, 0);
  // DrawPicture can write to the display alone, hence the detour; nothing is presented until the
  // old picture is back.
  DrawPicture(m_nViewY, 0);
  CopyImageRect(&m_DisplayView, &target, 0, 0, 800, 600, 0, 0);
  CopyImageRect(&m_AlbumBackup, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  int done = Dissolve(&target);
  target.Destroy();
  return done;
}

int CCGMode::Pan() {
  const int end = PanEnd();
  const int step = m_nPanMode == 1 ? -4 : 4;
  if (!g_bEffectCut) {
    for (;;) {
      const auto move = [&] {
        // The clamp makes the exact end reachable, which the loop's exit test needs: for a frame
        // 602 high the first step of 4 stops at 2. From 300 to 0 it takes 75 steps.
        m_nViewY = std::clamp(m_nViewY + step, 0, std::max(0, FrameHeight() - 600));
        DrawPicture(m_nViewY, 1);
      };
      if (!FadeStep(move, m_dwStepTime)) return 0;
      if (m_nViewY == end || IsHeld(KEY_CTRL)) break;
    }
  }
  // Also the landing point after Ctrl or with effects cut, so the view rests at the end position
  // in each case.
  m_nViewY = end;
  DrawPicture(m_nViewY, 1);
  PresentWhole();
  return 1;
}

void CCGMode::NextPicture() {
  PresentWhole();
  WaitKeyRelease(KEY_DECIDE);
  m_nVariant++;
  // Fails both after the item's last picture and on a bad file; either way the viewer goes through
  // black back to the gallery page.
  if (!LoadCGImage()) {
    if (FadeDisplayToBlack()) Dissolve(&m_Backup);
    m_nViewEnd = 2;
    return;
  }
  // The new picture at its pan's start, dissolved over the old one.
  m_nViewY = PanStart();
  if (!DissolveToPicture()) return;
  if (!Pan()) return;
  WaitKeyRelease(KEY_DECIDE);
}

void CCGMode::LeaveViewer() {
  WaitKeyRelease(KEY_CANCEL);
  if (FadeDisplayToBlack()) Dissolve(&m_Backup);
  m_nViewEnd = 2;
  WaitKeyRelease(KEY_CANCEL);
}

void CCGMode::ViewCG() {
  // Must be taken before the picture is drawn; NextPicture, LeaveViewer and the end of this method
  // bring the page back from it.
  CopyImageRect(&m_DisplayView, &m_Backup, 0, 0, 800, 600, 0, 0);
  m_nVariant = 0;
  m_nViewEnd = 0;
  m_nItemStart = FindGroupStart(m_nPage * kGallerySlots + m_nHovered - kGalleryFirstThumb);
  // A locked item ends here, as LoadCGImage finds no seen entry in it.
  if (m_nItemStart < 0 || !LoadCGImage()) {
    m_nViewEnd = 2;
  } else {
    const int group = Entry(m_nItemStart)->group;
    bool shown = FadeDisplayToBlack() != 0;
    const int mode = CGPanMode(group);
    // An unlisted group keeps mode 0, which is restored at the end of each view.
    if (mode >= 0) m_nPanMode = mode;
    m_nViewY = PanStart();
    // The picture at its start position, dissolved in from black.
    if (shown) shown = DissolveToPicture() != 0;
    if (shown && Pan()) PumpAndWait();
  }

  // The positions matter: 0 is decide and 1 is cancel in the tests below, and the first key found
  // held wins over later ones.
  static constexpr int kBits[] = {KEY_DECIDE, KEY_CANCEL, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_CTRL};
  DWORD idle = 0;
  while (m_nViewEnd == 0 && PumpAndWait(idle)) {
    DWORD now = GetProgramTime();
    const bool animates = PictureAnimates();
    if (animates && now - m_dwLastStep >= m_dwStepTime) {
      m_dwLastStep = now;
      // The pan is over by now, so the animation plays at its resting position.
      DrawPicture(PanEnd(), 1);
      PresentWhole();
    }
    int held = -1;
    POINT pt{0, 0};
    if (m_pKeyManager)
      for (int i = 0; i < 7 && held < 0; i++)
        if (m_pKeyManager->Check(kBits[i], &pt)) held = i;
    if (held == 0)
      NextPicture();
    else if (held == 1)
      LeaveViewer();
    if (m_bPresentScaled == 1 && g_nDisplayMode == 1 && g_app.m_pPresenter) PresentFrame(nullptr, nullptr);
    if (m_pKeyManager) {
      ClientToGame(&pt);
      m_nPointerX = pt.x;
      m_nPointerY = pt.y;
    }
    // Nothing here follows the pointer or the other keys: the next pass
    // comes at once after decide or cancel acted, else a still picture
    // waits for input and an animated one until its next step.
    const DWORD sinceStep = GetProgramTime() - m_dwLastStep;
    if (held == 0 || held == 1) idle = 0;
    else if (!animates) idle = kScreenIdleMs;
    else idle = sinceStep < m_dwStepTime ? m_dwStepTime - sinceStep : 0;
  }

  // Puts the page back even if the loop ended without a dissolve; the buttons are then redrawn
  // from a fresh scan.
  CopyImageRect(&m_Backup, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  m_nPanMode = 0;
  ScanUnlocked();
  DrawAllButtons();
  PresentWhole();
}
