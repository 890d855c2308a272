/*
 * Runs the save screen (mode 0) and the load screen (mode 1), and writes the quick save without
 * showing a screen. Execute copies the display into the base view, which later serves as thumbnail
 * source and as the picture to return to, then makes the buffers and calls Run. Load reads the
 * slot headers and pictures and draws the page; Frame and the key handlers redraw what changes.
 * Picking a slot enters ConfirmSlot, a second loop inside the first, where ExecuteSaveLoad does
 * the work. The preview and the thumbnail being saved share m_Capture, so a failed save has to
 * refill it.
 */
#include "screens/save_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/anti_font.h"
#include "gfx/blit.h"
#include "gfx/images.h"
#include "gfx/scale.h"
#include "scene/saved_game.h"
#include "scene/scene_entries.h"
#include "screens/msg_mode.h"
#include "script/lists.h"
#include "script/system.h"

// The order of the rows is fixed by the code: 0-9 are the slots of a page, 10-19 the page buttons,
// 20 leaves the screen, 21 is the mark of the newest save, 22 the preview area, 23 the quick-save
// slot and 24-26 the panel with yes and no. Row 21 is placed relative to a slot, so on slot 0 the
// mark lies at 13 + 328, 369 + 27 = 341,396. The looks of rows 24-26 are cut from m_Dialog, those
// of the buttons and the mark from m_Chips.
const ButtonInfo g_aSaveModeButtons[kSaveModeButtons] = {
    {13, 369, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {13, 413, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {13, 457, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {13, 501, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {13, 545, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {404, 369, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {404, 413, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {404, 457, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {404, 501, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {404, 545, 376, 40, 0, 0, 0, 40, 0, 80, 0, 80, 0, 0},
    {13, 332, 32, 32, 0, 120, 0, 152, 0, 184, 0, 184, 0, 0},
    {61, 332, 32, 32, 32, 120, 32, 152, 32, 184, 32, 184, 0, 0},
    {109, 332, 32, 32, 64, 120, 64, 152, 64, 184, 64, 184, 0, 0},
    {157, 332, 32, 32, 96, 120, 96, 152, 96, 184, 96, 184, 0, 0},
    {205, 332, 32, 32, 128, 120, 128, 152, 128, 184, 128, 184, 0, 0},
    {253, 332, 32, 32, 160, 120, 160, 152, 160, 184, 160, 184, 0, 0},
    {301, 332, 32, 32, 192, 120, 192, 152, 192, 184, 192, 184, 0, 0},
    {349, 332, 32, 32, 224, 120, 224, 152, 224, 184, 224, 184, 0, 0},
    {397, 332, 32, 32, 256, 120, 256, 152, 256, 184, 256, 184, 0, 0},
    {445, 332, 32, 32, 288, 120, 288, 152, 288, 184, 288, 184, 0, 0},
    {507, 332, 96, 32, 320, 120, 320, 152, 320, 184, 320, 184, 0, 0},
    {328, 27, 40, 10, 376, 110, 376, 110, 376, 110, 376, 110, 0, 0},
    {360, 16, 400, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {616, 325, 172, 40, 0, 216, 0, 256, 0, 296, 0, 296, 0, 0},
    {228, 220, 344, 160, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {276, 322, 96, 32, 0, 160, 0, 192, 0, 224, 0, 224, 0, 0},
    {428, 322, 96, 32, 96, 160, 96, 192, 96, 224, 96, 224, 0, 0},
};

namespace {

constexpr int kPreviewX = 360, kPreviewY = 16, kPreviewW = 400, kPreviewH = 300;
constexpr int kPanelRow = 24;
// The corner of table row 24. DrawConfirmButton subtracts it to find a button's place inside the
// panel picture, so the two must agree.
constexpr int kPanelX = 228, kPanelY = 220;
constexpr int kYes = 1, kNo = 2;
constexpr int kCommentBytes = 31;  // the comment of a saved game, without its NUL
// In 800x600 game coordinates, inside the panel; the box for the scaled display derives its place
// from the same numbers.
constexpr int kEditX = 282, kEditY = 292, kEditW = 236, kEditH = 20;
constexpr int kWindowEditId = 100, kScaledEditId = 101;
constexpr DWORD kThumbnailBytes = 400 * 300 * 4;
const char kNoDate[] = "----/--/-- --:--";

// Bytes are compared in pairs and a difference returns before the NUL test, so strings of unequal
// length stop at the shorter one's NUL and nothing behind it is read.
bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (;; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
    if (!x) return true;
  }
}

// Opens existing files without creating one. Writing is not shared, so the open fails while
// another handle has the file open for writing. The caller closes the handle.
HANDLE OpenForReading(const char* path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The label of a slot: "No.%02d" with slot + 1, "No.00" for slot 99.
void SlotLabel(int slot, char* out, size_t size) {
  snprintf(out, size, "No.%02d", slot == 99 ? 0 : slot + 1);
}

// The text of a box (at most 96 bytes).
std::string EditText(CChildEditWnd* box) {
  // EM_GETLINE takes the room from the first word of the buffer and does not terminate what it
  // copies, so the length comes from its return value. A value outside 0 to 97 counts as an empty
  // text.
  char buffer[100] = {};
  WORD room = 97;
  memcpy(buffer, &room, sizeof room);
  LRESULT n = box->m_hWnd ? SendMessageA(box->m_hWnd, EM_GETLINE, 0, (LPARAM)buffer) : 0;
  if (n < 0 || n > 97) n = 0;
  if (!box->m_hWnd) buffer[0] = 0;
  return std::string(buffer, (size_t)n);
}

void SetEditText(CChildEditWnd* box, const char* text) {
  if (!box->m_hWnd) return;
  SendMessageA(box->m_hWnd, WM_SETTEXT, 0, (LPARAM)text);
}

void FocusMainWindow() {
  if (g_app.m_pWindow) g_app.m_pWindow->SetFocus();
}

}  // namespace

// ---- helpers ------------------------------------------------------------------------------
void SaveSlotFilePath(int slot, int thumbnail, char* out, size_t size) {
  // A path that cannot be built leaves an empty string in out; with size 0 nothing is written.
  if (!SavedGamePath(slot, thumbnail, out, size) && size) out[0] = 0;
}

void MakeThumbnail(CBuffer* capture, CBuffer* source, int w, int h) {
  if (!capture->m_pPixels || !source->m_pPixels) return;
  memset(capture->m_pPixels, 0, (size_t)capture->m_nStride * capture->Height());
  // Exact multiples take the fixed scalers: 800x600 is halved and 1600x1200 quartered. Another
  // size, such as 1024x768, is stretched to 400x300.
  if (w % 400 == 0 && h % 300 == 0 && w / 400 == 2 && h / 300 == 2)
    DownscaleHalf(capture, source, 0, 0, 400, 300, 0, 0);
  else if (w % 400 == 0 && h % 300 == 0 && w / 400 == 4 && h / 300 == 4)
    DownscaleQuarter(capture, source, 0, 0, 400, 300, 0, 0);
  else
    StretchBlit(capture, 0, 0, 400, 300, source, 0, 0, w, h, 0);
}

// Returns the longest prefix, in bytes, that fits maxBytes and ends between characters. With a
// limit of 31, thirty ASCII bytes followed by a two-byte character give 30, as the character would
// need byte 32.
size_t Cp932Cut(const char* text, size_t length, size_t maxBytes) {
  size_t i = 0;
  while (i < length) {
    size_t step = IsSjisLeadByte((uint8_t)text[i]) ? 2 : 1;
    // A lead byte without its trail byte is cut as well.
    if (i + step > maxBytes || i + step > length) break;
    i += step;
  }
  return i;
}

// ---- the screen ----------------------------------------------------------------------------
CSaveMode::CSaveMode()
    : m_hMainWnd(nullptr),
      m_nPage(0),
      m_nHovered(kNoButton),
      m_nLastDrawn(kNoButton),
      m_nNewest(kNoButton),
      m_nMode(0),
      m_nPanelHovered(kNoButton),
      m_nPanelLastDrawn(kNoButton),
      m_nPanelAnswer(0),
      m_hArrow(nullptr),
      m_aSlots{},
      m_Quick{},
      m_bEnter(0),
      m_bEditShown(0) {
  // A member of the base class cannot stand in this constructor's initializer list, so it is set
  // in the body.
  m_bWaitsForInput = 1;
}

CSaveMode::~CSaveMode() { DestroyBuffers(); }

void CSaveMode::DestroyBuffers() {
  // Execute releases the buffers when it ends and the destructor comes here again, so Destroy has
  // to accept a buffer that is already released.
  for (CBuffer* b : {&m_Background, &m_Chips, &m_Dialog, &m_Capture, &m_Backup}) b->Destroy();
}

int CSaveMode::Execute(HWND hWnd, const SurfaceDesc& base, const SurfaceDesc& display, const SurfaceDesc* previous,
                       CKeyManager* keyManager, CWinHookList* hookList, int mode) {
  m_hArrow = LoadCursorA(nullptr, IDC_ARROW);
  // Checked before Attach, so a screen that was closed earlier does not join the hook list again.
  if (m_bCloseRequested) return -1;
  Attach(hWnd, hookList, display, keyManager);
  m_hMainWnd = hWnd;
  m_nMode = mode;

  // The three views are headers over surfaces owned elsewhere, so DestroyBuffers leaves them out.
  InitImageHeader(&m_DisplayView, 800, 32, 600, display.pBits);
  InitImageHeader(&m_BaseView, 800, 32, 600, base.pBits);
  // The source comes first: the game's picture goes from the display into the base view before the
  // menu is drawn over it. The restore at the end and the thumbnail of a save both read it from
  // there.
  if (m_DisplayView.m_pPixels && m_BaseView.m_pPixels)
    CopyImageRect(&m_DisplayView, &m_BaseView, 0, 0, 800, 600, 0, 0);
  InitImageHeader(&m_PrevView, 800, 32, 600, previous ? previous->pBits : nullptr);

  // What was made before a failure is given back at once.
  if (!CreateOwnBuffer(&m_Background, 800, 600, "Back Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Chips, 416, 336, "Chip Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Dialog, 344, 256, "YesNo Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Capture, 400, 300, "Capture Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Backup, 800, 600, "Backup Surface の作成に失敗しました。")) {
    DestroyBuffers();
    return -1;
  }

  const int inPass = SaveInPass();
  m_Font.Create(display.hDC, 12, 0);
  Run();

  m_Font.Restore();
  HideCommentEdits();
  DestroyBuffers();
  // The answer becomes 1 after a load that succeeded, so cancelled and failed loads take the other
  // branch and get the game's picture back. If the window closed, m_nResult is -1 and the present
  // there does nothing.
  if (m_nMode == 1 && m_nPanelAnswer == 1) {
    // The loaded game draws its own scene.
    StopWaitSe();
    if (CKivBase* engine = g_app.m_pEngine) {
      engine->m_bSaveAllowed = 1;
      engine->m_bLoadAllowed = 1;
    }
  } else {
    if (m_DisplayView.m_pPixels && m_BaseView.m_pPixels)
      CopyImageRect(&m_BaseView, &m_DisplayView, 0, 0, 800, 600, 0, 0);
    PresentWhole();
  }
  RestoreInPass(inPass);
  return m_nResult;
}

void CSaveMode::Load() {
  m_bRunning = 1;
  m_nResult = 0;
  m_nPage = 0;
  m_nHovered = m_nLastDrawn = m_nNewest = kNoButton;
  m_nPanelHovered = m_nPanelLastDrawn = kNoButton;
  m_nPanelAnswer = 0;
  // A save that another copy's kill cut short is completed before the
  // slots are shown.
  CompleteSavedGames();
  // Has to come before the headers are read, because it picks the page on which the newest save
  // lies.
  FindNewestSave();
  ReadPageHeaders();

  // The mode selects a set of three pictures: mode 1 reads load_bk.bmp, load_cp.abm and
  // load_yn.abm, mode 0 the same names beginning with save.
  const char* kind = m_nMode == 1 ? "load" : "save";
  char name[32];
  snprintf(name, sizeof name, "%s_bk.bmp", kind);
  int ok = LoadBmpToBuffer(name, &m_Background);
  if (ok) {
    snprintf(name, sizeof name, "%s_cp.abm", kind);
    ok = LoadAbmToBuffer(name, &m_Chips);
  }
  if (ok) {
    snprintf(name, sizeof name, "%s_yn.abm", kind);
    ok = LoadAbmToBuffer(name, &m_Dialog);
  }
  // With m_bRunning at 0 the loop ends before its first Frame, and Execute still runs its clean-up
  // before it returns the -1.
  if (!ok) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }
  DrawPage();
}

void CSaveMode::FindNewestSave() {
  uint64_t newest = 0;
  int found = -1;
  for (int slot = 0; slot < 100; slot++) {
    char path[1100];
    SaveSlotFilePath(slot, 0, path, sizeof path);
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) continue;
    FILETIME written{};
    if (GetFileTime(file, nullptr, nullptr, &written)) {
      uint64_t t = (uint64_t)written.dwHighDateTime << 32 | written.dwLowDateTime;
      // The strict comparison keeps the lower slot when two times are equal, and the test of found
      // lets the first readable file count whatever its time.
      if (found < 0 || t > newest) {
        newest = t;
        found = slot;
      }
    }
    CloseHandle(file);
  }
  // Slot 37 opens page 3. Without a save the page stays 0 and m_nNewest stays 255, which matches
  // none of the slots 0-99.
  if (found >= 0) {
    m_nNewest = found;
    m_nPage = found / 10;
  }
}

// m_aSlots holds one page of texts, so this has to run after a change of m_nPage and before the
// slots are drawn. The quick-save text is read along with them.
void CSaveMode::ReadPageHeaders() {
  for (int i = 0; i < 10; i++) ReadSlotText(m_nPage * 10 + i);
  ReadSlotText(kQuickSaveSlot);
}

void CSaveMode::ReadSlotText(int slot) {
  char label[16], path[1100];
  const bool quick = slot == kQuickSaveSlot;
  if (quick)
    snprintf(label, sizeof label, "QSave:");
  else
    SlotLabel(slot, label, sizeof label);
  SaveSlotFilePath(slot, 0, path, sizeof path);
  ReadSlotHeader(label, path, quick ? &m_Quick : &m_aSlots[slot % 10]);
}

void CSaveMode::ReadSlotHeader(const char* label, const char* fileName, SlotText* slot) {
  // The zeros written here terminate the copies below, so memo needs at least 64 bytes and comment
  // at least 32. A slot without a file keeps both empty.
  memset(slot->caption, 0, sizeof slot->caption);
  memset(slot->memo, 0, sizeof slot->memo);
  memset(slot->comment, 0, sizeof slot->comment);
  HANDLE file = OpenForReading(fileName);
  if (file == INVALID_HANDLE_VALUE) {
    snprintf(slot->caption, sizeof slot->caption, "%s %s", label, kNoDate);
    slot->exists = 0;
    return;
  }
  // Only the header is read: the memo field (bytes 16-79) and the comment
  // (bytes 80-111); what a short file lacks counts as zero bytes.
  BYTE header[112] = {};
  DWORD got = 0;
  DWORD size = GetFileSize(file, nullptr);
  if (size != INVALID_FILE_SIZE && size > 0)
    ReadFile(file, header, std::min<DWORD>(size, sizeof header), &got, nullptr);
  if (got > 0) {
    const char* memo = (const char*)header + 16;
    size_t memoLength = strnlen(memo, 63);
    memcpy(slot->memo, memo, Cp932Cut(memo, memoLength, 63));
    const char* comment = (const char*)header + 80;
    size_t commentLength = strnlen(comment, kCommentBytes);
    memcpy(slot->comment, comment, Cp932Cut(comment, commentLength, kCommentBytes));
  }
  // The file time is UTC and is turned into local time for display. The caption of slot 37 starts
  // with "No.38 ", six characters, so its year stands at index 6, where DrawSlotText looks.
  FILETIME written{}, local{};
  SYSTEMTIME t{};
  GetFileTime(file, nullptr, nullptr, &written);
  FileTimeToLocalFileTime(&written, &local);
  FileTimeToSystemTime(&local, &t);
  snprintf(slot->caption, sizeof slot->caption, "%s %04d/%02d/%02d %02d:%02d", label, t.wYear, t.wMonth, t.wDay,
           t.wHour, t.wMinute);
  slot->exists = 1;
  CloseHandle(file);
}

// Row 7 on page 3 is slot 37; the quick-save row has its own slot number whatever the page.
int CSaveMode::SlotOfRow(int row) const { return row == kQuickSaveRow ? kQuickSaveSlot : m_nPage * 10 + row; }

// Returns null for a row without a text, such as a page button or kNoButton, so a caller must know
// that the row is a slot or test the result.
CSaveMode::SlotText* CSaveMode::TextOfRow(int row) {
  if (row == kQuickSaveRow) return &m_Quick;
  return row >= 0 && row < 10 ? &m_aSlots[row] : nullptr;
}

// Look 0 is normal, 1 hover and 2 pressed. The look is blended over what the display holds, so a
// caller changing a look first puts the background back, or the old one would show through. The
// row is not checked.
void CSaveMode::DrawLook(int row, int look) {
  const ButtonInfo& b = g_aSaveModeButtons[row];
  int sx = look == 2 ? b.pressedX : look == 1 ? b.hoverX : b.normalX;
  int sy = look == 2 ? b.pressedY : look == 1 ? b.hoverY : b.normalY;
  AlphaBlend32(&m_Chips, &m_DisplayView, b.x, b.y, b.w, b.h, sx, sy);
}

void CSaveMode::DrawPage() {
  CopyImageRect(&m_Background, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  for (int row = 0; row < 10; row++) DrawLook(row, 0);
  for (int row = 0; row < 10; row++) DrawSlotText(row);
  for (int row = 10; row < 20; row++) DrawLook(row, 0);
  const ButtonInfo& page = g_aSaveModeButtons[10 + m_nPage];
  // The loop above has already blended the normal look of this button, so the background is
  // restored before the pressed look that marks the current page.
  CopyImageRect(&m_Background, &m_DisplayView, page.x, page.y, page.w, page.h, page.x, page.y);
  DrawLook(10 + m_nPage, 2);
  DrawLook(20, 0);
  if (m_nMode == 1) {
    DrawLook(kQuickSaveRow, 0);
    DrawSlotText(kQuickSaveRow);
  }
  ShowPreview(-1, 1);
  PresentWhole();
}

void CSaveMode::DrawSlotText(int row) {
  SlotText* text = TextOfRow(row);
  if (!text || !m_DisplayView.m_pPixels) return;
  const ButtonInfo& b = g_aSaveModeButtons[row];
  BYTE* frame = m_DisplayView.m_pPixels;
  const int quick = row == kQuickSaveRow;
  g_AntiFont.DrawText(frame, 0xFFFFFF, b.x + (quick ? 4 : 21), b.y + 4, text->caption, (int)strlen(text->caption));
  // A caption without a save has dashes in its year, and then no comment is drawn. For the quick
  // save the label is one character longer, so index 6 is a space and 7 to 9 hold the start of the
  // year.
  bool dated = true;
  for (int i = 6; i <= 9; i++)
    if (text->caption[i] == '-') dated = false;
  // The comment is what the player typed: an "@" in it is no escape.
  if (dated) g_AntiFont.DrawPlainText(frame, 0xFFFFFF, b.x + 63, b.y + 22, text->comment, (int)strlen(text->comment));
  // The newest save is kept as a slot number, so the mark shows on the page that holds it and not
  // on the same row of other pages.
  if (!quick && m_nPage * 10 + row == m_nNewest) {
    const ButtonInfo& mark = g_aSaveModeButtons[21];
    AlphaBlend32(&m_Chips, &m_DisplayView, b.x + mark.x, b.y + mark.y, mark.w, mark.h, mark.normalX, mark.normalY);
  }
}

void CSaveMode::DrawButton(int row, int pressed) {
  if (row == kNoButton) {
    // Frame draws the old row first and the new one second, before it updates m_nLastDrawn.
    // Entering a button from nowhere thus leaves the preview alone, while leaving one for empty
    // space clears it.
    if (m_nLastDrawn != kNoButton) ShowPreview(-1, 1);
    return;
  }
  if (row < 0 || row >= kPanelRow || row == 21 || row == 22) return;
  const ButtonInfo& b = g_aSaveModeButtons[row];
  CopyImageRect(&m_Background, &m_DisplayView, b.x, b.y, b.w, b.h, b.x, b.y);
  // The hover decides the look: a row that is not m_nHovered gets its normal look even with
  // pressed set. Callers therefore update m_nHovered before they draw.
  if (row != m_nHovered) {
    DrawLook(row, 0);
  } else if (pressed) {
    DrawLook(row, 2);
  } else {
    DrawLook(row, 1);
    if (row < 10 || row == kQuickSaveRow) ShowPreview(SlotOfRow(row), 1);
  }
  if (row < 10 || row == kQuickSaveRow) DrawSlotText(row);
  // The button of the current page keeps its pressed look whatever the pointer does, so the look
  // drawn above is replaced.
  if (IsPageRowOfCurrentPage(row)) {
    CopyImageRect(&m_Background, &m_DisplayView, b.x, b.y, b.w, b.h, b.x, b.y);
    DrawLook(row, 2);
  }
}

// Fills m_Capture with the slot's thumbnail, or with the background's part when slot is negative
// or nothing can be read. With show at 0 the display is left alone and m_Capture alone is
// refilled.
void CSaveMode::ShowPreview(int slot, int show) {
  bool read = false;
  if (slot >= 0 && m_Capture.m_pPixels) {
    char path[1100];
    SaveSlotFilePath(slot, 1, path, sizeof path);
    HANDLE file = OpenForReading(path);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD got = 0;
      ReadFile(file, m_Capture.m_pPixels, kThumbnailBytes, &got, nullptr);
      CloseHandle(file);
      if (got > 0) {
        read = true;
        // A short thumbnail: the rest of the preview is the background's.
        if (got < kThumbnailBytes) {
          // A row takes 1600 bytes, so 100000 bytes give 62 full rows. The background then covers
          // the other 238, including the row that was read in part.
          int fullRows = (int)(got / (400 * 4));
          CopyImageRect(&m_Background, &m_Capture, 0, fullRows, 400, 300 - fullRows, kPreviewX,
                        kPreviewY + fullRows);
        }
      }
    }
  }
  if (!read) CopyImageRect(&m_Background, &m_Capture, 0, 0, kPreviewW, kPreviewH, kPreviewX, kPreviewY);
  if (show) CopyImageRect(&m_Capture, &m_DisplayView, kPreviewX, kPreviewY, kPreviewW, kPreviewH, 0, 0);
}

void CSaveMode::RedrawButtons() {
  for (int row = 0; row <= 20; row++) DrawButton(row, 0);
  if (m_nMode == 1) DrawButton(kQuickSaveRow, 0);
}

int CSaveMode::HitTest() {
  m_nHovered = HitTestButtons(g_aSaveModeButtons, 0, 21, m_nPointerX, m_nPointerY);
  // The quick-save button lies outside the range 0-20 and exists on the load screen, so it gets a
  // test of its own there.
  if (m_nMode == 1 && HitTestButtons(g_aSaveModeButtons, kQuickSaveRow, 1, m_nPointerX, m_nPointerY) != kNoButton)
    m_nHovered = kQuickSaveRow;
  return m_nHovered != m_nLastDrawn;
}

void CSaveMode::Frame() {
  if (!HitTest()) return;
  DrawButton(m_nLastDrawn, 0);
  DrawButton(m_nHovered, 0);
  // Updated after both draws, since DrawButton compares against the old value.
  m_nLastDrawn = m_nHovered;
  PresentWhole();
}

void CSaveMode::OnDecide() {
  // The hover follows the pointer to where the press is (a press may come
  // with a jump of the pointer that the pass has not seen yet).
  POINT pt;
  GetCursorGamePos(&pt);
  m_nPointerX = pt.x;
  m_nPointerY = pt.y;
  Frame();
  const int row = m_nHovered;
  const bool slotRow = row < 10 || (row == kQuickSaveRow && m_nMode == 1);
  // Saving accepts an empty slot, loading needs one with a file. slotRow has to be tested first
  // because TextOfRow returns null for other rows. With nothing hovered, row is 255 and none of
  // the branches applies.
  if (slotRow && (m_nMode == 0 || TextOfRow(row)->exists)) {
    DrawButton(row, 1);
    PresentWhole();
    WaitKeyRelease(KEY_DECIDE);
    // A finished load ends the screen. After a save, or a no, the slot list stays open for another
    // choice.
    if (ConfirmSlot() == 1 && m_nMode == 1) {
      m_bRunning = 0;
    } else {
      DrawButton(row, 0);
      PresentWhole();
    }
  } else if (row >= 10 && row <= 19) {
    DrawButton(row, 1);
    PresentWhole();
    WaitKeyRelease(KEY_DECIDE);
    m_nPage = row - 10;
    ReadPageHeaders();
    RedrawButtons();
  } else if (row == 20) {
    DrawButton(row, 1);
    PresentWhole();
    WaitKeyRelease(KEY_DECIDE);
    m_bRunning = 0;
  }
  PresentWhole();
  WaitKeyRelease(KEY_DECIDE);
}

void CSaveMode::OnCancel() {
  WaitKeyRelease(KEY_CANCEL);
  // m_nResult is left as it is: 0, or the slot number plus one of the last save made on this
  // screen.
  m_bRunning = 0;
  WaitKeyRelease(KEY_CANCEL);
}

void CSaveMode::Arrow(int keyBit) {
  // The neighbours of every row for this page and screen; -1 stays.
  ButtonNeighbours n[24];
  const int leftOfSlot = m_nMode == 1 ? kQuickSaveRow : -1;
  for (int i = 0; i < 24; i++) n[i] = {-1, -1, -1, -1};
  // The slots form one chain through both columns: down from slot 4 goes to slot 5 at the top of
  // the right column. The ends are replaced below, slot 0 leading up to the current page button
  // and slot 9 down to row 20.
  for (int s = 0; s < 10; s++) n[s] = {s - 1, s + 1, leftOfSlot, -1};
  n[0].up = 10 + m_nPage;
  n[9].down = 20;
  // Down from a page button leads to slot 0. Left and right walk along the pages and stop at the
  // first and last without wrapping.
  for (int p = 10; p <= 19; p++) n[p] = {-1, 0, p == 10 ? -1 : p - 1, p == 19 ? -1 : p + 1};
  n[20] = {9, -1, -1, -1};
  n[kQuickSaveRow] = {-1, 20, -1, 0};
  MoveToNeighbour(keyBit, m_nHovered, g_aSaveModeButtons, n, 0);
}

void CSaveMode::OnUp() { Arrow(KEY_UP); }
void CSaveMode::OnDown() { Arrow(KEY_DOWN); }
void CSaveMode::OnLeft() { Arrow(KEY_LEFT); }
void CSaveMode::OnRight() { Arrow(KEY_RIGHT); }

// ---- the yes/no panel -------------------------------------------------------------------------
int CSaveMode::ConfirmSlot() {
  // The backup is both what the panel's buttons are redrawn from and what is put back when the
  // panel closes.
  CopyImageRect(&m_DisplayView, &m_Backup, 0, 0, 800, 600, 0, 0);
  OpenConfirm();
  ConfirmLoop();
  // A finished load returns without restoring anything: the screen ends, and Execute then leaves
  // the display to the loaded scene.
  if (m_nMode == 1 && m_nPanelAnswer == 1) return 1;
  HideCommentEdits();
  CopyImageRect(&m_Backup, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  if (m_nPanelAnswer == 1) {
    // The saved slot has a new date and comment, and the newest mark may have moved, so texts and
    // buttons are drawn again over the restored picture.
    ReadPageHeaders();
    RedrawButtons();
  }
  // m_Capture holds the hovered slot's preview at this point; after a failed save ShowPreview has
  // read it back, since MakeThumbnail had overwritten it.
  CopyImageRect(&m_Capture, &m_DisplayView, kPreviewX, kPreviewY, kPreviewW, kPreviewH, 0, 0);
  PresentWhole();
  return m_nPanelAnswer;
}

void CSaveMode::OpenConfirm() {
  m_bEnter = 0;
  m_nPanelHovered = m_nPanelLastDrawn = kNoButton;
  m_nPanelAnswer = 0;
  for (int row = kPanelRow; row < kPanelRow + 3; row++) {
    const ButtonInfo& b = g_aSaveModeButtons[row];
    AlphaBlend32(&m_Dialog, &m_DisplayView, b.x, b.y, b.w, b.h, b.normalX, b.normalY);
  }
  PresentWhole();
  GlideCursorTo(ButtonCentre(g_aSaveModeButtons[kPanelRow + kYes]));
  if (m_nMode == 1) return;

  PumpAndWait();
  SlotText* slot = TextOfRow(m_nHovered);
  const char* comment = slot ? slot->comment : "";
  // A slot's own comment is offered again when it says more than its memo. If it is empty, or
  // equals the memo apart from ASCII case, the current g_szMemo is offered instead.
  if (!comment[0] || (slot && EqualsIgnoringAsciiCase(comment, slot->memo))) comment = g_szMemo;
  std::string text = comment;
  PlaceWindowEdit();
  CChildEditWnd* box = CurrentCommentEdit();
  box->Show(SW_SHOW);
  m_bEditShown = 1;
  SetEditText(box, text.c_str());
  // The text may have been cut to the comment's length meanwhile.
  std::string shown = EditText(box);
  // Selects the whole text, so that typing replaces the suggestion.
  if (box->m_hWnd) SendMessageA(box->m_hWnd, EM_SETSEL, 0, (LPARAM)shown.size());
}

int CSaveMode::ConfirmLoop() {
  static constexpr int kBits[] = {KEY_DECIDE, KEY_CANCEL, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_CTRL};
  int running = PumpAndWait();
  // Runs inside OnDecide, so the screen's own loop stands still until the panel has an answer. If
  // the window closes first, the answer stays 0 and the caller sees neither yes nor no.
  while (running && m_nPanelAnswer == 0) {
    ConfirmFrame();
    bool acted = false;
    if (IsEditImeComposing(CurrentCommentEdit())) {
      // Keys that confirm a conversion do not press the panel's buttons.
      for (int bit : kBits) {
        if (!IsHeld(bit)) continue;
        acted = true;
        WaitKeyRelease(bit);
      }
    } else {
      for (int bit : kBits) {
        if (!IsHeld(bit)) continue;
        acted = true;
        if (bit == KEY_DECIDE) OnConfirmDecide();
        else if (bit == KEY_CANCEL) OnConfirmCancel();
        else if (bit != KEY_CTRL) OnConfirmArrow(bit);
        // One key is handled in a pass, the first held in the order of kBits. Ctrl does nothing
        // here beyond making the next pass come at once.
        break;
      }
    }
    if (g_nDisplayMode == 1 && g_app.m_pPresenter) PresentFrame(nullptr, nullptr);
    const POINT before{m_nPointerX, m_nPointerY};
    POINT pt;
    GetCursorGamePos(&pt);
    m_nPointerX = pt.x;
    m_nPointerY = pt.y;
    // As in the screen loop: at once after a key or a move of the pointer,
    // else the panel waits for input.
    const bool moved = before.x != pt.x || before.y != pt.y;
    running = PumpAndWait(acted || moved ? 0 : LoopIdleMs());
  }
  return m_nPanelAnswer;
}

void CSaveMode::ConfirmFrame() {
  SetCursor(m_hArrow);
  // Follows a Return typed in the comment box: the focus goes to the main window and the pointer
  // to yes. Waiting for the release keeps that same key stroke from pressing the button; a second
  // press is needed.
  if (m_bEnter == 1) {
    if (CurrentCommentEdit()->HasFocus()) FocusMainWindow();
    GlideCursorTo(ButtonCentre(g_aSaveModeButtons[kPanelRow + kYes]));
    m_bEnter = 0;
    WaitKeyRelease(KEY_DECIDE);
  }
  if (!HitTestConfirm()) return;
  DrawConfirmButton(m_nPanelLastDrawn, 0);
  DrawConfirmButton(m_nPanelHovered, 0);
  m_nPanelLastDrawn = m_nPanelHovered;
  PresentWhole();
}

int CSaveMode::HitTestConfirm() {
  // Table rows 25 and 26 become 1 for yes and 2 for no. The panel, row 24, is not tested and so
  // does not count as hovered.
  int row = HitTestButtons(g_aSaveModeButtons, kPanelRow + 1, 2, m_nPointerX, m_nPointerY);
  m_nPanelHovered = row == kNoButton ? kNoButton : row - kPanelRow;
  return m_nPanelHovered != m_nPanelLastDrawn;
}

void CSaveMode::DrawConfirmButton(int row, int pressed) {
  if (row < 0 || row > 2) return;
  const ButtonInfo& b = g_aSaveModeButtons[kPanelRow + row];
  // Three layers rebuild the button: the screen behind the panel, the panel's own part and the
  // look. For yes the panel part is cut from 276 - 228, 322 - 220 = 48,102. Row 0 is the panel
  // itself and skips the middle layer.
  CopyImageRect(&m_Backup, &m_DisplayView, b.x, b.y, b.w, b.h, b.x, b.y);
  if (row != 0) AlphaBlend32(&m_Dialog, &m_DisplayView, b.x, b.y, b.w, b.h, b.x - kPanelX, b.y - kPanelY);
  int sx = b.normalX, sy = b.normalY;
  if (row == m_nPanelHovered) {
    sx = pressed ? b.pressedX : b.hoverX;
    sy = pressed ? b.pressedY : b.hoverY;
  }
  AlphaBlend32(&m_Dialog, &m_DisplayView, b.x, b.y, b.w, b.h, sx, sy);
}

void CSaveMode::OnConfirmDecide() {
  if (CurrentCommentEdit()->HasFocus()) {
    // The wait pumps messages, which lets the WM_KEYDOWN of a Return arrive and set m_bEnter
    // before it is tested. A press that is not a Return leaves it 0 and goes on to the buttons.
    WaitKeyRelease(KEY_DECIDE);
    if (m_bEnter == 1) {
      // Return in the box commits the text; the next pass moves the focus
      // and the pointer. With the pointer on yes it saves at once.
      if (m_nPanelHovered != kYes) return;
      m_bEnter = 0;
    }
  }
  // As on the screen: the press acts on what is under the pointer now.
  POINT pt;
  GetCursorGamePos(&pt);
  m_nPointerX = pt.x;
  m_nPointerY = pt.y;
  // The old button is drawn after m_nPanelHovered has changed, so it falls back to its normal look
  // before the new one is shown pressed.
  if (HitTestConfirm()) {
    DrawConfirmButton(m_nPanelLastDrawn, 0);
    m_nPanelLastDrawn = m_nPanelHovered;
  }
  DrawConfirmButton(m_nPanelHovered, 1);
  PresentWhole();
  WaitKeyRelease(KEY_DECIDE);
  if (m_nPanelHovered == kYes) {
    if (ExecuteSaveLoad() == 1) {
      // The quick-save slot is not a slot of the page: no mark moves.
      if (m_nHovered < 10) m_nNewest = m_nPage * 10 + m_nHovered;
      m_nPanelAnswer = 1;
    } else {
      // The failed slot keeps its old thumbnail; the panel stays open.
      ShowPreview(SlotOfRow(m_nHovered), 0);
      DrawConfirmButton(m_nPanelHovered, 0);
      PresentWhole();
    }
  } else if (m_nPanelHovered == kNo) {
    m_nPanelAnswer = 2;
  }
  WaitKeyRelease(KEY_DECIDE);
}

void CSaveMode::OnConfirmCancel() {
  // While the comment box has the focus the key belongs to the text, so the panel stays open.
  if (CurrentCommentEdit()->HasFocus()) return;
  WaitKeyRelease(KEY_CANCEL);
  m_nPanelAnswer = 2;
  WaitKeyRelease(KEY_CANCEL);
}

void CSaveMode::OnConfirmArrow(int keyBit) {
  if (CurrentCommentEdit()->HasFocus()) return;
  // The panel's moves are those of the yes/no question.
  MoveToNeighbour(keyBit, m_nPanelHovered, g_aMsgModeButtons, g_aMsgModeNeighbours, kNo);
}

int CSaveMode::ExecuteSaveLoad() {
  const int slot = SlotOfRow(m_nHovered);
  if (m_nMode == 1) {
    // The loaded scene's opening cross-fade starts from the load screen; a
    // load that fails gives the game its own transition source back.
    std::vector<BYTE> previous;
    if (m_PrevView.m_pPixels) {
      previous.assign(m_PrevView.m_pPixels, m_PrevView.m_pPixels + (size_t)800 * 600 * 4);
      CopyImageRect(&m_DisplayView, &m_PrevView, 0, 0, 800, 600, 0, 0);
    }
    int loaded = LoadGame(slot, 0);
    if (loaded == 1) {
      // Slot 37 gives 38 and the quick save 101, so slot results of 1 to 100 and the quick save
      // cannot collide.
      m_nResult = slot == kQuickSaveSlot ? 101 : slot + 1;
    } else if (!previous.empty()) {
      memcpy(m_PrevView.m_pPixels, previous.data(), previous.size());
    }
    return loaded;
  }
  std::string text = EditText(CurrentCommentEdit());
  // The comment travels to SaveGame in a global. It is cut between characters to 31 bytes here and
  // emptied after the call, whether the save worked or not, so it does not carry over into a later
  // save.
  size_t n = Cp932Cut(text.data(), text.size(), kCommentBytes);
  memcpy(g_szSaveComment, text.data(), n);
  g_szSaveComment[n] = 0;
  // Taken from the base view, because the display shows the menu and the panel at this moment.
  MakeThumbnail(&m_Capture, &m_BaseView, 800, 600);
  int saved = SaveGame(slot, m_Capture.m_pPixels, 400, 300);
  g_szSaveComment[0] = 0;
  if (saved == 1) m_nResult = slot + 1;
  return saved;
}

// Saves without Attach or Run, so no hook is joined and no loop runs. The thumbnail comes directly
// from the display, whose size may differ from 800x600.
int CSaveMode::QuickSave(HWND hWnd, const SurfaceDesc& display) {
  m_hMainWnd = hWnd;
  // A top-down surface has a negative height, while the view and the scaling need the count of
  // rows.
  const int height = display.nHeight < 0 ? -display.nHeight : display.nHeight;
  InitImageHeader(&m_DisplayView, display.nWidth, 32, height, display.pBits);
  if (m_Capture.Create(1, 400, 300) != 0) {
    m_Capture.Destroy();
    MessageBoxA(hWnd, "Capture Surface の作成に失敗しました。", "メッセージ", MB_OK);
    return 0;
  }
  g_szSaveComment[0] = 0;
  MakeThumbnail(&m_Capture, &m_DisplayView, display.nWidth, height);
  int saved = SaveGame(kQuickSaveSlot, m_Capture.m_pPixels, 400, 300);
  m_Capture.Destroy();
  if (saved == 1) m_nResult = 101;
  return saved;
}

// ---- the comment boxes ---------------------------------------------------------------------------
int CSaveMode::CreateCommentEdits(HWND parent) {
  m_WindowEdit.CreateEdit(parent, kEditX, kEditY, kEditW, kEditH, kWindowEditId);
  m_WindowEdit.Show(SW_HIDE);
  // Where the scaled picture lies on the screen of this moment (letterboxed
  // on screens narrower than 4:3 as well as pillarboxed on wider ones).
  FittedRect f = FitToDesktop(std::max(GetSystemMetrics(SM_CXSCREEN), 4), std::max(GetSystemMetrics(SM_CYSCREEN), 3));
  // Scales the box from 800x600 to the fitted picture, multiplying before dividing to keep
  // precision. A picture of 1600x1200 at 0,0 puts the box at 564,584 with a size of 472x40.
  m_ScaledEdit.CreateEdit(parent, f.x + f.width * kEditX / 800, f.y + f.height * kEditY / 600,
                          f.width * kEditW / 800, f.height * kEditH / 600, kScaledEditId);
  m_ScaledEdit.Show(SW_HIDE);
  m_bEditShown = 0;
  return 1;
}

// Answers for the display mode of the moment. During a switch of modes the visible box may be the
// other one, which is why ShownCommentEdit looks at the windows themselves.
CChildEditWnd* CSaveMode::CurrentCommentEdit() { return g_nDisplayMode == 1 ? &m_ScaledEdit : &m_WindowEdit; }

void CSaveMode::HideCommentEdits() {
  // The main window takes the keys again (and switches the input method off).
  if (m_WindowEdit.HasFocus() || m_ScaledEdit.HasFocus()) FocusMainWindow();
  m_WindowEdit.Show(SW_HIDE);
  m_ScaledEdit.Show(SW_HIDE);
  // Also keeps Tab from giving the focus to a hidden box.
  m_bEditShown = 0;
}

CChildEditWnd* CSaveMode::ShownCommentEdit() {
  if (!m_bEditShown) return nullptr;
  for (CChildEditWnd* box : {&m_WindowEdit, &m_ScaledEdit})
    if (box->m_hWnd && box->IsVisible()) return box;
  return nullptr;
}

// Text, selection and focus are read before the box is hidden, because giving the focus away would
// lose the last of them.
CSaveMode::HeldComment CSaveMode::TakeComment(CChildEditWnd* box) {
  HeldComment comment;
  comment.text = EditText(box);
  if (box->m_hWnd) SendMessageA(box->m_hWnd, EM_GETSEL, (WPARAM)&comment.from, (LPARAM)&comment.to);
  comment.focused = box->HasFocus();
  // The main window takes the keys meanwhile (and switches the input method off).
  if (comment.focused) FocusMainWindow();
  box->Show(SW_HIDE);
  return comment;
}

void CSaveMode::ShowComment(CChildEditWnd* box, const HeldComment& comment) {
  box->Show(SW_SHOW);
  // The text goes in before the selection, since setting the text of an edit control resets its
  // selection.
  SetEditText(box, comment.text.c_str());
  if (box->m_hWnd) SendMessageA(box->m_hWnd, EM_SETSEL, comment.from, (LPARAM)comment.to);
  if (!comment.focused) FocusMainWindow();
}

void CSaveMode::PutCommentAside() {
  CChildEditWnd* box = ShownCommentEdit();
  if (!box) return;
  m_HeldComment = TakeComment(box);
  // Set after the assignment, which replaces the whole record. BringCommentBack relies on it to
  // tell whether a comment is waiting.
  m_HeldComment.held = 1;
  HideCommentEdits();
}

void CSaveMode::BringCommentBack(int show) {
  if (!m_HeldComment.held) return;
  // Cleared before show is looked at: with show at 0 the comment is dropped, and a second call
  // does nothing.
  m_HeldComment.held = 0;
  if (!show) return;
  PlaceWindowEdit();
  ShowComment(CurrentCommentEdit(), m_HeldComment);
  m_bEditShown = 1;
}

void CSaveMode::PlaceWindowEdit() {
  int x = kEditX, y = kEditY;
  // In mode 2 the picture lies at an offset inside the window, so the box moves with it: an offset
  // of 112,84 puts it at 394,376. The scaled box keeps the place it got when it was made.
  if (g_nDisplayMode == 2 && g_app.m_pWindow) {
    x += g_app.m_pWindow->GetOffsetX();
    y += g_app.m_pWindow->GetOffsetY();
  }
  if (m_WindowEdit.m_hWnd) m_WindowEdit.Move(x, y, kEditW, kEditH, TRUE);
}

void CSaveMode::SwitchCommentEdit(int toWindowBox) {
  CChildEditWnd* source = ShownCommentEdit();
  if (!source) return;
  // The comment moves from the box that shows it: the window and the
  // 800x600 full screen share box 100, which then only moves with the
  // centring. Its text, its selection and the focus come along.
  CChildEditWnd* target = toWindowBox ? &m_WindowEdit : &m_ScaledEdit;
  PlaceWindowEdit();
  // When the box stays the same, moving it was enough, and text, selection and focus are left
  // untouched.
  if (source == target) return;
  const HeldComment comment = TakeComment(source);
  ShowComment(target, comment);
}

LRESULT CSaveMode::OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CChildEditWnd* box = CurrentCommentEdit();
  if (msg == WM_KEYDOWN && wParam == VK_TAB) {
    // Tab moves the focus between the comment and the panel; a hidden box
    // never takes it.
    if (m_nMode == 0 && m_bEditShown && !box->HasFocus())
      box->SetFocus();
    else
      FocusMainWindow();
  } else if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
    // The message only leaves a note. ConfirmFrame or OnConfirmDecide acts on it in the panel's
    // loop and resets it.
    if (box->HasFocus()) m_bEnter = 1;
  } else if (msg == WM_COMMAND && HIWORD(wParam) == EN_UPDATE &&
             (LOWORD(wParam) == kWindowEditId || LOWORD(wParam) == kScaledEditId)) {
    CChildEditWnd* changed = LOWORD(wParam) == kWindowEditId ? &m_WindowEdit : &m_ScaledEdit;
    std::string text = EditText(changed);
    // Setting the shorter text may raise EN_UPDATE again; that nested call finds at most 31 bytes
    // and ends the chain here.
    if (text.size() > (size_t)kCommentBytes) {
      // Cut to the comment's length, never inside a two-byte character; the
      // caret stays at the end, where the player was typing.
      text.resize(Cp932Cut(text.data(), text.size(), kCommentBytes));
      SetEditText(changed, text.c_str());
      changed->SetFocus();
      SendMessageA(changed->m_hWnd, EM_SETSEL, (WPARAM)text.size(), (LPARAM)text.size());
    }
  }
  // The base still has to see the message, as painting and closing are handled there.
  return IProgMode::OnMessage(hWnd, msg, wParam, lParam);
}
