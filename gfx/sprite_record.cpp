// Sprite records, their lists, and the sprite loader.
#include "gfx/sprite_record.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/arc.h"
#include "base/base.h"
#include "base/globals.h"
#include "base/path.h"
#include "base/report.h"
#include "gfx/buffer.h"
#include "gfx/grp_files.h"
#include "gfx/huffman.h"
#include "gfx/scale.h"
#include "gfx/sprites.h"

// Creates, frees and fills sprite records, and keeps the two global record lists. A list is an
// array of pointers closed by an end marker, and every walk here stops at that marker, so a list
// must be null or properly closed. LoadSpriteImage looks for a picture as a loose file, then in
// the archive, reads it into the shared buffers, unpacks it if needed and passes it to
// DecodeSpriteImage. That function allocates everything the picture needs before it touches the
// record, so a failed load leaves the old picture in place. The shared buffers must exist before a
// load, and each load overwrites them.
SpriteRecord** g_ppSprites = nullptr;
SpriteRecord** g_ppMaskSprite = nullptr;

namespace {

// The load mode that turns an 8-bit picture into an 800x600 index plane; DecodeSpriteImage refuses
// other kinds in this mode.
constexpr int kFitMode = 6;
constexpr int kFitWidth = 800;
constexpr int kFitHeight = 600;

}  // namespace

// ---- records and lists ----------------------------------------------------------

SpriteRecord* NewSpriteRecord(DWORD pixelBytes, DWORD alphaBytes) {
  SpriteRecord* s = static_cast<SpriteRecord*>(EngineAlloc(sizeof(SpriteRecord)));
  if (!s) return nullptr;
  s->palette = static_cast<BYTE*>(EngineAlloc(kPaletteBytes));
  s->pixels = pixelBytes ? static_cast<BYTE*>(EngineAlloc(pixelBytes)) : nullptr;
  s->alpha = alphaBytes ? static_cast<BYTE*>(EngineAlloc(alphaBytes)) : nullptr;
  // A size of 0 leaves that block null on purpose, so only a block that was asked for counts as
  // failed.
  if (!s->palette || (pixelBytes && !s->pixels) || (alphaBytes && !s->alpha)) {
    // Works on a half-built record because EngineAlloc zero-fills: the cell, track and table
    // pointers not set here read as null.
    FreeSpriteRecord(s);
    return nullptr;
  }
  s->pixelBytes = pixelBytes;
  s->alphaBytes = alphaBytes;
  return s;
}

// Frees the cell images up to the end marker, then the arrays holding them. The pointers are
// nulled so that a later call, such as the one from FreeSpriteRecord, finds nothing left.
void FreeSpriteCells(SpriteRecord* s) {
  if (!s) return;
  if (s->frameImages) {
    for (BYTE** p = s->frameImages; !IsListEnd(*p); p++) EngineFree(*p);
    FreeAndNull(s->frameImages);
  }
  FreeAndNull(s->frameBytes);
}

void FreeSpriteParts(SpriteRecord* s) {
  if (!s || !s->trackStates) return;
  for (TrackState** p = s->trackStates; !IsListEnd(*p); p++) EngineFree(*p);
  FreeAndNull(s->trackStates);
}

void FreeSpriteRecord(SpriteRecord* s) {
  if (!s) return;
  FreeSpriteCells(s);
  FreeSpriteParts(s);
  FreeAndNull(s->palette);
  FreeAndNull(s->pixels);
  FreeAndNull(s->alpha);
  FreeAndNull(s->animTable);
  EngineFree(s);
}

void FreeSpriteList(SpriteRecord**& list) {
  if (!list) return;
  for (SpriteRecord** p = list; !IsListEnd(*p); p++) FreeSpriteRecord(*p);
  FreeAndNull(list);
}

// New records get one-byte pixel and alpha blocks, so both pointers are set from the start;
// DecodeSpriteImage replaces them once a picture needs more.
int GrowSpriteList(SpriteRecord**& list, int count) {
  return GrowRecordTable(list, count, [] { return NewSpriteRecord(1, 1); }, FreeSpriteRecord) ? 1 : 0;
}

// n has to be below both frames and tracks: with 3 frames and 5 tracks, n = 3 already gives null.
// The result points into the record's own track state, so it dies with the next multi-part load or
// FreeSpriteParts.
int32_t* GetSpritePart(SpriteRecord* s, int n) {
  if (!s || s->kind != kKindParts || !s->trackStates || n < 0 || n >= s->frames || n >= s->tracks) return nullptr;
  return &s->trackStates[n]->x;
}

bool GetSpriteAnimEntry(const SpriteRecord* s, int n, AnimEntry* entry) {
  return s && FindAnimEntry(s->animTable, s->animTableBytes, n, entry);
}

// Clears the background, entry 0, as well. Only name, position and cell count go; the pixel blocks
// stay allocated.
void HideSpriteLayers() {
  if (!g_ppSprites) return;
  for (SpriteRecord** p = g_ppSprites; !IsListEnd(*p); p++) {
    (*p)->name[0] = 0;
    (*p)->x = (*p)->y = 0;
    (*p)->cells = 0;
  }
}

void ResetSpriteLayerSettings() {
  // The loop starts at entry 1 to spare the background, so an empty list must be caught first: its
  // end marker sits at entry 0 and the walk would step past it.
  if (!g_ppSprites || IsListEnd(g_ppSprites[0])) return;
  for (SpriteRecord** p = g_ppSprites + 1; !IsListEnd(*p); p++) {
    (*p)->spriteClass = 0;
    (*p)->blend = 0;
    (*p)->anchor = 0;
  }
}

void AllocateSceneRecords() {
  // The rule mask: one record with an 800x600 index plane.
  g_ppMaskSprite = static_cast<SpriteRecord**>(EngineAlloc(2 * sizeof(SpriteRecord*)));
  if (g_ppMaskSprite) {
    g_ppMaskSprite[0] = NewSpriteRecord(kFitWidth * kFitHeight, 0);
    if (!g_ppMaskSprite[0]) {
      // Without its record the list is dropped whole, so users see either null or one record
      // followed by the end marker.
      FreeAndNull(g_ppMaskSprite);
    } else {
      g_ppMaskSprite[1] = ListEnd<SpriteRecord>();
    }
  }
}

void FreeSceneRecords() {
  FreeSpriteList(g_ppSprites);
  FreeSpriteList(g_ppMaskSprite);
}

// ---- decoding ---------------------------------------------------------------------

namespace {

// The blocks a load makes before it changes the record: all of them exist,
// or the load fails with the record untouched.
struct NewBlocks {
  BYTE* pixels = nullptr;
  BYTE* alpha = nullptr;
  BYTE* palette = nullptr;
  BYTE* table = nullptr;
  BYTE** frameImages = nullptr;
  DWORD* frameBytes = nullptr;
  TrackState** trackStates = nullptr;
  // Must be set before trackStates is filled: the destructor counts slots instead of looking for
  // an end marker, which is written only after the record has taken the array. Slots not yet
  // filled are null from the zero fill.
  int tracks = 0;
  ~NewBlocks() {
    EngineFree(pixels);
    EngineFree(alpha);
    EngineFree(palette);
    EngineFree(table);
    // Frees the array alone; the cell images stay with the PartsPicture until the record takes
    // them.
    EngineFree(frameImages);
    EngineFree(frameBytes);
    if (trackStates)
      for (int t = 0; t < tracks; t++) EngineFree(trackStates[t]);
    EngineFree(trackStates);
  }
  template <class T>
  static T* Take(T*& p) {
    // Hands the block over and clears the member, so the destructor does not free what the record
    // now owns.
    T* q = p;
    p = nullptr;
    return q;
  }
};

// A zero-filled block; a failure leaves the error code of an exhausted heap.
template <class T>
bool Alloc(T** out, size_t bytes) {
  *out = static_cast<T*>(EngineAlloc(bytes ? bytes : 1));
  // A request for 0 bytes is made as 1, so null here can only mean failure.
  if (!*out) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return *out != nullptr;
}

// The 8-bit rows of a bottom-up mask stretched or copied into the 800x600
// plane; both write every byte of it.
void FillMaskPlane(const BYTE* data, DWORD size, const ImageInfo& info, BYTE* plane) {
  if (!info.bottomUp) {
    memset(plane, 0, kFitWidth * kFitHeight);  // a top-down mask leaves the plane clear
    return;
  }
  if (info.width == kFitWidth && info.height == kFitHeight) {
    CopyIndexRows(data, size, info.offBits, kFitWidth, kFitHeight, true, plane);
    return;
  }
  // The picture's rows in memory order, padded with zeros where the file ends.
  size_t bytes = RowBytes8(info.width) * static_cast<size_t>(info.height);
  std::vector<BYTE> padded;
  const BYTE* rows = data + info.offBits;
  // The subtraction is unsigned, so offBits must not exceed size. If the rows need 1000 bytes and
  // the file holds 700, those 700 are copied and the last 300 stay zero, which keeps the stretch
  // from reading past the file data.
  if (bytes > size - info.offBits) {
    padded.assign(bytes, 0);
    memcpy(padded.data(), rows, size - info.offBits);
    rows = padded.data();
  }
  CBuffer src, dst;
  InitImageHeader(&src, info.width, 8, info.height, const_cast<BYTE*>(rows));
  InitImageHeader(&dst, kFitWidth, 8, kFitHeight, plane);
  StretchBlit8(&dst, kFitWidth, kFitHeight, &src, info.width, info.height);
}

}  // namespace

// Returns 1 when the record holds the new picture, 0 when the data is no picture it can take, and
// -1 when memory ran out, which has already been shown. All three failure exits come before the
// first write to the record.
int DecodeSpriteImage(SpriteRecord* s, const BYTE* data, DWORD size, int mode, int expand8) {
  ImageInfo info;
  if (!s || !ReadImageInfo(data, size, &info)) return 0;
  const bool fit = mode == kFitMode;
  // Only rule masks (8-bit) are fitted to the screen.
  if (fit && info.kind != kKindPal8) return 0;
  int kind = info.kind;
  // An expanded 8-bit picture is handled as a 32-bit one from here on, so it gets neither an index
  // plane nor an alpha plane.
  bool expanded = !fit && expand8 == 1 && kind == kKindPal8;
  if (expanded) kind = kKindBgr24;
  const int w = fit ? kFitWidth : info.width;
  const int h = fit ? kFitHeight : info.height;
  // Computed in 64 bits so that the products below do not wrap: ten 800x600 frames need 480000 * 4
  // * 10 = 19200000 bytes.
  const uint64_t area = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);

  uint64_t pixelNeed;
  bool planes = kind == kKindPal8 || kind == kKindPalRle;
  switch (kind) {
    case kKindAnim:
    case kKindAnimRle:
      pixelNeed = area * 4 * static_cast<uint64_t>(info.frames);
      break;
    case kKindParts:
    case kKindBgr24:
    case kKindRle32:
      pixelNeed = area * 4;
      break;
    case kKindPal8:
    case kKindPalRle:
      pixelNeed = area;
      break;
    default:
      pixelNeed = size;
      break;
  }
  // The old blocks are kept only for the same kind and size and when they are large enough. Frame
  // sets always get new ones.
  bool reuse = kind == s->kind && w == s->width && h == s->height && !IsFrameSetKind(kind) && s->pixels &&
               s->pixelBytes >= pixelNeed && (!planes || (s->alpha && s->alphaBytes >= area));

  // Every block first: a failed allocation leaves the record as it was.
  NewBlocks nb;
  PartsPicture parts;
  bool ok = true;
  if (!reuse) ok = Alloc(&nb.pixels, pixelNeed) && (!planes || Alloc(&nb.alpha, area));
  if (ok && planes && !expanded && !s->palette) ok = Alloc(&nb.palette, kPaletteBytes);
  if (ok && IsFrameSetKind(kind) && info.tableSize) ok = Alloc(&nb.table, info.tableSize);
  if (ok && kind == kKindParts) {
    // Leaving here is harmless to the record: nb frees the blocks made so far.
    if (!DecodeParts(data, size, info, &parts)) return 0;
    size_t n = parts.cells.size();
    nb.tracks = info.tracks;
    // The extra slot in the image and track arrays is for the end marker.
    ok = Alloc(&nb.frameImages, (n + 1) * sizeof(BYTE*)) && Alloc(&nb.frameBytes, n * sizeof(DWORD)) &&
         Alloc(&nb.trackStates, (static_cast<size_t>(info.tracks) + 1) * sizeof(TrackState*));
    for (int t = 0; ok && t < info.tracks; t++) ok = Alloc(&nb.trackStates[t], sizeof(TrackState));
  }
  if (!ok) {
    ShowLastError();
    return -1;
  }

  // The record takes the new picture.
  s->cells = 0;
  s->cell = 0;
  if (!reuse) {
    EngineFree(s->pixels);
    s->pixels = NewBlocks::Take(nb.pixels);
    s->pixelBytes = static_cast<DWORD>(pixelNeed);
    // A kind without planes leaves the old alpha block in the record, so a non-null alpha does not
    // show that the picture uses it; go by the kind.
    if (planes) {
      EngineFree(s->alpha);
      s->alpha = NewBlocks::Take(nb.alpha);
      s->alphaBytes = static_cast<DWORD>(area);
    }
  }
  // Allocated only when the record had no palette, so no old block is lost here.
  if (nb.palette) s->palette = NewBlocks::Take(nb.palette);
  if (planes && !expanded) memcpy(s->palette, data + info.headerEnd, kPaletteBytes);
  s->kind = static_cast<int8_t>(kind);
  s->width = static_cast<int16_t>(w);
  s->height = static_cast<int16_t>(h);
  // Other kinds leave the table, frames and tracks of an earlier picture in place, which is why
  // GetSpritePart's test of the kind matters.
  if (IsFrameSetKind(kind)) {
    FreeAndNull(s->animTable);
    s->animTable = NewBlocks::Take(nb.table);
    if (s->animTable) memcpy(s->animTable, data + info.tableOffset, info.tableSize);
    s->animTableBytes = s->animTable ? info.tableSize : 0;
    s->frames = static_cast<uint16_t>(info.frames);
    s->tracks = static_cast<uint16_t>(info.tracks);
  }

  // For the 32-bit cases only; index planes have one byte per pixel.
  const Target32 target{s->pixels, static_cast<size_t>(w) * 4, w, h};
  switch (kind) {
    case kKindAnim:
    case kKindAnimRle:
      s->animation = 0;
      s->position = 0;
      // The frames are decoded as one strip h * frames rows tall: 10 frames of 200 rows make a
      // target of 2000 rows.
      DecodeFrameStrip(data, size, info, Target32{s->pixels, static_cast<size_t>(w) * 4, w, h * info.frames});
      break;
    case kKindParts: {
      // The old tracks and cells have to go before the pointers are overwritten below.
      FreeSpriteParts(s);
      FreeSpriteCells(s);
      size_t n = parts.cells.size();
      s->frameImages = NewBlocks::Take(nb.frameImages);
      s->frameBytes = NewBlocks::Take(nb.frameBytes);
      for (size_t i = 0; i < n; i++) {
        s->frameImages[i] = parts.cells[i];
        s->frameBytes[i] = parts.cellBytes[i];
      }
      s->frameImages[n] = ListEnd<BYTE>();
      // The record owns the cell images now, so parts must give them up before it goes out of
      // scope.
      parts.Release();
      s->trackStates = NewBlocks::Take(nb.trackStates);
      for (int t = 0; t < info.tracks; t++) {
        TrackState* st = s->trackStates[t];
        const PartRect& r = parts.rects[static_cast<size_t>(t)];
        st->x = r.x;
        st->y = r.y;
        st->w = r.w;
        st->h = r.h;
        // A track without an entry of its own rests.
        AnimEntry e;
        // Reads the record's animTable, so the table must have been copied in before this loop.
        bool has = GetSpriteAnimEntry(s, t, &e);
        st->count = static_cast<uint16_t>(has ? e.count : 0);
        st->position = 0;
        // An entry with count 8 and type 2 gives count 8 but mode 0; any other type gives mode 1.
        st->mode = has && e.type != 2 ? 1 : 0;
      }
      s->trackStates[info.tracks] = ListEnd<TrackState>();
      break;
    }
    case kKindPal8:
      if (fit)
        FillMaskPlane(data, size, info, s->pixels);
      else
        CopyIndexRows(data, size, info.offBits, w, h, info.bottomUp, s->pixels);
      break;
    case kKindBgr24:
      // Colours come from the palette in the file, since the record's own palette is not loaded
      // for an expanded picture.
      if (expanded)
        CopyPal8Rows(data, size, info.offBits, data + info.headerEnd, w, h, info.bottomUp, true, target);
      else
        CopyBgrRows(data, size, info.offBits, w, h, RowBytes24(w), info.bottomUp, true, target);
      break;
    case kKindRle32:
      DecodeRle32(data + info.offBits, size - info.offBits, w, h, target);
      break;
    case kKindPalRle:
      DecodePalRlePlanes(data + info.offBits, size - info.offBits, static_cast<size_t>(area), s->pixels, s->alpha);
      break;
    default:
      // A kind with no decoder here still counts as loaded, with a zeroed block as long as the
      // file.
      memset(s->pixels, 0, s->pixelBytes);
      break;
  }
  return 1;
}

// ---- the loader -------------------------------------------------------------------

namespace {

// Looks at the last dot and ignores case: "BG.DAT" matches, "a.dat.bmp" does not.
bool EndsWithDat(const char* name) {
  const char* dot = strrchr(name, '.');
  return dot && strcasecmp(dot, ".dat") == 0;
}

}  // namespace

// Returns 1 on success, otherwise 0. For "bg01" it tries loose bg01.abm, bg01.bmp and bg01.dat,
// then the same three in the archive, so a loose .dat wins over an archived .abm.
int LoadSpriteImage(SpriteRecord* s, const char* name, int mode, CArc* archive, int filterAfter, int expand8) {
  if (!s) return 0;
  if (!name) name = "";
  // The record keeps the name whole: longer names are refused, not cut.
  if (strlen(name) >= sizeof s->name) {
    ShowGraphicNameTooLong(name, sizeof s->name - 1);
    return 0;
  }
  if (!IsPlainFileName(name) || !g_pFileBuf || !g_pPackBuf) {
    ShowGraphicNotFound(name);
    return 0;
  }
  // Candidates: a name with a "." as it is, else with ".abm", ".bmp", ".dat".
  char candidates[3][sizeof s->name + 4];
  bool packed[3];
  int count;
  if (strchr(name, '.')) {
    count = 1;
    strcpy(candidates[0], name);
    packed[0] = EndsWithDat(name);
  } else {
    count = 3;
    static const char* const kExt[3] = {".abm", ".bmp", ".dat"};
    for (int i = 0; i < 3; i++) {
      snprintf(candidates[i], sizeof candidates[i], "%s%s", name, kExt[i]);
      packed[i] = i == 2;
    }
  }

  char where[MAX_PATH + sizeof g_szBaseDir];
  DWORD size = 0;
  int found = -1;
  std::vector<std::string> tried;
  for (int i = 0; i < count && found < 0; i++) {
    if (!GrpPath(where, sizeof where, "GRP", candidates[i])) continue;
    tried.push_back(ShownPath(where));
    // Packed data goes to the pack buffer, leaving the file buffer free as the target of
    // unpacking; the decoder then reads g_pFileBuf in both cases.
    BYTE* buffer = packed[i] ? g_pPackBuf : g_pFileBuf;
    DWORD capacity = static_cast<DWORD>(packed[i] ? kPackBufSize : kFileBufSize);
    LooseRead r = ReadLooseInto(where, buffer, capacity, &size);
    // A read failure ends the load instead of trying the next candidate or the archive.
    if (r == LooseRead::kFailed) {
      ShowGraphicReadError(where);
      return 0;
    }
    if (r == LooseRead::kRead) found = i;
  }
  for (int i = 0; i < count && found < 0 && archive; i++) {
    tried.push_back(ShownMember(*archive, candidates[i]));
    int n = archive->GetSize(candidates[i]);
    // A negative size means the archive lacks this member, so the next candidate is tried; a size
    // of 0, one above the buffer or a short read is an error.
    if (n < 0) continue;
    BYTE* buffer = packed[i] ? g_pPackBuf : g_pFileBuf;
    DWORD capacity = static_cast<DWORD>(packed[i] ? kPackBufSize : kFileBufSize);
    snprintf(where, sizeof where, "%s", candidates[i]);
    if (n == 0 || static_cast<DWORD>(n) > capacity || archive->Read(candidates[i], buffer, capacity) != n) {
      ShowGraphicReadError(where, {.found = {tried.back()}});
      return 0;
    }
    size = static_cast<DWORD>(n);
    found = i;
  }
  if (found < 0) {
    ShowGraphicNotFound(name, tried);
    return 0;
  }
  if (packed[found]) {
    int n = HuffmanDecode(g_pPackBuf, size, g_pFileBuf, kFileBufSize);
    if (n < 0) {
      ShowGraphicReadError(where, {.found = {DamagedPlace(tried.back(), "not a packed block that unpacks")}});
      return 0;
    }
    // From here size counts unpacked bytes.
    size = static_cast<DWORD>(n);
  }
  int decoded = DecodeSpriteImage(s, g_pFileBuf, size, mode, expand8);
  if (decoded != 1) {
    // A file that is no picture the record can hold counts as unreadable.
    if (decoded == 0)
      ShowGraphicReadError(where, {.found = {}, .data = g_pFileBuf, .size = size, .ruleMask = mode == kFitMode});
    return 0;
  }
  // Both searches stop at the first hit, so the last entry of tried is the place the picture came
  // from.
  ReportCutShortPicture(tried.back(), g_pFileBuf, size);
  // Set only after decoding succeeded, so a failed load keeps the old name along with the old
  // picture. The length check at the top makes it fit.
  strcpy(s->name, name);
  if (filterAfter == 1 && g_nMonoFilter != 0) FilterSpriteLayer(s, g_nMonoFilter);
  return 1;
}
