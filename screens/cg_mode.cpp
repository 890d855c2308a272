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
#include "script/lists.h"
#include "sound/sound.h"

// Albums 0-9 down the left, pages 10-19 along the top, return, then the
// 3 x 3 thumbnails. The tenth page's button lies one step (48 pixels) right
// of the ninth's, so that it can be hovered and chosen.
const ButtonInfo g_aGalleryButtons[kGalleryButtons] = {
    {0, 70, 188, 88, 0, 0, 188, 0, 376, 0, 0, 0, 0, 0},
    {0, 164, 188, 88, 0, 88, 188, 88, 376, 88, 0, 0, 0, 0},
    {0, 257, 188, 88, 0, 176, 188, 176, 376, 176, 0, 0, 0, 0},
    {0, 351, 188, 88, 0, 264, 188, 264, 376, 264, 0, 0, 0, 0},
    {0, 445, 188, 88, 0, 352, 188, 352, 376, 352, 0, 0, 0, 0},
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

// ---- shared with the scene replay ----------------------------------------------------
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

int CountGalleryLists(const char* format) {
  int count = 0;
  for (int k = 0; k < 10; k++) {
    char name[32];
    snprintf(name, sizeof name, format, k);
    if (ListExists(name)) count++;
  }
  return count;
}

BYTE* LoadGalleryList(HWND hWnd, const char* name, DWORD* size, const char* missingText, const char* memoryText) {
  *size = 0;
  HANDLE file = OpenLooseList(name);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD bytes = GetFileSize(file, nullptr);
    BYTE* data = bytes == INVALID_FILE_SIZE ? nullptr : static_cast<BYTE*>(EngineAlloc(bytes ? bytes : 1));
    if (!data) {
      CloseHandle(file);
      MessageBoxA(hWnd, memoryText, "メッセージ", MB_OK);
      return nullptr;
    }
    DWORD read = 0;
    if (bytes && (!ReadFile(file, data, bytes, &read, nullptr) || read != bytes)) bytes = read;
    CloseHandle(file);
    *size = bytes;
    return data;
  }
  CKivBase* engine = g_app.m_pEngine;
  int bytes = engine ? engine->m_ScrArc.GetSize(name) : -1;
  if (bytes == -1) {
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

int IsUnlockName(const char* name) {
  char wanted[32];
  snprintf(wanted, sizeof wanted, "%.*s", 31, name);
  for (NamedValue* node = g_pGlobalVarList; node; node = node->next)
    if (SameNameIgnoringCase(node->name, wanted, sizeof wanted)) return 1;
  return 0;
}

int GalleryNeighbour(int keyBit, int hovered, const ButtonInfo* buttons, int album, int albumCount, int page,
                     int pageCount, int replay) {
  (void)album;
  const int h = hovered;
  if (h == kNoButton || h < 0 || h >= kGalleryButtons) return kGalleryFirstThumb;
  const bool up = keyBit == KEY_UP, down = keyBit == KEY_DOWN, left = keyBit == KEY_LEFT, right = keyBit == KEY_RIGHT;
  if (h < 10) {
    if (up) return h == 0 ? -1 : h - 1;
    if (down) return h + 1 >= albumCount ? -1 : h + 1;
    if (right) return kGalleryFirstThumb;
    return -1;
  }
  if (h < 20) {
    const int p = h - 10;
    if (down) return kGalleryFirstThumb;
    if (left) return p == 0 ? -1 : h - 1;
    if (right) return p + 1 >= pageCount ? -1 : h + 1;
    return -1;
  }
  if (h == kGalleryReturn) {
    if (!up) return -1;
    for (int t : {27, 24, 21})
      if (buttons[t].state == 1) return t;
    return -1;
  }
  const int slot = h - kGalleryFirstThumb, row = slot / 3, column = slot % 3;
  if (up) {
    if (row > 0) return h - 3;
    return replay || pageCount > 1 ? 10 + page : -1;
  }
  if (down) {
    if (row == 2) return kGalleryReturn;
    return buttons[h + 3].state == 1 ? h + 3 : kGalleryReturn;
  }
  if (left) return column == 0 ? -1 : h - 1;
  if (right) return column == 2 ? -1 : h + 1;
  return -1;
}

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

// A picture of fixed size from an .abm file (the buffer made beforehand).
int LoadAbmPicture(const char* name, CBuffer* buffer) {
  DWORD size = 0;
  BYTE* file = ReadGrpFile(name, &size);
  if (!file) return 0;
  int ok = DecodeAbm(file, size, buffer);
  EngineFree(file);
  return ok;
}

int32_t ReadInt(const BYTE* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

DWORD BlackTint(int level) { return (DWORD)level << 24; }

}  // namespace

// ---- the gallery ---------------------------------------------------------------------
CCGMode::CCGMode()
    : m_hMsgWnd(nullptr),
      m_nPage(0),
      m_nPageCount(0),
      m_nHovered(kNoButton),
      m_nLastHovered(kNoButton),
      m_nAlbum(0),
      m_nAlbumCount(0),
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
      m_bComposite(0),
      m_nViewY(0) {
  memcpy(m_aButtons, g_aGalleryButtons, sizeof m_aButtons);
}

CCGMode::~CCGMode() {
  FreeList();
  DestroyBuffers();
}

CGListEntry* CCGMode::Entry(int i) {
  if (!m_pCGListData || i < 0 || i >= m_nEntries) return nullptr;
  return reinterpret_cast<CGListEntry*>(m_pCGListData + (size_t)i * sizeof(CGListEntry));
}

int CCGMode::Execute(CWinHookList* hookList, HWND hWnd, const SurfaceDesc& display, const SurfaceDesc& base,
                     const SurfaceDesc& previous, CKeyManager* keyManager) {
  if (m_bCloseRequested) return -1;
  Attach(hWnd, hookList, display, keyManager);
  m_hMsgWnd = hWnd;
  CountAlbums();
  if (!LoadList()) return -1;

  InitImageHeader(&m_DisplayView, 800, 32, 600, display.pBits);
  InitImageHeader(&m_BackView, 800, 32, 600, base.pBits);
  if (m_DisplayView.m_pPixels && m_BackView.m_pPixels)
    CopyImageRect(&m_DisplayView, &m_BackView, 0, 0, 800, 600, 0, 0);
  InitImageHeader(&m_PrevView, 800, 32, 600, previous.pBits);

  if (!CreateOwnBuffer(&m_Background, 800, 600, "Back Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Chip, 376, 288, "Chip Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Sheet, 480, 360, "CGボタン Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Locked, 160, 120, "CGボタン（非選択）Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Backup, 800, 600, "Backup Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_AlbumBackup, 800, 600, "Album Backup Surface の作成に失敗しました。")) {
    DestroyBuffers();
    FreeList();
    return -1;
  }

  const int inPass = SaveInPass();
  m_Font.Create(display.hDC, 16, 0);
  if (m_PrevView.m_pPixels && m_DisplayView.m_pPixels) {
    CopyImageRect(&m_PrevView, &m_DisplayView, 0, 0, 800, 600, 0, 0);
    PresentWhole();
  }
  Run();

  SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
  if (voice.m_szName[0]) voice.m_bEndPosted = 1;
  SoundStopChannel(SOUND_VOICE);
  m_Font.Restore();
  DestroyBuffers();
  FreeList();
  // The viewer's picture is not kept between runs.
  m_Picture.m_Image.Destroy();
  m_Picture.FreeFrames();
  FreeAndNull(m_Picture.m_pAnimTable);
  m_Picture.m_dwAnimTableSize = 0;
  m_Picture.m_nKind = 0;

  if (m_PrevView.m_pPixels && m_DisplayView.m_pPixels) {
    CopyImageRect(&m_PrevView, &m_DisplayView, 0, 0, 800, 600, 0, 0);
    PresentWhole();
  }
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

void CCGMode::FreeList() {
  FreeAndNull(m_pCGListData);
  m_dwListSize = 0;
  m_nEntries = m_nGroups = 0;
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
  m_nEntries = std::clamp(n, 0, (int)((m_dwListSize >= 8 ? m_dwListSize - 8 : 0) / sizeof(CGListEntry)));
  for (int i = 0; i < m_nEntries; i++) Entry(i)->name[31] = 0;
  int items = 0, previous = -1;
  for (int i = 0; i < m_nEntries; i++) {
    if (i == 0 || Entry(i)->group != previous) items++;
    previous = Entry(i)->group;
  }
  m_nGroups = std::clamp(g, 0, items);
  return 1;
}

int CCGMode::FindGroupStart(int g) {
  int item = -1, previous = -1;
  for (int i = 0; i < m_nEntries; i++) {
    if (i == 0 || Entry(i)->group != previous) item++;
    previous = Entry(i)->group;
    if (item == g) return i;
  }
  return -1;
}

void CCGMode::ScanUnlocked() {
  const int first = m_nPage * kGallerySlots;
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
    m_aButtons[kGalleryFirstThumb + k].state = 1;
  }
}

int CCGMode::IsOffered(int b) {
  if (b < 0 || b >= kGalleryButtons) return 0;
  if (b < 10) return m_nAlbumCount > 1 && b < m_nAlbumCount;
  if (b < 20) return m_nPageCount > 1 && b - 10 < m_nPageCount;
  if (b == kGalleryReturn) return 1;
  return m_nPage * kGallerySlots + (b - kGalleryFirstThumb) < m_nGroups;
}

void CCGMode::HitTest() {
  m_nHovered = HitTestButtons(m_aButtons, 0, kGalleryButtons, m_nPointerX, m_nPointerY,
                              [this](int b) { return IsOffered(b) != 0; });
}

void CCGMode::ChipLook(int button, int lookX, int lookY, CBuffer* target) {
  const ButtonInfo& b = m_aButtons[button];
  CopyImageRect(&m_Background, target, b.x, b.y, b.w, b.h, b.x, b.y);
  AlphaBlend32(&m_Chip, target, b.x, b.y, b.w, b.h, lookX, lookY);
}

void CCGMode::DrawButton(int button, int pressed, CBuffer* target) {
  if (!target) target = &m_DisplayView;
  if (button < 0 || button >= kGalleryButtons || !target->m_pPixels) return;
  const ButtonInfo& b = m_aButtons[button];
  const bool hovered = button == m_nHovered;
  if (button <= kGalleryReturn) {
    if (!IsOffered(button)) return;
    if (!hovered)
      ChipLook(button, b.normalX, b.normalY, target);
    else if (!pressed)
      ChipLook(button, b.hoverX, b.hoverY, target);
    else
      ChipLook(button, b.pressedX, b.pressedY, target);
    if (button == m_nAlbum || button == 10 + m_nPage) ChipLook(button, b.pressedX, b.pressedY, target);
    return;
  }
  CopyImageRect(&m_Background, target, b.x, b.y, b.w, b.h, b.x, b.y);
  if (!IsOffered(button)) return;
  const int k = button - kGalleryFirstThumb;
  const int level = !hovered ? 128 : !pressed ? 64 : 0;
  if (m_abAnySeen[k])
    TintDrawPacked(&m_Sheet, target, b.x, b.y, b.w, b.h, b.normalX, b.normalY, BlackTint(level), m_bComposite);
  else
    TintDrawPacked(&m_Locked, target, b.x, b.y, b.w, b.h, 0, 0, BlackTint(level), m_bComposite);
  if (m_abAnySeen[k]) {
    char text[32];
    int len = snprintf(text, sizeof text, "%d/%d", m_anSeen[k], m_anTotal[k]);
    g_AntiFont.DrawText(target->m_pPixels, RGB(255, 255, 255), b.x + b.w - 4 - 9 * len, b.y + 2, text, len);
  }
}

void CCGMode::DrawAllButtons() {
  for (int b = 0; b < kGalleryButtons; b++) DrawButton(b, 0);
}

namespace {

// The page: background, thumbnails, page and album buttons with the current
// ones pressed, the return button.
template <class Screen>
void ComposeGalleryPage(Screen* s, CBuffer* target, int nAlbums, int nPages, int page) {
  CopyImageRect(&s->m_Background, target, 0, 0, 800, 600, 0, 0);
  for (int b = kGalleryFirstThumb; b < kGalleryButtons; b++) s->DrawButton(b, 0, target);
  auto row = [&](int first, int count, int current) {
    if (count <= 1) return;
    for (int i = 0; i < count && i < 10; i++) {
      const ButtonInfo& b = s->m_aButtons[first + i];
      if (i == current) {
        CopyImageRect(&s->m_Background, target, b.x, b.y, b.w, b.h, b.x, b.y);
        AlphaBlend32(&s->m_Chip, target, b.x, b.y, b.w, b.h, b.pressedX, b.pressedY);
      } else {
        AlphaBlend32(&s->m_Chip, target, b.x, b.y, b.w, b.h, b.normalX, b.normalY);
      }
    }
  };
  row(10, nPages, page);
  row(0, nAlbums, s->m_nAlbum);
  const ButtonInfo& r = s->m_aButtons[kGalleryReturn];
  AlphaBlend32(&s->m_Chip, target, r.x, r.y, r.w, r.h, r.normalX, r.normalY);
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

int CCGMode::LoadAlbumPicture(const char* format, CBuffer* buffer) {
  char name[32];
  snprintf(name, sizeof name, format, m_nAlbum, m_nPage);
  return LoadBmpToBuffer(name, buffer);
}

void CCGMode::Load() {
  m_bRunning = 1;
  m_nResult = 0;
  m_nHovered = m_nLastHovered = kNoButton;
  if (LoadList()) {
    m_nPage = 0;
    m_nPageCount = m_nGroups / kGallerySlots + (m_nGroups % kGallerySlots ? 1 : 0);
  }
  ScanUnlocked();
  if (!m_pCGListData || !LoadAlbumPicture("cgm_bk%01d.bmp", &m_Background) ||
      !LoadAbmPicture("cgm_cp.abm", &m_Chip) || !LoadAlbumPicture("cgm%01d%02d.bmp", &m_Sheet) ||
      !LoadAbmPicture("cgm_no.abm", &m_Locked)) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }
  CopyImageRect(&m_DisplayView, &m_AlbumBackup, 0, 0, 800, 600, 0, 0);
  if (!FadeToBlack(&m_AlbumBackup, m_dwStepTime)) return;
  DrawAllFadeIn();
}

void CCGMode::Frame() {
  HitTest();
  if (m_nHovered == m_nLastHovered) return;
  DrawButton(m_nLastHovered, 0);
  DrawButton(m_nHovered, 0);
  m_nLastHovered = m_nHovered;
  PresentWhole();
}

void CCGMode::OnDecide() {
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
  if (b < 10 && b == m_nAlbum) return;
  DrawButton(b, 1);
  PresentWhole();
  WaitKeyRelease(KEY_DECIDE);
  if (b < 10) {
    m_nAlbum = b;
    // A list that cannot be loaded (the message is shown) ends the gallery:
    // the previous list is gone.
    if (!LoadList()) {
      m_nResult = -1;
      m_bRunning = 0;
      return;
    }
    m_nPage = 0;
    m_nPageCount = m_nGroups / kGallerySlots + (m_nGroups % kGallerySlots ? 1 : 0);
    ScanUnlocked();
    if (!LoadAlbumPicture("cgm_bk%01d.bmp", &m_Background) || !LoadAlbumPicture("cgm%01d%02d.bmp", &m_Sheet)) {
      m_nResult = -1;
      m_bRunning = 0;
      return;
    }
    RedrawAll();
  } else if (b < 20) {
    m_nPage = b - 10;
    ScanUnlocked();
    if (!LoadAlbumPicture("cgm%01d%02d.bmp", &m_Sheet)) {
      m_nResult = -1;
      m_bRunning = 0;
      return;
    }
    DrawAllButtons();
  } else if (b == kGalleryReturn) {
    CopyImageRect(&m_DisplayView, &m_Backup, 0, 0, 800, 600, 0, 0);
    if (!FadeToBlack(&m_Backup, 15)) return;
    if (!FadeFromBlack(&m_PrevView, 0, 15)) return;
    m_bRunning = 0;
  } else {
    DrawButton(b, 0);
    PresentWhole();
    ViewCG();
  }
  PresentWhole();
  WaitKeyRelease(KEY_DECIDE);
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
  WaitKeyRelease(keyBit);
  int next = GalleryNeighbour(keyBit, m_nHovered, m_aButtons, m_nAlbum, m_nAlbumCount, m_nPage, m_nPageCount, 0);
  if (next >= 0 && m_aButtons[next].state == 1) SetCursorGamePos(ButtonCentre(m_aButtons[next]));
  WaitKeyRelease(keyBit);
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
  m_nCell = 0;
  m_wTrack = 0;
  m_wStep = 0;
  return 1;
}

int CCGMode::FrameHeight() {
  const int h = m_Picture.m_Image.Height();
  const bool stack = m_Picture.m_nKind == kKindAnim || m_Picture.m_nKind == kKindAnimRle;
  return stack ? h / std::max(1, (int)m_Picture.m_wFrames) : h;
}

int CCGMode::PanStart() { return m_nPanMode == 1 ? std::max(0, FrameHeight() - 600) : 0; }
int CCGMode::PanEnd() { return m_nPanMode == 1 ? 0 : std::max(0, FrameHeight() - 600); }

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
  int cell = 0;
  AnimEntry track;
  const bool table = m_Picture.m_pAnimTable &&
                     FindAnimEntry(m_Picture.m_pAnimTable, m_Picture.m_dwAnimTableSize, m_wTrack, &track) &&
                     track.count > 0;
  if (table) cell = track.Cell(std::min<int>(m_wStep, track.count - 1));
  const int frames = FrameHeight() ? image->Height() / FrameHeight() : 1;
  // A cell that names no frame of the picture shows the base alone.
  if (cell < 0 || cell >= frames) cell = 0;
  m_nCell = cell;
  AlphaBlendBlit(image, &m_DisplayView, 0, 0, 800, h, 0, cell * FrameHeight() + y, image, 0, y);
  if (step) {
    const int length = table ? track.count : 1;
    m_wStep = (int16_t)(m_wStep + 1 >= length ? 0 : m_wStep + 1);
  }
}

int CCGMode::FadeDisplayToBlack() {
  CopyImageRect(&m_DisplayView, &m_AlbumBackup, 0, 0, 800, 600, 0, 0);
  return FadeToBlack(&m_AlbumBackup, m_dwStepTime);
}

int CCGMode::Dissolve(CBuffer* source) {
  if (!m_DisplayView.m_pPixels || !source->m_pPixels) return 1;
  if (!g_bEffectCut && m_pTables) {
    for (int a = 32; a <= 224; a += 32) {
      if (!PumpAndWait()) return 0;
      DWORD start = GetProgramTime();
      BlendByTable(source->m_pPixels, m_DisplayView.m_pPixels, m_DisplayView.m_pPixels, 3200, 600, 0, 0, 0,
                   BlendSlice(a));
      PresentWhole();
      while (GetProgramTime() - start < m_dwStepTime)
        if (!PumpAndWait()) return 0;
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
  if (target.Create(1, 800, 600) != 0) {
    target.Destroy();
    DrawPicture(m_nViewY, 0);
    PresentWhole();
    return 1;
  }
  CopyImageRect(&m_DisplayView, &m_AlbumBackup, 0, 0, 800, 600, 0, 0);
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
      if (!PumpAndWait()) return 0;
      DWORD start = GetProgramTime();
      m_nViewY = std::clamp(m_nViewY + step, 0, std::max(0, FrameHeight() - 600));
      DrawPicture(m_nViewY, 1);
      PresentWhole();
      while (GetProgramTime() - start < m_dwStepTime)
        if (!PumpAndWait()) return 0;
      if (m_nViewY == end || IsHeld(KEY_CTRL)) break;
    }
  }
  m_nViewY = end;
  DrawPicture(m_nViewY, 1);
  PresentWhole();
  return 1;
}

void CCGMode::NextPicture() {
  PresentWhole();
  WaitKeyRelease(KEY_DECIDE);
  m_nVariant++;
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
  CopyImageRect(&m_DisplayView, &m_Backup, 0, 0, 800, 600, 0, 0);
  m_nVariant = 0;
  m_nViewEnd = 0;
  m_nItemStart = FindGroupStart(m_nPage * kGallerySlots + m_nHovered - kGalleryFirstThumb);
  if (m_nItemStart < 0 || !LoadCGImage()) {
    m_nViewEnd = 2;
  } else {
    const int group = Entry(m_nItemStart)->group;
    bool shown = FadeDisplayToBlack() != 0;
    const int mode = CGPanMode(group);
    if (mode >= 0) m_nPanMode = mode;
    m_nViewY = PanStart();
    // The picture at its start position, dissolved in from black.
    if (shown) shown = DissolveToPicture() != 0;
    if (shown && Pan()) PumpAndWait();
  }

  static constexpr int kBits[] = {KEY_DECIDE, KEY_CANCEL, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_CTRL};
  while (m_nViewEnd == 0 && PumpAndWait()) {
    DWORD now = GetProgramTime();
    if (now - m_dwLastStep >= m_dwStepTime) {
      m_dwLastStep = now;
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
  }

  CopyImageRect(&m_Backup, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  m_nPanMode = 0;
  ScanUnlocked();
  DrawAllButtons();
  PresentWhole();
}
