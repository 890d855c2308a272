// What the two galleries (the CG gallery and the scene replay) share: the
// button table (0-9 albums, 10-19 pages, 20 return, 21-29 thumbnails), the
// list files, the unlock names, the arrow-key moves, the steps of a run that
// are the same in both, and the screen object both derive from.
#pragma once

#include <cstdint>

#include "gfx/buffer.h"
#include "screens/prog_mode.h"

constexpr int kGalleryButtons = 30;
constexpr int kGalleryReturn = 20;
constexpr int kGalleryFirstThumb = 21;
constexpr int kGallerySlots = 9;
// The table both galleries copy and then write their state words into.
extern const ButtonInfo g_aGalleryButtons[kGalleryButtons];

// The number of albums: lists "format" (a "%02d" name) from 00 on that exist
// as a loose file in the program's folder or as a member of the script
// archive (counted up to 10).
int CountGalleryLists(const char* format);
// The whole list file "name" (the loose file first, else the script
// archive's member) in an engine block, its size in *size. Null after the
// message box: missingText when there is neither, memoryText when no
// memory can be had.
BYTE* LoadGalleryList(HWND hWnd, const char* name, DWORD* size, const char* missingText, const char* memoryText);
// 1 when the persistent global variable list holds this name (ASCII letter
// case ignored; only the first 31 bytes of the name count).
int IsUnlockName(const char* name);

// The button under the point: the thumbnails first, then the albums, the
// pages and the return button in the table's order. Albums 5-9 lie over
// parts of thumbnails 6 and 8; a thumbnail takes the whole of its cell, an
// album the part of it beside the thumbnails.
int HitTestGallery(const ButtonInfo* buttons, int px, int py, const std::function<bool(int)>& offered);

// The button an arrow key moves to from `hovered` (kNoButton: thumbnail
// 21), or -1 for none. `replay`: up from the top thumbnails always goes to
// the current page's button.
int GalleryNeighbour(int keyBit, int hovered, const ButtonInfo* buttons, int album, int albumCount, int page,
                     int pageCount, int replay);

// The tint that darkens a thumbnail by `level` (0 none, 255 black): the level
// in the top byte, no colour.
inline DWORD BlackTint(int level) { return (DWORD)level << 24; }

// 1 when button b is offered (hit-tested and drawn): albums and pages only
// when there is more than one, the return button, thumbnails that have one
// of the `items` (groups or scenes) of the list on this page.
int IsGalleryButtonOffered(int b, int albumCount, int pageCount, int page, int items);

// The three views of the runner's surfaces (800x600, 32 bits), the display
// showing the base picture at once.
void InitGalleryViews(const SurfaceDesc& display, const SurfaceDesc& base, const SurfaceDesc& previous,
                      CBuffer* displayView, CBuffer* backView, CBuffer* prevView);
// The screen's own buffers: background, chip sheet, thumbnail sheet, locked
// thumbnail, backup and the screen's last 800x600 buffer (`lastFailText` on
// its failure). 0 after the message box of the one that failed.
int CreateGalleryBuffers(IProgMode* screen, CBuffer* background, CBuffer* chip, CBuffer* sheet, CBuffer* locked,
                         CBuffer* backup, CBuffer* last, const char* lastFailText);
// The voice a gallery may have started, stopped (its end posted first).
void StopGalleryVoice();

// A button of the chip sheet in one of its looks over its background.
void DrawGalleryChip(const ButtonInfo& b, int lookX, int lookY, CBuffer* background, CBuffer* chip, CBuffer* target);
// An album, page or return button in its normal, hovered or pressed look; the
// current album's and page's buttons drawn pressed over that.
void DrawGalleryChipButton(const ButtonInfo& b, int button, bool hovered, int pressed, int album, int page,
                           CBuffer* background, CBuffer* chip, CBuffer* target);
// The page's rows over its background, drawn before the thumbnails: the
// page and album buttons (when there is more than one) with the current ones
// pressed, and the return button.
void DrawGalleryRows(const ButtonInfo* buttons, int albumCount, int album, int pageCount, int page,
                     CBuffer* background, CBuffer* chip, CBuffer* target);
// A thumbnail's picture from the sheet (or the locked picture) darkened by
// `level`.
void DrawGalleryThumb(const ButtonInfo& b, int unlocked, int level, CBuffer* sheet, CBuffer* locked, int composite,
                      CBuffer* target);
// The picture `format` ("%01d" album, "%02d" page) into its buffer; 0 when
// it cannot be read.
int LoadGalleryPicture(const char* format, int album, int page, CBuffer* buffer);
// The arrow-key move: waits for the release, moves the pointer to the
// centre of the button GalleryNeighbour chooses when that one is usable,
// waits for the release again.
void MoveGalleryPointer(IProgMode* screen, int keyBit, const ButtonInfo* buttons, int hovered, int album,
                        int albumCount, int page, int pageCount, int replay);

// The screen both galleries are: the runner's views and the screen's
// buffers, the hover, the albums and the page count, the hit test, the
// looks of the album, page and return buttons, the hover step and the decide
// on an album or a page button. Each gallery adds its list, its thumbnails,
// its current page and what the return button and a thumbnail do.
class CGalleryMode : public IProgMode {
 public:
  void Frame() override;
  void OnDecide() override;

  // The gallery's own list and drawing.
  // The current album's list: 1, or 0 after the message box.
  virtual int LoadList() = 0;
  virtual void FreeList() = 0;
  virtual void ScanUnlocked() = 0;
  // On the display unless another 800x600 target is given.
  virtual void DrawButton(int button, int pressed, CBuffer* target = nullptr) = 0;
  virtual void RedrawAll() = 0;

  // Offered by the hit test and drawn: albums and pages only when there is
  // more than one, thumbnails that have an item on the current page.
  int IsOffered(int button);
  void HitTest();
  // Every button: the thumbnails, then the others (whose looks leave the
  // thumbnails they overlap whole).
  void DrawAllButtons();

  CBuffer m_DisplayView;
  CBuffer m_BackView;
  CBuffer m_PrevView;
  CBuffer m_Background;
  CBuffer m_Chip;
  CBuffer m_Sheet;
  CBuffer m_Locked;
  CBuffer m_Backup;
  HWND m_hMsgWnd;
  int m_nPageCount;
  int m_nHovered;
  int m_nLastHovered;
  int m_nAlbum;
  int m_nAlbumCount;
  CScreenFont m_Font;
  int m_bComposite;
  ButtonInfo m_aButtons[kGalleryButtons];

 protected:
  // The album background and thumbnail sheet pictures ("%01d" album, "%02d"
  // page).
  CGalleryMode(const char* backgroundFormat, const char* sheetFormat);

  // The run both galleries make: the screen attached, the albums counted,
  // the list, the views and the buffers (`last` the gallery's own 800x600
  // buffer, `lastFailText` its message), the font, the previous picture, the
  // screen's loop; then the voice stopped and the font, the buffers and the
  // list let go. 1 with the script pass to restore in *inPass; 0 when the
  // gallery could not start.
  int RunGallery(CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display, const SurfaceDesc& base,
                 const SurfaceDesc& previous, CKeyManager* keyManager, CBuffer* last, const char* lastFailText,
                 int* inPass);
  // The number of albums, into m_nAlbumCount.
  virtual void CountLists() = 0;
  virtual void DestroyBuffers() = 0;
  // The current page's number.
  virtual int& Page() = 0;
  // The items of the list the pages are counted from.
  virtual int ItemCount() = 0;
  // The return button or a thumbnail, pressed and released: 1, or 0 when
  // the decide ends here (the screen was left while fading).
  virtual int DecideItem(int button) = 0;
  int LoadAlbumPicture(const char* format, CBuffer* buffer);
  // An album, page or return button that is offered, in its look (as
  // DrawGalleryChipButton); the offered thumbnails it overlaps drawn again
  // over it.
  void DrawChipButton(int button, int pressed, CBuffer* target);

  const char* m_pszBackgroundFormat;
  const char* m_pszSheetFormat;
};
