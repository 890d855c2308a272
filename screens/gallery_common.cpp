/*
 * Holds what the gallery screens share: the button layout, list loading, pointer movement, drawing
 * and the screen class itself. RunGallery loads the current list, makes the buffers, calls Run and
 * releases everything again. Frame follows the pointer and redraws on a hover change; OnDecide
 * switches album or page itself and passes the return button and the thumbnails to DecideItem. The
 * free functions take buttons, album and page as arguments, while CGalleryMode supplies them from
 * its members. Button numbers index one table throughout, so the code depends on the table's
 * order.
 */
#include "screens/gallery_common.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/report.h"
#include "gfx/blit.h"
#include "gfx/images.h"
#include "script/lists.h"
#include "sound/sound.h"

// Albums 0-9 down the left, pages 10-19 along the top, return, then the
// 3 x 3 thumbnails. The tenth page's button lies one step (48 pixels) right
// of the ninth's, so that it can be hovered and chosen. Albums 0-4 are tabs
// 70 pixels wide in the column left of the thumbnails (wider, they would lie
// over the first column of thumbnails, take its pointer and be drawn over
// it), with their looks side by side in the chip at the tab's width. Albums
// 5-9 reach over parts of thumbnails 6 and 8: the thumbnails are hit-tested
// ahead of them and drawn over them.
const ButtonInfo g_aGalleryButtons[kGalleryButtons] = {
    {0, 70, 70, 88, 0, 0, 70, 0, 140, 0, 0, 0, 0, 0},
    {0, 164, 70, 88, 0, 88, 70, 88, 140, 88, 0, 0, 0, 0},
    {0, 257, 70, 88, 0, 176, 70, 176, 140, 176, 0, 0, 0, 0},
    {0, 351, 70, 88, 0, 264, 70, 264, 140, 264, 0, 0, 0, 0},
    {0, 445, 70, 88, 0, 352, 70, 352, 140, 352, 0, 0, 0, 0},
    {0, 365, 184, 48, 0, 240, 184, 240, 368, 240, 0, 0, 0, 0},
    {6, 423, 184, 48, 0, 288, 184, 288, 368, 288, 0, 0, 0, 0},
    {577, 465, 72, 104, 504, 0, 504, 104, 504, 208, 392, 144, 0, 0},
    {655, 465, 72, 104, 576, 0, 576, 104, 576, 208, 448, 144, 0, 0},
    {733, 465, 72, 104, 648, 0, 648, 104, 648, 208, 504, 144, 0, 0},
    {245, 20, 32, 32, 0, 256, 0, 224, 0, 192, 0, 256, 0, 0},
    {293, 20, 32, 32, 32, 256, 32, 224, 32, 192, 32, 256, 0, 0},
    {341, 20, 32, 32, 64, 256, 64, 224, 64, 192, 64, 256, 0, 0},
    {389, 20, 32, 32, 96, 256, 96, 224, 96, 192, 96, 256, 0, 0},
    {437, 20, 32, 32, 128, 256, 128, 224, 128, 192, 128, 256, 0, 0},
    {485, 20, 32, 32, 160, 256, 160, 224, 160, 192, 160, 256, 0, 0},
    {533, 20, 32, 32, 192, 256, 192, 224, 192, 192, 192, 256, 0, 0},
    {581, 20, 32, 32, 224, 256, 224, 224, 224, 192, 224, 256, 0, 0},
    {629, 20, 32, 32, 256, 256, 256, 224, 256, 192, 256, 256, 0, 0},
    {677, 20, 32, 32, 288, 256, 288, 224, 288, 192, 288, 256, 0, 0},
    {683, 540, 72, 24, 216, 120, 216, 144, 216, 168, 216, 168, 0, 0},
    {95, 95, 160, 120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {290, 95, 160, 120, 160, 0, 160, 0, 160, 0, 160, 0, 0, 0},
    {485, 95, 160, 120, 320, 0, 320, 0, 320, 0, 320, 0, 0, 0},
    {95, 239, 160, 120, 0, 120, 0, 120, 0, 120, 0, 120, 0, 0},
    {290, 239, 160, 120, 160, 120, 160, 120, 160, 120, 160, 120, 0, 0},
    {485, 239, 160, 120, 320, 120, 320, 120, 320, 120, 320, 120, 0, 0},
    {95, 382, 160, 120, 0, 240, 0, 240, 0, 240, 0, 240, 0, 0},
    {290, 382, 160, 120, 160, 240, 160, 240, 160, 240, 160, 240, 0, 0},
    {485, 382, 160, 120, 320, 240, 320, 240, 320, 240, 320, 240, 0, 0},
};

namespace {

// The loose list "name" in the running program's folder, or its path.
int ListPath(char* out, size_t capacity, const char* name) {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine) return 0;
  return MakeGamePath(out, capacity, engine->m_pathRunning.GetDirectory(), name);
}

HANDLE OpenLooseList(const char* name) {
  char path[1024];
  if (!ListPath(path, sizeof path, name)) return INVALID_HANDLE_VALUE;
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A loose file counts first, then a member of the script archive. Only a size of -1 means absent,
// so an empty member still exists.
int ListExists(const char* name) {
  HANDLE file = OpenLooseList(name);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return 1;
  }
  CKivBase* engine = g_app.m_pEngine;
  return engine && engine->m_ScrArc.GetSize(name) != -1 ? 1 : 0;
}

}  // namespace

// Tries all ten numbers without stopping at a gap: lists 0, 1 and 3 give 3. Album tabs are offered
// by index below a count, so lists should be numbered from 0 without gaps.
int CountGalleryLists(const char* format) {
  int count = 0;
  for (int k = 0; k < 10; k++) {
    char name[32];
    snprintf(name, sizeof name, format, k);
    if (ListExists(name)) count++;
  }
  return count;
}

// A loose file takes precedence over the archive member. The block comes from EngineAlloc and
// passes to the caller. Null means failure, with a message already shown; an empty list is a valid
// pointer with *size 0.
BYTE* LoadGalleryList(HWND hWnd, const char* name, DWORD* size, const char* missingText, const char* memoryText) {
  *size = 0;
  HANDLE file = OpenLooseList(name);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD bytes = GetFileSize(file, nullptr);
    // One byte is requested for an empty file, so that null can only mean failure. An unreadable
    // file size ends in the same branch as a failed allocation.
    BYTE* data = bytes == INVALID_FILE_SIZE ? nullptr : static_cast<BYTE*>(EngineAlloc(bytes ? bytes : 1));
    if (!data) {
      CloseHandle(file);
      MessageBoxA(hWnd, memoryText, "メッセージ", MB_OK);
      return nullptr;
    }
    DWORD read = 0;
    // A short read is accepted: the size shrinks to the bytes that arrived.
    if (bytes && (!ReadFile(file, data, bytes, &read, nullptr) || read != bytes)) bytes = read;
    CloseHandle(file);
    *size = bytes;
    return data;
  }
  CKivBase* engine = g_app.m_pEngine;
  // Without an engine there is no archive to ask, which is treated like a missing member.
  int bytes = engine ? engine->m_ScrArc.GetSize(name) : -1;
  if (bytes == -1) {
    char path[1024];
    // Collects the places searched, for the fault report only; the player sees just missingText.
    std::vector<std::string> tried;
    if (ListPath(path, sizeof path, name)) tried.push_back(ShownPath(path));
    if (engine) tried.push_back(ShownMember(engine->m_ScrArc, name));
    ReportFault(FaultTopic::kFile, missingText, "the list file at one of the places tried", tried);
    MessageBoxA(hWnd, missingText, "メッセージ", MB_OK);
    return nullptr;
  }
  BYTE* data = static_cast<BYTE*>(EngineAlloc(bytes > 0 ? (size_t)bytes : 1));
  if (!data) {
    MessageBoxA(hWnd, memoryText, "メッセージ", MB_OK);
    return nullptr;
  }
  // An empty or unreadable member counts as an empty list.
  int read = bytes > 0 ? engine->m_ScrArc.Read(name, data, (DWORD)bytes) : 0;
  *size = read > 0 ? (DWORD)read : 0;
  return data;
}

namespace {

// Equal names with ASCII letters of either case; other bytes as they are.
bool SameNameIgnoringCase(const char* a, const char* b, size_t limit) {
  // Stops at the first difference or at a shared terminator. Names equal over all of limit bytes
  // count as equal.
  for (size_t i = 0; i < limit; i++) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
  return true;
}

}  // namespace

// The variable only has to exist; its value is not looked at, unlike in IsEndingReached.
int IsUnlockName(const char* name) {
  char wanted[32];
  // Keeps at most 31 characters plus the terminator, so a longer name is looked up by its first
  // 31.
  snprintf(wanted, sizeof wanted, "%.*s", 31, name);
  for (NamedValue* node = g_pGlobalVarList; node; node = node->next)
    if (SameNameIgnoringCase(node->name, wanted, sizeof wanted)) return 1;
  return 0;
}

int HitTestGallery(const ButtonInfo* buttons, int px, int py, const std::function<bool(int)>& offered) {
  // Point (100, 450) lies in both thumbnail 27 and album 6; the thumbnail wins while it is
  // offered, otherwise the album tab gets its turn.
  const int thumb = HitTestButtons(buttons, kGalleryFirstThumb, kGallerySlots, px, py, offered);
  return thumb != kNoButton ? thumb : HitTestButtons(buttons, 0, kGalleryFirstThumb, px, py, offered);
}

// Gives the button to move to, or -1 to stay. Most results are not checked for being usable;
// MoveGalleryPointer tests the state word before it moves.
int GalleryNeighbour(int keyBit, int hovered, const ButtonInfo* buttons, int album, int albumCount, int page,
                     int pageCount, int replay) {
  (void)album;
  const int h = hovered;
  // With nothing hovered, any direction starts at the first thumbnail.
  if (h == kNoButton || h < 0 || h >= kGalleryButtons) return kGalleryFirstThumb;
  const bool up = keyBit == KEY_UP, down = keyBit == KEY_DOWN, left = keyBit == KEY_LEFT, right = keyBit == KEY_RIGHT;
  if (h < 10) {
    // Albums form a column: up and down stop at its ends without wrapping, right enters the
    // thumbnails, left stays.
    if (up) return h == 0 ? -1 : h - 1;
    if (down) return h + 1 >= albumCount ? -1 : h + 1;
    if (right) return kGalleryFirstThumb;
    return -1;
  }
  if (h < 20) {
    const int p = h - 10;
    // Pages form a row: left and right stop at its ends, down enters the thumbnails, up stays.
    if (down) return kGalleryFirstThumb;
    if (left) return p == 0 ? -1 : h - 1;
    if (right) return p + 1 >= pageCount ? -1 : h + 1;
    return -1;
  }
  if (h == kGalleryReturn) {
    if (!up) return -1;
    // Searches the first thumbnail column from the bottom up, so the pointer lands on the lowest
    // one whose state is 1.
    for (int t : {27, 24, 21})
      if (buttons[t].state == 1) return t;
    return -1;
  }
  // Button 25 is slot 4, row 1, column 1: up gives 22, down 28 or the return button, left 24,
  // right 26.
  const int slot = h - kGalleryFirstThumb, row = slot / 3, column = slot % 3;
  if (up) {
    if (row > 0) return h - 3;
    // From the top row, up goes to the current page's button, on page 2 button 12. With a single
    // page this happens only when replay is set.
    return replay || pageCount > 1 ? 10 + page : -1;
  }
  if (down) {
    // The bottom row, or a thumbnail with nothing usable below it, leads down to the return
    // button.
    if (row == 2) return kGalleryReturn;
    return buttons[h + 3].state == 1 ? h + 3 : kGalleryReturn;
  }
  if (left) return column == 0 ? -1 : h - 1;
  if (right) return column == 2 ? -1 : h + 1;
  return -1;
}

// Tabs and page buttons appear only when there is more than one to choose from. With 20 items on
// page 2, slots 18 and 19 exist, so only thumbnails 21 and 22 are offered.
int IsGalleryButtonOffered(int b, int albumCount, int pageCount, int page, int items) {
  if (b < 0 || b >= kGalleryButtons) return 0;
  if (b < 10) return albumCount > 1 && b < albumCount;
  if (b < 20) return pageCount > 1 && b - 10 < pageCount;
  if (b == kGalleryReturn) return 1;
  return page * kGallerySlots + (b - kGalleryFirstThumb) < items;
}

void InitGalleryViews(const SurfaceDesc& display, const SurfaceDesc& base, const SurfaceDesc& previous,
                      CBuffer* displayView, CBuffer* backView, CBuffer* prevView) {
  InitImageHeader(displayView, 800, 32, 600, display.pBits);
  InitImageHeader(backView, 800, 32, 600, base.pBits);
  // Saves the display into the base surface before the gallery draws over it; skipped when either
  // has no pixels.
  if (displayView->m_pPixels && backView->m_pPixels) CopyImageRect(displayView, backView, 0, 0, 800, 600, 0, 0);
  InitImageHeader(prevView, 800, 32, 600, previous.pBits);
}

int CreateGalleryBuffers(IProgMode* screen, CBuffer* background, CBuffer* chip, CBuffer* sheet, CBuffer* locked,
                         CBuffer* backup, CBuffer* last, const char* lastFailText) {
  // Stops at the first failure and leaves the buffers already made; the caller has to destroy
  // them, as RunGallery does.
  return screen->CreateOwnBuffer(background, 800, 600, "Back Surface の作成に失敗しました。") &&
         screen->CreateOwnBuffer(chip, 376, 288, "Chip Surface の作成に失敗しました。") &&
         screen->CreateOwnBuffer(sheet, 480, 360, "CGボタン Surface の作成に失敗しました。") &&
         screen->CreateOwnBuffer(locked, 160, 120, "CGボタン（非選択）Surface の作成に失敗しました。") &&
         screen->CreateOwnBuffer(backup, 800, 600, "Backup Surface の作成に失敗しました。") &&
         screen->CreateOwnBuffer(last, 800, 600, lastFailText);
}

void StopGalleryVoice() {
  SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
  // The flag is set before the channel is stopped, and only when the channel holds a name.
  if (voice.m_szName[0]) voice.m_bEndPosted = 1;
  SoundStopChannel(SOUND_VOICE);
}

void DrawGalleryChip(const ButtonInfo& b, int lookX, int lookY, CBuffer* background, CBuffer* chip, CBuffer* target) {
  // The background goes back first because the look is blended: without it, a new look would mix
  // with the one drawn before.
  CopyImageRect(background, target, b.x, b.y, b.w, b.h, b.x, b.y);
  AlphaBlend32(chip, target, b.x, b.y, b.w, b.h, lookX, lookY);
}

void DrawGalleryChipButton(const ButtonInfo& b, int button, bool hovered, int pressed, int album, int page,
                           CBuffer* background, CBuffer* chip, CBuffer* target) {
  if (!hovered)
    DrawGalleryChip(b, b.normalX, b.normalY, background, chip, target);
  else if (!pressed)
    DrawGalleryChip(b, b.hoverX, b.hoverY, background, chip, target);
  else
    DrawGalleryChip(b, b.pressedX, b.pressedY, background, chip, target);
  // Drawn last so the current album and page keep the pressed look even when not hovered. The
  // background is restored again, so nothing of the earlier look shows through.
  if (button == album || button == 10 + page) DrawGalleryChip(b, b.pressedX, b.pressedY, background, chip, target);
}

// Only the current buttons restore their background. The others and the return button are blended
// straight on, so the target must already hold the bare background beneath them.
void DrawGalleryRows(const ButtonInfo* buttons, int albumCount, int album, int pageCount, int page,
                     CBuffer* background, CBuffer* chip, CBuffer* target) {
  auto row = [&](int first, int count, int current) {
    // A single album or page gets no buttons, in step with IsGalleryButtonOffered.
    if (count <= 1) return;
    for (int i = 0; i < count && i < 10; i++) {
      const ButtonInfo& b = buttons[first + i];
      if (i == current)
        DrawGalleryChip(b, b.pressedX, b.pressedY, background, chip, target);
      else
        AlphaBlend32(chip, target, b.x, b.y, b.w, b.h, b.normalX, b.normalY);
    }
  };
  row(10, pageCount, page);
  row(0, albumCount, album);
  const ButtonInfo& r = buttons[kGalleryReturn];
  AlphaBlend32(chip, target, r.x, r.y, r.w, r.h, r.normalX, r.normalY);
}

void DrawGalleryThumb(const ButtonInfo& b, int unlocked, int level, CBuffer* sheet, CBuffer* locked, int composite,
                      CBuffer* target) {
  // An unlocked item uses its own cell of the sheet; a locked one uses the shared picture from its
  // top left corner. Both are darkened by the same level.
  if (unlocked)
    TintDrawPacked(sheet, target, b.x, b.y, b.w, b.h, b.normalX, b.normalY, BlackTint(level), composite);
  else
    TintDrawPacked(locked, target, b.x, b.y, b.w, b.h, 0, 0, BlackTint(level), composite);
}

// The format must take two integers, album first and then page.
int LoadGalleryPicture(const char* format, int album, int page, CBuffer* buffer) {
  char name[32];
  snprintf(name, sizeof name, format, album, page);
  return LoadBmpToBuffer(name, buffer);
}

void MoveGalleryPointer(IProgMode* screen, int keyBit, const ButtonInfo* buttons, int hovered, int album,
                        int albumCount, int page, int pageCount, int replay) {
  // Waiting for the release first gives one step per key press.
  screen->WaitKeyRelease(keyBit);
  const int next = GalleryNeighbour(keyBit, hovered, buttons, album, albumCount, page, pageCount, replay);
  // Moves the real pointer and leaves the hover alone; HitTest picks up the new button from the
  // pointer position later.
  if (next >= 0 && buttons[next].state == 1) SetCursorGamePos(ButtonCentre(buttons[next]));
  screen->WaitKeyRelease(keyBit);
}

// ---- the screen ----------------------------------------------------------------------
CGalleryMode::CGalleryMode(const char* backgroundFormat, const char* sheetFormat)
    : m_hMsgWnd(nullptr),
      m_nPageCount(0),
      m_nHovered(kNoButton),
      m_nLastHovered(kNoButton),
      m_nAlbum(0),
      m_nAlbumCount(0),
      m_bComposite(0),
      m_pszBackgroundFormat(backgroundFormat),
      m_pszSheetFormat(sheetFormat) {
  m_bWaitsForInput = 1;
  // Each screen works on its own copy, so changes to state words leave the constant table as it
  // was.
  memcpy(m_aButtons, g_aGalleryButtons, sizeof m_aButtons);
}

// Gives 0 when the window is closing or the list or a buffer fails, and 1 after the screen has
// run, whatever m_nResult says. *inPass is written only on the way to 1, so the caller may use it
// only then.
int CGalleryMode::RunGallery(CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display, const SurfaceDesc& base,
                             const SurfaceDesc& previous, CKeyManager* keyManager, CBuffer* last,
                             const char* lastFailText, int* inPass) {
  if (m_bCloseRequested) return 0;
  Attach(hWnd, hookList, display, keyManager);
  m_hMsgWnd = hWnd;
  CountLists();
  if (!LoadList()) return 0;

  InitGalleryViews(display, base, previous, &m_DisplayView, &m_BackView, &m_PrevView);
  if (!CreateGalleryBuffers(this, &m_Background, &m_Chip, &m_Sheet, &m_Locked, &m_Backup, last, lastFailText)) {
    // Also clears up after a partial creation; the list is already loaded here and must be freed
    // too.
    DestroyBuffers();
    FreeList();
    return 0;
  }

  *inPass = SaveInPass();
  m_Font.Create(display.hDC, 16, 0);
  ShowPreviousPicture(&m_PrevView, &m_DisplayView);
  Run();

  StopGalleryVoice();
  m_Font.Restore();
  DestroyBuffers();
  FreeList();
  return 1;
}

int CGalleryMode::LoadAlbumPicture(const char* format, CBuffer* buffer) {
  return LoadGalleryPicture(format, m_nAlbum, Page(), buffer);
}

int CGalleryMode::IsOffered(int button) {
  return IsGalleryButtonOffered(button, m_nAlbumCount, m_nPageCount, Page(), ItemCount());
}

void CGalleryMode::HitTest() {
  m_nHovered = HitTestGallery(m_aButtons, m_nPointerX, m_nPointerY, [this](int b) { return IsOffered(b) != 0; });
}

void CGalleryMode::DrawAllButtons() {
  // Thumbnails go first; DrawChipButton then puts back on top those that a tab drawn later would
  // cover.
  for (int b = kGalleryFirstThumb; b < kGalleryButtons; b++) DrawButton(b, 0);
  for (int b = 0; b < kGalleryFirstThumb; b++) DrawButton(b, 0);
}

void CGalleryMode::DrawChipButton(int button, int pressed, CBuffer* target) {
  if (!IsOffered(button)) return;
  const ButtonInfo& b = m_aButtons[button];
  DrawGalleryChipButton(b, button, button == m_nHovered, pressed, m_nAlbum, Page(), &m_Background, &m_Chip, target);
  // Restoring the background under a chip button wipes whatever overlaps it, so those thumbnails
  // are redrawn. Album 5 (y 365 to 412) meets thumbnail 27 (from y 382) but not 24, which ends at
  // y 358. Edges that merely touch do not count.
  for (int t = kGalleryFirstThumb; t < kGalleryButtons; t++) {
    const ButtonInfo& c = m_aButtons[t];
    if (IsOffered(t) && b.x < c.x + c.w && c.x < b.x + b.w && b.y < c.y + c.h && c.y < b.y + b.h)
      DrawButton(t, 0, target);
  }
}

void CGalleryMode::Frame() {
  HitTest();
  // Nothing is drawn or presented while the hover stays the same.
  if (m_nHovered == m_nLastHovered) return;
  // m_nHovered already holds the new button, so the old one is drawn unhovered. Either number can
  // be kNoButton, which DrawButton has to accept.
  DrawButton(m_nLastHovered, 0);
  DrawButton(m_nHovered, 0);
  m_nLastHovered = m_nHovered;
  PresentWhole();
}

void CGalleryMode::OnDecide() {
  // The hover follows the pointer to where the press is (the pass may have
  // read the pointer just before a jump to the press).
  POINT pt;
  GetCursorGamePos(&pt);
  m_nPointerX = pt.x;
  m_nPointerY = pt.y;
  Frame();
  const int b = m_nHovered;
  if (b == kNoButton) {
    PresentWhole();
    WaitKeyRelease(KEY_DECIDE);
    return;
  }
  // Choosing the current album does nothing, whereas choosing the current page loads and draws it
  // again.
  if (b < 10 && b == m_nAlbum) return;
  DrawButton(b, 1);
  PresentWhole();
  WaitKeyRelease(KEY_DECIDE);
  if (b < 10) {
    // Set before the pictures are loaded, because LoadAlbumPicture builds their names from it.
    m_nAlbum = b;
    // A list that cannot be loaded (the message is shown) ends the screen:
    // the previous list is gone.
    if (!LoadList()) {
      m_nResult = -1;
      m_bRunning = 0;
      return;
    }
    // Back to the first page before the scan and the picture names use it; the new album may have
    // fewer pages than the old one.
    Page() = 0;
    // Rounds up: 20 items give 3 pages, 18 give 2 and none give 0.
    m_nPageCount = ItemCount() / kGallerySlots + (ItemCount() % kGallerySlots ? 1 : 0);
    ScanUnlocked();
    if (!LoadAlbumPicture(m_pszBackgroundFormat, &m_Background) || !LoadAlbumPicture(m_pszSheetFormat, &m_Sheet)) {
      m_nResult = -1;
      m_bRunning = 0;
      return;
    }
    RedrawAll();
  } else if (b < 20) {
    Page() = b - 10;
    ScanUnlocked();
    // A page change replaces only the thumbnail sheet. The background stays loaded, so redrawing
    // the buttons is enough and RedrawAll is not needed.
    if (!LoadAlbumPicture(m_pszSheetFormat, &m_Sheet)) {
      m_nResult = -1;
      m_bRunning = 0;
      return;
    }
    DrawAllButtons();
  } else if (!DecideItem(b)) {
    // When DecideItem gives 0, the closing present and key wait are skipped.
    return;
  }
  PresentWhole();
  WaitKeyRelease(KEY_DECIDE);
}
