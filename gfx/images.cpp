// Graphic files by name, their decoders into pixel buffers, the CG viewer's
// picture object, the message-window images and the export.
#include "gfx/images.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/arc.h"
#include "base/base.h"
#include "base/globals.h"
#include "base/path.h"
#include "base/report.h"
#include "gfx/grp_files.h"
#include "gfx/huffman.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"

// ---- loose files, members and boxes ---------------------------------------------

bool GrpPath(char* out, size_t capacity, const char* folder, const char* name) {
  // The slack of 16 holds the backslash, the terminator and a folder of up to 15 bytes even when
  // the base folder fills its array. A longer result is refused rather than cut, because a cut
  // path could name another folder.
  char dir[sizeof g_szBaseDir + 16];
  int n = snprintf(dir, sizeof dir, "%s\\%s", g_szBaseDir, folder);
  if (n < 0 || static_cast<size_t>(n) >= sizeof dir) {
    if (capacity) out[0] = 0;
    return false;
  }
  return MakeGamePath(out, capacity, dir, name) == 1;
}

namespace {

// The open file's size, or false when it cannot be read or passes capacity.
bool LooseSize(HANDLE file, DWORD capacity, DWORD* size) {
  // GetFileSize returns the low half of the size and puts the high half in `high`. A file of 4 GB
  // or more would look small by its low half alone, so any nonzero high half is refused.
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE || high != 0 || low > capacity) return false;
  *size = low;
  return true;
}

// Succeeds only when the full count arrives: ReadFile reports success even when it stops early at
// the end of the file. A size of 0 fails, so an empty loose file counts as kFailed and not as
// kMissing.
bool ReadAll(HANDLE file, BYTE* buffer, DWORD size) {
  DWORD read = 0;
  return size > 0 && ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

// Every failure to open gives INVALID_HANDLE_VALUE, which the two loose readers turn into
// kMissing; kFailed is kept for a file that did open. ReadGrp decides by that difference whether
// to ask the archive.
HANDLE OpenLoose(const char* path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Box texts name at most this much of a name or path.
constexpr size_t kShownMax = 300;

// The line of a picture refused; the box beside it unless caption is null.
void ShowGraphicBox(const char* what, const char* caption, const char* expected,
                    const std::vector<std::string>& tried = {}) {
  // The 64 bytes beyond kShownMax hold the fixed Japanese prefix and the terminator, so a long
  // name is cut by the precision in the format and the prefix stays whole.
  char text[kShownMax + 64];
  snprintf(text, sizeof text, "不正なグラフィック指定：%.*s", static_cast<int>(kShownMax), what ? what : "");
  // The line writes a path as its other paths are written.
  char shown[sizeof text];
  snprintf(shown, sizeof shown, "不正なグラフィック指定：%.*s", static_cast<int>(kShownMax), ShownPath(what).c_str());
  ReportFault(FaultTopic::kFile, shown, expected, tried);
  // The box comes after the report, because MessageBoxA blocks until the user closes it and the
  // report is then already made.
  if (caption) MessageBoxA(g_hWnd, text, caption, MB_OK);
}

// A box about the message windows' pictures.
void ShowMessageBox(HWND hWnd, const char* text) {
  ReportFault(FaultTopic::kFile, text);
  MessageBoxA(hWnd, text, "メッセージ", MB_OK);
}

}  // namespace

// Reads into the caller's buffer. On kFailed the buffer may already hold part of the file, while
// *size is written only on kRead, so callers must go by the result and not by the buffer.
LooseRead ReadLooseInto(const char* path, BYTE* buffer, DWORD capacity, DWORD* size) {
  HANDLE file = OpenLoose(path);
  if (file == INVALID_HANDLE_VALUE) return LooseRead::kMissing;
  DWORD n = 0;
  bool ok = buffer && LooseSize(file, capacity, &n) && ReadAll(file, buffer, n);
  CloseHandle(file);
  if (!ok) return LooseRead::kFailed;
  *size = n;
  return LooseRead::kRead;
}

// Like ReadLooseInto, but into a new engine block that belongs to the caller, who releases it with
// EngineFree. *block and *size keep their old values unless the result is kRead.
LooseRead ReadLooseBlock(const char* path, DWORD capacity, BYTE** block, DWORD* size) {
  HANDLE file = OpenLoose(path);
  if (file == INVALID_HANDLE_VALUE) return LooseRead::kMissing;
  DWORD n = 0;
  BYTE* data = nullptr;
  // The order matters: the size check fills n before the allocation uses it, and the read needs
  // the block. Whichever step fails, `data` is either null or the block to free below.
  bool ok = LooseSize(file, capacity, &n) && n > 0 && (data = static_cast<BYTE*>(EngineAlloc(n))) != nullptr &&
            ReadAll(file, data, n);
  CloseHandle(file);
  if (!ok) {
    EngineFree(data);
    return LooseRead::kFailed;
  }
  *block = data;
  *size = n;
  return LooseRead::kRead;
}

BYTE* ReadMemberBlock(CArc* archive, const char* name, DWORD capacity, DWORD* size) {
  if (!archive || !IsPlainFileName(name)) return nullptr;
  int n = archive->GetSize(name);
  // The sign is tested before the cast; a negative size turned into a DWORD would become a huge
  // number. Missing and empty members both end here as null.
  if (n <= 0 || static_cast<DWORD>(n) > capacity) return nullptr;
  BYTE* data = static_cast<BYTE*>(EngineAlloc(static_cast<size_t>(n)));
  if (!data) return nullptr;
  // A member must deliver exactly the size it announced; a shorter or failed read frees the block,
  // so callers never get a partly filled one.
  if (archive->Read(name, data, static_cast<DWORD>(n)) != n) {
    EngineFree(data);
    return nullptr;
  }
  *size = static_cast<DWORD>(n);
  return data;
}

CArc* EngineGrpArchive() { return g_app.m_pEngine ? &g_app.m_pEngine->m_GrpArc : nullptr; }

void ShowGraphicNotFound(const char* name, const std::vector<std::string>& tried) {
  ShowGraphicBox(name, "ファイルオープンエラー",
                 "a picture of a plain file name: NAME.abm, NAME.bmp or NAME.dat (packed) in GRP/ or the graphics "
                 "archive",
                 tried);
}

void ShowGraphicNameTooLong(const char* name, size_t limit) {
  char expected[200];
  snprintf(expected, sizeof expected,
           "a picture name of at most %zu bytes, its extension counted when it is written (this one has %zu): "
           "rename the file",
           limit, strlen(name));
  ShowGraphicBox(name, "ファイルオープンエラー", expected);
}

void ReportGraphicNotFound(const char* name, const char* expected, const std::vector<std::string>& tried) {
  ShowGraphicBox(name, nullptr, expected, tried);
}

void ShowGraphicReadError(const char* path, const RefusedPicture& refused) {
  std::string expected = refused.ruleMask ? "a rule mask: an 8-bit BMP whose indices are the levels 0-255"
                                          : "a picture file the program reads: a BMP or an ABM picture";
  // The packing is added only when the refused bytes identify one, so that the user learns how to
  // save the file again; otherwise the general text stands alone.
  if (const char* packing = BmpPackingName(refused.data, refused.size))
    expected += std::string("; this BMP is ") + packing +
                ", which the program does not read: save it without packing (uncompressed, BI_RGB)";
  ShowGraphicBox(path, "ファイルリードエラー", expected.c_str(), refused.found);
}

void ReportCutShortPicture(const std::string& place, const BYTE* data, size_t size) {
  ImageInfo info;
  // A file whose headers are refused is not reported here, since its size cannot be judged without
  // them; the decoders refuse it on their own.
  if (!ReadImageInfo(data, size, &info) || PictureDataWhole(data, size, info)) return;
  char text[160], expected[200];
  snprintf(text, sizeof text, ": the picture file is cut short: its %zu bytes end before its last pixel, and what "
           "is missing is drawn empty", size);
  if (info.kind == kKindPal8 || info.kind == kKindBgr24) {
    // The expected size is the pixel offset plus the padded rows. A 24-bit picture of 5x10 pixels
    // has 15 colour bytes a row, padded to 16, so with offset 54 the text asks for 54 + 16 * 10 =
    // 214 bytes.
    const size_t rows = info.kind == kKindPal8 ? RowBytes8(info.width) : RowBytes24(info.width);
    snprintf(expected, sizeof expected, "%llu bytes, as its header says: %d-bit rows of %dx%d pixels from byte %lu",
             static_cast<unsigned long long>(info.offBits + rows * static_cast<uint64_t>(info.height)), info.kind,
             info.width, info.height, static_cast<unsigned long>(info.offBits));
  } else {
    snprintf(expected, sizeof expected, "the pixel data of all %dx%d pixels%s, as its header says", info.width,
             info.height, IsFrameSetKind(info.kind) ? " of every frame" : "");
  }
  ReportFault(FaultTopic::kFile, (place + text).c_str(), expected);
}

// ---- the three readers --------------------------------------------------------

namespace {

constexpr DWORD kFileMax = static_cast<DWORD>(kFileBufSize);

// The loose file in "<program folder>\grp": the block, or null with *opened
// set when a file opened (and failed), so that the archive is not asked.
BYTE* ReadLooseGrp(const char* name, DWORD* size, bool* opened, std::string* place) {
  char path[MAX_PATH + sizeof g_szBaseDir];
  *opened = false;
  if (!GrpPath(path, sizeof path, "grp", name)) return nullptr;
  BYTE* block = nullptr;
  // *opened is true for kRead and for kFailed. `place` is set even for a missing file, so that the
  // list of tried places can name it; it stays empty only when no path could be built.
  LooseRead r = ReadLooseBlock(path, kFileMax, &block, size);
  *opened = r != LooseRead::kMissing;
  *place = ShownPath(path);
  return r == LooseRead::kRead ? block : nullptr;
}

// The name with its extension replaced by (or, without one, followed by) ext.
bool ReplaceExtension(char* out, size_t capacity, const char* name, const char* ext) {
  // The last dot counts: "a.b.bmp" becomes "a.b.dat", and "cg01" without a dot becomes "cg01.dat".
  // A result that does not fit returns false, so no cut name is looked up.
  const char* dot = strrchr(name, '.');
  size_t stem = dot ? static_cast<size_t>(dot - name) : strlen(name);
  int n = snprintf(out, capacity, "%.*s%s", static_cast<int>(stem), name, ext);
  return n > 0 && static_cast<size_t>(n) < capacity;
}

// Tries the loose file, then the archive member of the same name, then, when `packed` is set, the
// ".dat" member. The caller owns the returned block and frees it with EngineFree. `tried` collects
// the loose and the archive place, for the message when nothing is found.
BYTE* ReadGrp(const char* name, DWORD* sizeOut, bool packed, std::vector<std::string>* tried = nullptr) {
  DWORD size = 0;
  if (!IsPlainFileName(name)) return nullptr;
  bool opened = false;
  std::string place;
  BYTE* block = ReadLooseGrp(name, &size, &opened, &place);
  if (tried && !place.empty()) tried->push_back(place);
  CArc* archive = EngineGrpArchive();
  // A loose file that opened but could not be read ends the search: falling back to the archive
  // would quietly show another picture than the one the user put in the folder.
  if (!block && !opened && archive) {
    block = ReadMemberBlock(archive, name, kFileMax, &size);
    place = ShownMember(*archive, name);
    if (tried) tried->push_back(place);
  }
  // The packed form is unpacked into the shared g_pFileBuf, whose old contents are lost, and then
  // copied to a block of its own size. A caller must not keep data in g_pFileBuf across a packed
  // read.
  if (!block && !opened && packed && g_pFileBuf) {
    char member[MAX_PATH];
    DWORD packedSize = 0;
    BYTE* pack = ReplaceExtension(member, sizeof member, name, ".dat")
                     ? ReadMemberBlock(EngineGrpArchive(), member, kFileMax, &packedSize)
                     : nullptr;
    if (pack) {
      int n = HuffmanDecode(pack, packedSize, g_pFileBuf, kFileBufSize);
      EngineFree(pack);
      if (n > 0 && (block = static_cast<BYTE*>(EngineAlloc(static_cast<size_t>(n))))) {
        memcpy(block, g_pFileBuf, static_cast<size_t>(n));
        size = static_cast<DWORD>(n);
        place = ShownMember(*EngineGrpArchive(), member);
      }
    }
  }
  // Whichever source won, the bytes are checked once here, with `place` naming that source. A cut
  // picture is only reported; the block is still returned and decoded as far as it goes.
  if (block) ReportCutShortPicture(place, block, size);
  if (block && sizeOut) *sizeOut = size;
  return block;
}

}  // namespace

BYTE* ReadGrpFile(const char* name, DWORD* size) { return ReadGrp(name, size, true); }

BYTE* LoadGrpFile(const char* name, DWORD* size) { return ReadGrp(name, size, false); }

BYTE* ReadGrpAbmFile(const char* name, DWORD* size, std::vector<std::string>* tried) {
  char full[MAX_PATH];
  if (!name) return nullptr;
  // The extension is always added, never replaced: "cg01" gives "cg01.abm", and a name that
  // already ends in ".abm" would get a second one.
  int n = snprintf(full, sizeof full, "%s.abm", name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof full) return nullptr;
  return ReadGrp(full, size, false, tried);
}

// ---- decoders into buffers ------------------------------------------------------

namespace {

// The writers below put four bytes per pixel, so a buffer of another depth would be overrun; one
// without pixels or width has nothing to fill.
bool Is32BitTarget(const CBuffer* b) { return b && b->m_pPixels && b->m_wBytesPerPixel == 4 && b->Width() > 0; }

Target32 TargetOf(CBuffer* b) {
  return Target32{b->m_pPixels, static_cast<size_t>(b->m_nStride), b->Width(), b->Height()};
}

// Rows of `stride` bytes from offset on that the data holds whole.
int WholeRows(size_t size, size_t offset, size_t stride, int rows) {
  // A row that is cut is not counted. With 1000 bytes, offset 54 and 16-byte rows, 946 / 16 gives
  // 59 whole rows, even if the header announces more. The offset test also keeps the subtraction
  // from wrapping.
  if (offset >= size || stride == 0) return 0;
  return static_cast<int>(std::min<size_t>((size - offset) / stride, static_cast<size_t>(rows)));
}

// Copies |rows| rows; src row of destination row i, or -1.
template <class RowFn>
void ConvertRows(CBuffer* view, int rows, int width, CBuffer* dst, RowFn copyRow) {
  if (!view || !view->m_pPixels || !Is32BitTarget(dst)) return;
  // The narrowest of the three widths is used, so a row neither reads past the view nor writes
  // past the target; a wider picture loses its right edge.
  int w = std::min({width, dst->Width(), view->Width()});
  if (w <= 0 || rows == 0) return;
  // Widened before the sign is turned, because the negative of the lowest int does not fit an int.
  int64_t n = rows < 0 ? -static_cast<int64_t>(rows) : rows;
  int count = static_cast<int>(std::min<int64_t>(n, dst->Height()));
  for (int i = 0; i < count; i++) {
    // Negative `rows` means that the source is stored bottom row first: for -4, target rows 0, 1,
    // 2, 3 take source rows 3, 2, 1, 0. When the target is lower than the picture, it is the
    // picture's lower part that is dropped.
    int64_t src = rows < 0 ? n - 1 - i : i;
    // The view's height counts only the rows really present. In a bottom-up file cut to 3 of 4
    // rows, target row 0 would need source row 3, so it is skipped and keeps what the target held
    // before.
    if (src >= view->Height()) continue;
    copyRow(view->m_pPixels + static_cast<size_t>(src) * view->m_nStride,
            dst->m_pPixels + static_cast<size_t>(i) * dst->m_nStride, w);
  }
}

}  // namespace

// Only B, G and R are written; the fourth byte of each target pixel keeps its value, so a caller
// that needs a certain alpha must set it itself.
void ConvertRgb24To32(CBuffer* view, int rows, int width, CBuffer* buffer) {
  ConvertRows(view, rows, width, buffer, [](const BYTE* s, BYTE* d, int w) {
    for (int j = 0; j < w; j++, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  });
}

// Each index selects a 4-byte palette entry, so index 5 reads bytes 20 to 22. The palette must
// hold all 256 entries, because the index is not checked; the fourth byte of the target is left
// alone.
void ConvertPal8To32(CBuffer* view, int rows, const BYTE* palette, CBuffer* buffer, int width) {
  if (!palette) return;
  ConvertRows(view, rows, width, buffer, [palette](const BYTE* s, BYTE* d, int w) {
    for (int j = 0; j < w; j++, d += 4) {
      const BYTE* e = palette + 4 * static_cast<size_t>(s[j]);
      d[0] = e[0];
      d[1] = e[1];
      d[2] = e[2];
    }
  });
}

// The result 1 says that the headers were accepted, not that pixels were drawn: only the kinds 32
// and -8 are decoded here. ReadImageInfo refuses an offset past the data for them, so `size -
// info.offBits` cannot wrap.
int DecodeAbm(const BYTE* file, DWORD size, CBuffer* buffer) {
  ImageInfo info;
  if (!ReadImageInfo(file, size, &info)) return 0;
  if (!Is32BitTarget(buffer)) return 1;
  if (info.kind == kKindRle32)
    DecodeRle32(file + info.offBits, size - info.offBits, info.width, info.height, TargetOf(buffer));
  else if (info.kind == kKindPalRle)
    DecodePalRle32(file + info.offBits, size - info.offBits, file + info.headerEnd, info.width, info.height,
                   TargetOf(buffer));
  return 1;
}

int LoadBmpToBuffer(const char* name, CBuffer* buffer) {
  DWORD size = 0;
  BYTE* file = ReadGrpFile(name, &size);
  if (!file) return 0;
  int result = DecodeBmpToBuffer(file, size, buffer);
  EngineFree(file);
  return result;
}

int DecodeBmpToBuffer(const BYTE* file, DWORD size, CBuffer* buffer) {
  ImageInfo info;
  int result = 0;
  if (ReadImageInfo(file, size, &info)) {
    // The sign carries the row order to ConvertRows: a bottom-up file of 600 rows passes -600. The
    // view itself is always given a positive height, the number of whole rows.
    int rows = info.bottomUp ? -info.height : info.height;
    CBuffer view;
    if (info.kind == kKindPal8) {
      int whole = WholeRows(size, info.offBits, RowBytes8(info.width), info.height);
      // The view lies directly over the file's bytes without a copy. The const_cast is only for
      // the parameter's type; ConvertRows reads from the view and writes only to the target.
      InitImageHeader(&view, info.width, 8, whole, const_cast<BYTE*>(file) + info.offBits);
      ConvertPal8To32(&view, rows, file + info.headerEnd, buffer, info.width);
    } else {
      // Every other file is taken as 24-bit rows right after the headers.
      int whole = WholeRows(size, info.headerEnd, RowBytes24(info.width), info.height);
      InitImageHeader(&view, info.width, 24, whole, const_cast<BYTE*>(file) + info.headerEnd);
      ConvertRgb24To32(&view, rows, info.width, buffer);
    }
    result = 1;
  }
  return result;
}

// ---- the CG viewer's picture ------------------------------------------------------

CAbmImage::CAbmImage()
    : m_nUnused(0),
      m_nKind(0),
      m_ppCells(nullptr),
      m_pPartRects(nullptr),
      m_pAnimTable(nullptr),
      m_wFrames(0),
      m_wTracks(0),
      m_dwAnimTableSize(0),
      m_pCellBytes(nullptr) {}

CAbmImage::~CAbmImage() {
  m_Image.Destroy();
  FreeFrames();
  FreeAndNull(m_pAnimTable);
}

void CAbmImage::FreeFrames() {
  if (m_ppCells) {
    // The list ends with the pointer value -1 and not with null, so m_ppCells must carry that mark
    // whenever it is set; without it the loop would run on past the allocation.
    for (BYTE** p = m_ppCells; *p != reinterpret_cast<BYTE*>(-1); p++) EngineFree(*p);
    FreeAndNull(m_ppCells);
  }
  FreeAndNull(m_pPartRects);
  FreeAndNull(m_pCellBytes);
}

int CAbmImage::GetAnimLength(int n) {
  // Without a table the length is 1, a single still image; with a table, an entry past its end
  // gives 0.
  if (!m_pAnimTable) return 1;
  AnimEntry e;
  return FindAnimEntry(m_pAnimTable, m_dwAnimTableSize, n, &e) ? e.count : 0;
}

PartRect* CAbmImage::GetFrameRect(int n) {
  // The rectangles are stored one per track, so the track bound keeps the index inside the array;
  // the frame bound narrows it further. Other kinds have no rectangles and get null.
  if (m_nKind != kKindParts || !m_pPartRects || n < 0 || n >= m_wFrames || n >= m_wTracks) return nullptr;
  return &m_pPartRects[n];
}

namespace {

// A copy of the file's animation table in an engine block; null for none.
BYTE* CopyTable(const BYTE* file, const ImageInfo& info) {
  // Null also stands for a failed allocation. Decode then records a table size of 0 and still
  // succeeds, and GetAnimLength treats the picture as a still one.
  if (info.tableSize == 0) return nullptr;
  BYTE* t = static_cast<BYTE*>(EngineAlloc(info.tableSize));
  if (t) memcpy(t, file + info.tableOffset, info.tableSize);
  return t;
}

}  // namespace

// Takes ownership of `file`, which must come from EngineAlloc, and frees it whether or not
// decoding works; the caller must not touch it afterwards. The decoded picture therefore keeps
// copies only, never pointers into the file.
int CAbmImage::Decode(BYTE* file, DWORD size) {
  ImageInfo info;
  bool ok = ReadImageInfo(file, size, &info);
  // An image that already has the right size is reused. Kind 1 is left out because its image is a
  // strip of all frames, which its own case creates.
  if (ok && info.kind != kKindAnim && (m_Image.Width() != info.width || m_Image.Height() != info.height)) {
    m_Image.Destroy();
    ok = m_Image.Create(1, info.width, info.height) == 0;
  }
  if (ok) {
    switch (info.kind) {
      case kKindAnim:
      case kKindAnimRle:
        m_nKind = info.kind;
        m_wFrames = static_cast<WORD>(info.frames);
        m_wTracks = static_cast<WORD>(info.tracks);
        m_Image.Destroy();
        // The frames lie below each other: 4 frames of 800x600 make one image of 800x2400, with
        // frame 2 starting at row 1200. ReadImageInfo has bounded the total bytes, so the product
        // fits an int.
        ok = m_Image.Create(1, info.width, info.height * info.frames) == 0;
        if (ok) DecodeFrameStrip(file, size, info, TargetOf(&m_Image));
        break;
      case kKindParts: {
        m_nKind = kKindParts;
        m_wFrames = static_cast<WORD>(info.frames);
        m_wTracks = static_cast<WORD>(info.tracks);
        m_Image.Destroy();
        FreeFrames();
        PartsPicture parts;
        ok = DecodeParts(file, size, info, &parts);
        size_t n = parts.cells.size();
        if (ok) {
          // One slot per frame, one per track from 1 on, and the end mark. With 3 frames and 4
          // tracks, DecodeParts gives 3 + 3 = 6 cells, the mark goes to index 6, and 8 slots are
          // allocated.
          m_ppCells =
              static_cast<BYTE**>(EngineAlloc((static_cast<size_t>(info.frames) + info.tracks + 1) * sizeof(BYTE*)));
          m_pCellBytes = static_cast<DWORD*>(EngineAlloc((n + 1) * sizeof(DWORD)));
          m_pPartRects = static_cast<PartRect*>(EngineAlloc(parts.rects.size() * sizeof(PartRect)));
          ok = m_ppCells && m_pCellBytes && m_pPartRects;
        }
        if (ok) {
          for (size_t i = 0; i < n; i++) {
            m_ppCells[i] = parts.cells[i];
            m_pCellBytes[i] = parts.cellBytes[i];
          }
          m_ppCells[n] = reinterpret_cast<BYTE*>(-1);
          memcpy(m_pPartRects, parts.rects.data(), parts.rects.size() * sizeof(PartRect));
          // From here the blocks belong to m_ppCells. Without this call the destructor of `parts`
          // would free them at the end of the case and leave the list dangling.
          parts.Release();
        } else {
          // Only the three arrays go here; the blocks still belong to `parts`. m_ppCells has no
          // end mark yet, so it must be null before the FreeFrames call further down walks it.
          FreeAndNull(m_ppCells);
          FreeAndNull(m_pCellBytes);
          FreeAndNull(m_pPartRects);
        }
        break;
      }
      case kKindBgr24:
        m_nKind = kKindBgr24;
        m_wFrames = m_wTracks = 1;
        CopyBgrRows(file, size, info.offBits, info.width, info.height, RowBytes24(info.width), info.bottomUp, true,
                    TargetOf(&m_Image));
        break;
      case kKindRle32:
      case kKindPalRle:
        m_nKind = info.kind;
        DecodeAbm(file, size, &m_Image);
        break;
      default:
        break;
    }
  }
  // Replaced only after the frames were decoded, so the table always matches the frames beside it.
  // A file of another kind leaves the old table in place.
  if (ok && IsFrameSetKind(info.kind)) {
    FreeAndNull(m_pAnimTable);
    m_pAnimTable = CopyTable(file, info);
    m_dwAnimTableSize = m_pAnimTable ? info.tableSize : 0;
  }
  if (!ok) {
    // A refused file leaves no picture.
    m_Image.Destroy();
    FreeFrames();
    FreeAndNull(m_pAnimTable);
    m_dwAnimTableSize = 0;
    m_nKind = 0;
    m_wFrames = m_wTracks = 0;
  }
  EngineFree(file);
  return ok ? 1 : 0;
}

// ---- the message-window images -----------------------------------------------------

namespace {

// The slot's old buffers go; its target becomes a view over the screen.
void ResetSlot(ImageSlot* slot, int bitsPerPixel, int width, int height, BYTE* screenPixels) {
  // The old image is freed before a new load, so a slot can be loaded repeatedly. The target is
  // allocated once and then only pointed again at the screen's pixels. g_pGround must exist by
  // now, because the target keeps the address of its flag.
  if (slot->pImage) {
    slot->pImage->Destroy();
    delete slot->pImage;
    slot->pImage = nullptr;
  }
  if (!slot->pTarget) slot->pTarget = new CBuffer();
  InitImageHeader(slot->pTarget, width, bitsPerPixel, height, screenPixels);
  slot->pTarget->m_pMmx = &g_pGround->m_bMmx;
  slot->bLoaded = 0;
}

// The headers of the file kept in the slot; false when they are cut or the
// file is no picture the engine reads.
bool KeepHeaders(ImageSlot* slot, const BYTE* file, DWORD size, ImageInfo* info) {
  // The check must come first: it refuses data shorter than the 54 header bytes, which the copy
  // and ReadInfoHeader then read without looking at the size.
  if (!ReadImageInfo(file, size, info)) return false;
  memcpy(slot->fileHeader, file, kFileHeaderSize);
  ReadInfoHeader(file, &slot->info);
  return true;
}

// A heap buffer of the picture's size, or null.
CBuffer* NewImage(const ImageInfo& info) {
  CBuffer* image = new CBuffer();
  if (image->Create(1, info.width, info.height) != 0) {
    image->Destroy();
    delete image;
    return nullptr;
  }
  return image;
}

}  // namespace

int LoadNameWindow(int bitsPerPixel, int height, ImageSlot* slot, HWND hWnd, BYTE* screenPixels, int width) {
  static const char kName[] = "namewnd1.abm";
  ResetSlot(slot, bitsPerPixel, width, height, screenPixels);
  DWORD size = 0;
  BYTE* file = LoadGrpFile(kName, &size);
  if (!file) return 0;
  ImageInfo info;
  bool headers = KeepHeaders(slot, file, size, &info);
  // The first read serves only the headers, which give the size of the image to create. The file
  // is freed here and read again below for its pixels.
  EngineFree(file);
  if (!headers) {
    ShowMessageBox(hWnd, "名前ウインドウデータの読み込みに失敗しました。");
    return 0;
  }
  slot->pImage = NewImage(info);
  if (!slot->pImage) {
    ShowMessageBox(hWnd, "NameWnd Surface の作成に失敗しました。");
    return 0;
  }
  file = LoadGrpFile(kName, &size);
  int decoded = file ? DecodeAbm(file, size, slot->pImage) : 0;
  EngineFree(file);
  if (!decoded) {
    ShowMessageBox(hWnd, "名前ウインドウデータの読み込みに失敗しました。");
    return 0;
  }
  return 1;
}

int LoadCellImage(const char* fileName, int bitsPerPixel, ImageSlot* slot, HWND hWnd, BYTE* screenPixels, int width,
                  int height) {
  ResetSlot(slot, bitsPerPixel, width, height, screenPixels);
  DWORD size = 0;
  BYTE* file = ReadGrpFile(fileName, &size);
  if (!file) return 0;
  ImageInfo info;
  bool headers = KeepHeaders(slot, file, size, &info);
  EngineFree(file);
  if (!headers) {
    ShowMessageBox(hWnd, "セルＢＭＰデータの読み込みに失敗しました。");
    return 0;
  }
  slot->pImage = NewImage(info);
  if (!slot->pImage) {
    ShowMessageBox(hWnd, "セル Surface の作成に失敗しました。");
    return 0;
  }
  // The name is read a second time, through the same search as above, and converted into the new
  // image. If this fails, the image stays in the slot, but bLoaded remains 0.
  if (!LoadBmpToBuffer(fileName, slot->pImage)) {
    ShowMessageBox(hWnd, "セルＢＭＰデータの読み込みに失敗しました。");
    return 0;
  }
  slot->bLoaded = 1;
  return 1;
}

// Takes the pointer by reference and sets it to null, so a second call on the same slot does
// nothing.
void FreeImageSlot(ImageSlot*& slot) {
  if (!slot) return;
  for (CBuffer** b : {&slot->pTarget, &slot->pImage}) {
    if (*b) {
      (*b)->Destroy();
      delete *b;
      *b = nullptr;
    }
  }
  delete slot;
  slot = nullptr;
}

// The slots are created anew without freeing earlier ones, so ReleaseMessageWindowImages must run
// before a second load. The results are ignored: after a failed load the slot still exists, and
// its pImage may be null.
void LoadMessageWindowImages(CKivBase* engine) {
  if (!engine) return;
  engine->m_pNameWindow = new ImageSlot{};
  LoadNameWindow(32, 600, engine->m_pNameWindow, engine->m_hWnd, g_pPixScreen, 800);
  engine->m_pMsgCell = new ImageSlot{};
  LoadCellImage("msgcell1.bmp", 32, engine->m_pMsgCell, engine->m_hWnd, g_pPixScreen, 800, 600);
  engine->m_pNameCell = new ImageSlot{};
  LoadCellImage("namecell1.bmp", 32, engine->m_pNameCell, engine->m_hWnd, g_pPixScreen, 800, 600);
}

void ReleaseMessageWindowImages(CKivBase* engine) {
  if (!engine) return;
  FreeImageSlot(engine->m_pNameWindow);
  FreeImageSlot(engine->m_pMsgCell);
  FreeImageSlot(engine->m_pNameCell);
}

// ---- export -------------------------------------------------------------------------

void ExportGraphicFile(const char* name, CArc* archive) {
  if (!name) name = "";
  char candidates[2][MAX_PATH];
  bool named = IsPlainFileName(name);
  // Any dot counts as an extension, and both candidates are then the same name; without one,
  // "cg01" is tried as "cg01.abm" first and "cg01.bmp" second.
  bool dotted = strchr(name, '.') != nullptr;
  for (int i = 0; i < 2 && named; i++) {
    int n = dotted ? snprintf(candidates[i], MAX_PATH, "%s", name)
                   : snprintf(candidates[i], MAX_PATH, "%s%s", name, i == 0 ? ".abm" : ".bmp");
    if (n < 0 || n >= MAX_PATH) named = false;
  }
  if (!named || !g_pFileBuf) {
    ShowGraphicNotFound(name);
    return;
  }
  const char* found = nullptr;
  DWORD size = 0;
  // Both candidates are looked for in the folder before the archive is asked, so a loose
  // "cg01.bmp" wins over an archived "cg01.abm". A file that opens but cannot be read ends the
  // export at once.
  for (int i = 0; i < 2 && !found; i++) {
    char path[MAX_PATH + sizeof g_szBaseDir];
    if (!GrpPath(path, sizeof path, "GRP", candidates[i])) continue;
    LooseRead r = ReadLooseInto(path, g_pFileBuf, kFileMax, &size);
    if (r == LooseRead::kFailed) {
      ShowGraphicReadError(path);
      return;
    }
    if (r == LooseRead::kRead) found = candidates[i];
  }
  for (int i = 0; i < 2 && !found && archive; i++) {
    int n = archive->GetSize(candidates[i]);
    // A negative size means that the archive lacks this name, so the next candidate is tried. A
    // size of 0 means a member that exists but is empty, which is an error like a short read.
    if (n < 0) continue;
    if (n == 0 || static_cast<DWORD>(n) > kFileMax || archive->Read(candidates[i], g_pFileBuf, kFileMax) != n) {
      ShowGraphicReadError(candidates[i], {.found = {ShownMember(*archive, candidates[i])}});
      return;
    }
    size = static_cast<DWORD>(n);
    found = candidates[i];
  }
  if (!found) {
    ShowGraphicNotFound(name);
    return;
  }
  // The data are still in the shared g_pFileBuf, and `found` points into the local candidates, so
  // both pointers are good only for the length of this call.
  if (g_app.m_pEngine) g_app.m_pEngine->ExportBmp(found, g_pFileBuf, size);
}
