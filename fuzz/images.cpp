// The picture decoders on arbitrary files: the header check, the buffer
// decoders, the CG viewer's picture and the sprite loader's decoding in its
// three ways (as it is, 8-bit expanded, fitted to 800x600). Each works on an
// exactly sized copy, so that a read past the data is caught.
#include "gfx/images.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "gfx/buffer.h"
#include "gfx/image_file.h"
#include "gfx/sprite_record.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"

namespace {

// Pictures that decode to more than this are skipped: the decoders accept
// them, but every pixel of every copy is a turn of an instrumented loop, and
// a picture of a few thousand pixels takes each decoder through all of its
// paths as well as a large one does (the header checks see every size).
constexpr uint64_t kMaxFuzzBytes = 64u << 10;

bool Start() {
  plat::DriverSettings s;
  s.driver = plat::Driver::Headless;
  plat::OverrideSettings(s);
  return plat::StartPlatform();
}

// What a frame or a track costs beyond its pixels: its blocks, its records
// and their bookkeeping (a parts picture of 65,535 empty tracks is a short
// file that makes some 200,000 allocations).
constexpr uint64_t kRecordBytes = 256;

uint64_t DecodedBytes(const BYTE* data, size_t size, const ImageInfo& info) {
  uint64_t area = static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) * 4;
  const uint64_t records = (static_cast<uint64_t>(info.frames) + static_cast<uint64_t>(info.tracks)) * kRecordBytes;
  if (info.kind == kKindAnim || info.kind == kKindAnimRle) return area * static_cast<uint64_t>(info.frames) + records;
  if (info.kind != kKindParts) return area;
  uint64_t total = area + records;
  for (int k = 0; k < info.frames; k++) {
    const BYTE* p = data + FrameOffset(data, k);
    uint64_t w = ReadLe32(p + 8), h = ReadLe32(p + 12);
    total += w * h * 4;
  }
  (void)size;
  // The resting images are at most the size of the parts again.
  return total * 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = Start();
  if (!started) abort();
  std::vector<BYTE> file(data, data + size);
  ImageInfo info;
  if (!ReadImageInfo(file.data(), file.size(), &info)) {
    // A refused file is refused by every decoder.
    CAbmImage image;
    BYTE* block = static_cast<BYTE*>(EngineAlloc(size ? size : 1));
    if (size) memcpy(block, data, size);
    if (image.Decode(block, static_cast<DWORD>(size)) != 0) abort();
    SpriteRecord* s = NewSpriteRecord(1, 1);
    if (DecodeSpriteImage(s, file.data(), static_cast<DWORD>(size), 0, 1) != 0) abort();
    FreeSpriteRecord(s);
    return 0;
  }
  if (DecodedBytes(file.data(), file.size(), info) > kMaxFuzzBytes) return 0;

  CBuffer buffer;
  if (buffer.Create(1, info.width, info.height) == 0) {
    DecodeAbm(file.data(), static_cast<DWORD>(size), &buffer);
    DecodeBmpToBuffer(file.data(), static_cast<DWORD>(size), &buffer);
  }
  buffer.Destroy();

  CAbmImage image;
  BYTE* block = static_cast<BYTE*>(EngineAlloc(size));
  memcpy(block, data, size);
  image.Decode(block, static_cast<DWORD>(size));
  for (int n = 0; n < 4; n++) {
    image.GetAnimLength(n);
    image.GetFrameRect(n);
  }

  SpriteRecord* fresh = NewSpriteRecord(1, 1);
  // Fitted rule masks are always 800x600: one record kept from run to run
  // takes each of them into the blocks of the one before, as the sprite
  // loader does, instead of 1 MB of new blocks a run.
  static SpriteRecord* fitted = NewSpriteRecord(1, 1);
  for (int variant = 0; variant < 3; variant++) {
    SpriteRecord* s = variant == 2 ? fitted : fresh;
    int r = DecodeSpriteImage(s, file.data(), static_cast<DWORD>(size), variant == 2 ? 6 : 0, variant == 1);
    if (r != 1) continue;
    // The record's blocks are as large as its fields say.
    uint64_t area = static_cast<uint64_t>(s->width) * static_cast<uint64_t>(s->height);
    uint64_t need = s->kind == kKindPal8 || s->kind == kKindPalRle                            ? area
                    : s->kind == kKindAnim || s->kind == kKindAnimRle                         ? area * 4 * s->frames
                    : s->kind == kKindBgr24 || s->kind == kKindRle32 || s->kind == kKindParts ? area * 4
                                                                                              : 0;
    if (s->pixelBytes < need) abort();
    if ((s->kind == kKindPal8 || s->kind == kKindPalRle) && s->alphaBytes < area) abort();
    if (variant == 2 && (s->width != 800 || s->height != 600)) abort();
    for (int t = 0; t < s->tracks && s->kind == kKindParts; t++) GetSpritePart(s, t);
  }
  FreeSpriteRecord(fresh);
  return 0;
}
