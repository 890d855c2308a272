// Graphic files: the formats' decoders, the lookup by name (loose before
// archive, packed members), the CG viewer's picture, the message-window
// images, the export, and bad files of every kind.
#include "base/base.h"
#include "gfx/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/kiv_base.h"
#include "gfx/buffer.h"
#include "gfx/image_file.h"
#include "gfx/sprites.h"
#include "tests/gfx/grp_fixture.h"
#include "tests/support/foreign_files.h"
#include "tools/kvatool/huff_pack.h"

namespace {

using namespace grptest;
using imagegen::IndexedPicture;
using imagegen::Picture;

// A copy of file data in an engine block, as the readers return them.
BYTE* Block(const Bytes& b) {
  BYTE* p = static_cast<BYTE*>(EngineAlloc(b.size()));
  memcpy(p, b.data(), b.size());
  return p;
}

Bytes Packed(const Bytes& b) { return kvatool::HuffPack(b.data(), b.size()); }

// A heap buffer of w x h, freed with the test.
struct Heap {
  CBuffer b;
  Heap(int w, int h) { EXPECT_EQ(b.Create(1, w, h), 0); }
  ~Heap() { b.Destroy(); }
  std::vector<uint32_t> Px() { return Pixels(b.m_pPixels, b.Width(), b.Height(), b.m_nStride); }
};

Bytes Taken(BYTE* block, DWORD size) {
  Bytes b(block, block + size);
  EngineFree(block);
  return b;
}

// ---- the two streams, exactly -----------------------------------------------------

TEST(Streams, RunLengthPairsGiveColourBytesAndTheAlphaOfEachRByte) {
  // (0,3) (128,10) (255,2) 20 30: one transparent pixel, then B 10 (alpha
  // 128), G 20 and R 30 (alpha 255): the pixel takes its R byte's alpha.
  const BYTE s[] = {0, 3, 128, 10, 255, 2, 20, 30};
  uint32_t out[2];
  memset(out, 0xEE, sizeof out);
  EXPECT_TRUE(DecodeRle32(s, sizeof s, 2, 1, Target32{reinterpret_cast<BYTE*>(out), 8, 2, 1}));
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], Argb(255, 30, 20, 10));
}

TEST(Streams, RunsPastThePictureAreCutAndShortStreamsLeaveZeros) {
  struct Case {
    const char* what;
    Bytes stream;
    bool whole;
    std::vector<uint32_t> want;  // 2x1 picture
  } cases[] = {
      {"zero run of 255 over 6 bytes", {0, 255, 255, 3, 1, 2, 3}, true, {0, 0}},
      {"literal run past the picture",
       {255, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       true,
       {Argb(255, 3, 2, 1), Argb(255, 6, 5, 4)}},
      {"literals cut by the data", {255, 6, 1, 2, 3, 4}, false, {Argb(255, 3, 2, 1), 4}},
      {"a lone code byte", {255, 3, 1, 2, 3, 7}, false, {Argb(255, 3, 2, 1), 0}},
      {"empty", {}, false, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> out(2, 0xEEEEEEEEu);
    Bytes exact = c.stream;  // exactly sized: a read past it is caught
    EXPECT_EQ(DecodeRle32(exact.data(), exact.size(), 2, 1, Target32{reinterpret_cast<BYTE*>(out.data()), 8, 2, 1}),
              c.whole)
        << c.what;
    EXPECT_EQ(out, c.want) << c.what;
  }
}

// A 3x3 picture whose stream ends in its third pixel, into targets as large
// as the picture, smaller, and larger with a gap at the end of each row:
// the picture's positions inside the target are decoded or zero, to the
// last byte of a cut pixel; the rest of the target is not written.
TEST(Streams, ShortStreamsZeroTheRestOfThePictureInsideTheTarget) {
  const BYTE pal[1024] = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60};
  struct Kind {
    const char* what;
    Bytes stream;
    std::vector<uint32_t> start;  // the picture's first pixels; the others are 0
    bool palette;
  } kinds[] = {
      {"run-length", {255, 7, 1, 2, 3, 4, 5, 6, 7}, {Argb(255, 3, 2, 1), Argb(255, 6, 5, 4), 7}, false},
      {"palette", {255, 2, 1, 0, 9, 1}, {Argb(255, 0x60, 0x50, 0x40), Argb(255, 0x30, 0x20, 0x10), Argb(9, 0x60, 0x50, 0x40)},
       true},
  };
  struct Shape {
    int w, h, strideWords;
  } shapes[] = {{3, 3, 3}, {2, 2, 2}, {5, 4, 6}};
  for (const Kind& k : kinds) {
    for (const Shape& t : shapes) {
      std::vector<uint32_t> out(static_cast<size_t>(t.strideWords) * t.h, 0xEEEEEEEEu);
      Target32 target{reinterpret_cast<BYTE*>(out.data()), static_cast<size_t>(t.strideWords) * 4, t.w, t.h};
      Bytes exact = k.stream;
      bool whole = k.palette ? DecodePalRle32(exact.data(), exact.size(), pal, 3, 3, target)
                             : DecodeRle32(exact.data(), exact.size(), 3, 3, target);
      EXPECT_FALSE(whole) << k.what;
      std::vector<uint32_t> want(out.size(), 0xEEEEEEEEu);
      for (int y = 0; y < std::min(3, t.h); y++)
        for (int x = 0; x < std::min(3, t.w); x++) {
          size_t p = static_cast<size_t>(y) * 3 + x;
          want[static_cast<size_t>(y) * t.strideWords + x] = p < k.start.size() ? k.start[p] : 0;
        }
      EXPECT_EQ(out, want) << k.what << " into " << t.w << "x" << t.h;
    }
  }
}

TEST(Streams, PaletteStreamZeroRunsTakeEntryZero) {
  BYTE pal[1024] = {};
  pal[0] = 0x33, pal[1] = 0x22, pal[2] = 0x11;             // entry 0
  pal[4 * 7] = 1, pal[4 * 7 + 1] = 2, pal[4 * 7 + 2] = 3;  // entry 7
  const BYTE s[] = {0, 5, 255, 1, 7, 90, 7};
  uint32_t out[7];
  DecodePalRle32(s, sizeof s, pal, 7, 1, Target32{reinterpret_cast<BYTE*>(out), 28, 7, 1});
  for (int i = 0; i < 5; i++) EXPECT_EQ(out[i], 0x00112233u) << i;
  EXPECT_EQ(out[5], Argb(255, 3, 2, 1));
  EXPECT_EQ(out[6], Argb(90, 3, 2, 1));
  BYTE index[7], alpha[7];
  EXPECT_TRUE(DecodePalRlePlanes(s, sizeof s, 7, index, alpha));
  EXPECT_EQ(Bytes(index, index + 7), (Bytes{0, 0, 0, 0, 0, 7, 7}));
  EXPECT_EQ(Bytes(alpha, alpha + 7), (Bytes{0, 0, 0, 0, 0, 255, 90}));
}

// ---- every kind decodes to its pixels ---------------------------------------------

TEST(Decoders, EveryKindThroughTheViewersPictureAndTheBufferDecoders) {
  Picture pic = SmallPicture();
  IndexedPicture q = SmallIndexed(5);
  IndexedPicture qa = imagegen::Quantize(pic);
  struct Case {
    const char* what;
    Bytes file;
    int kind;
    std::vector<uint32_t> want;
  } cases[] = {
      {"24-bit", imagegen::WriteBmp24(pic), 24, WithAlpha(pic, 255)},
      {"24-bit top-down", imagegen::WriteBmp24(pic, true), 24, WithAlpha(pic, 255)},
      {"run-length with alpha", imagegen::WriteAbm32(pic), 32, AsDecodedRle(pic)},
      {"palette run-length", imagegen::WriteAbmPal(qa), -8, PaletteColours(qa, -1)},
  };
  for (const Case& c : cases) {
    CAbmImage image;
    ASSERT_EQ(image.Decode(Block(c.file), static_cast<DWORD>(c.file.size())), 1) << c.what;
    EXPECT_EQ(image.m_nKind, c.kind) << c.what;
    EXPECT_EQ(Pixels(image.m_Image.m_pPixels, 5, 3), c.want) << c.what;
    if (c.kind == 32 || c.kind == -8) {
      Heap h(5, 3);
      EXPECT_EQ(DecodeAbm(c.file.data(), static_cast<DWORD>(c.file.size()), &h.b), 1);
      EXPECT_EQ(h.Px(), c.want) << c.what;
    }
  }
  // The bitmap decoder leaves the fourth bytes alone; 8-bit goes through the palette.
  struct Bmp {
    const char* what;
    Bytes file;
    std::vector<uint32_t> want;
  } bmps[] = {
      {"24-bit", imagegen::WriteBmp24(pic), WithAlpha(pic, 0)},
      {"24-bit top-down", imagegen::WriteBmp24(pic, true), WithAlpha(pic, 0)},
      {"8-bit", imagegen::WriteBmp8(q), PaletteColours(q, 0)},
      {"8-bit top-down", imagegen::WriteBmp8(q, true), PaletteColours(q, 0)},
  };
  for (const Bmp& c : bmps) {
    Heap h(5, 3);
    EXPECT_EQ(DecodeBmpToBuffer(c.file.data(), static_cast<DWORD>(c.file.size()), &h.b), 1) << c.what;
    EXPECT_EQ(h.Px(), c.want) << c.what;
  }
}

TEST(Decoders, FilesOfImageEditorsWithTheirLargerInfoHeaders) {
  // The palette (and the rows of a 24-bit file) right after an info header
  // of 108 or 124 bytes, as image editors write them.
  Picture pic = SmallPicture();
  IndexedPicture q = SmallIndexed(5);
  for (uint32_t size : {108u, 124u}) {
    SCOPED_TRACE(size);
    const Bytes p8 = foreign::WithInfoHeader(imagegen::WriteBmp8(q), size);
    const Bytes b24 = foreign::WithInfoHeader(imagegen::WriteBmp24(pic), size);
    Heap h8(5, 3), h24(5, 3);
    EXPECT_EQ(DecodeBmpToBuffer(p8.data(), static_cast<DWORD>(p8.size()), &h8.b), 1);
    EXPECT_EQ(h8.Px(), PaletteColours(q, 0));
    EXPECT_EQ(DecodeBmpToBuffer(b24.data(), static_cast<DWORD>(b24.size()), &h24.b), 1);
    EXPECT_EQ(h24.Px(), WithAlpha(pic, 0));
  }
}

TEST(Decoders, PlainThirtyTwoBitFourBitAndPackedFilesAreRefused) {
  // What image editors write as 32 bits: four bytes a pixel, no stream.
  const Bytes plain = foreign::Bmp32(5, 3, [](int x, int y) { return Argb(255, 40 * x, 60 * y, 200); });
  const uint32_t colours[16] = {0x000000, 0xFF0000, 0x00FF00};
  const Bytes four = foreign::Bmp4(5, 3, colours, [](int x, int) { return x % 3; });
  // Eight and 24 bits a pixel, but packed: run-length (what image programs
  // write of palette pictures by default) and bit fields.
  const Bytes rle8 = foreign::Bmp8Rle(5, 3, [](int x, int) { return x < 3 ? 7 : 200; });
  const Bytes fields = [] {
    Bytes b = imagegen::WriteBmp24(SmallPicture());
    imagegen::Set32(b, 30, 3);
    return b;
  }();
  // A stream of only half-transparent pixels takes six bytes a pixel: more
  // than a plain file would, and still a stream.
  Picture glass(5, 3, Argb(128, 10, 20, 30));
  const Bytes thick = imagegen::WriteAbm32(glass);
  ASSERT_GE(thick.size() - 54, 5u * 3 * 4);
  ImageInfo info;
  EXPECT_FALSE(ReadImageInfo(plain.data(), plain.size(), &info));
  EXPECT_FALSE(ReadImageInfo(four.data(), four.size(), &info));
  EXPECT_FALSE(ReadImageInfo(rle8.data(), rle8.size(), &info));
  EXPECT_FALSE(ReadImageInfo(fields.data(), fields.size(), &info));
  ASSERT_TRUE(ReadImageInfo(thick.data(), thick.size(), &info));
  for (const Bytes* file : {&plain, &four, &rle8, &fields}) {
    CAbmImage image;
    EXPECT_EQ(image.Decode(Block(*file), static_cast<DWORD>(file->size())), 0);
    EXPECT_EQ(image.m_Image.m_pPixels, nullptr);
    Heap h(5, 3);
    EXPECT_EQ(DecodeAbm(file->data(), static_cast<DWORD>(file->size()), &h.b), 0);
    EXPECT_EQ(DecodeBmpToBuffer(file->data(), static_cast<DWORD>(file->size()), &h.b), 0);
    EXPECT_EQ(h.Px(), std::vector<uint32_t>(15, 0));
  }
  Heap h(5, 3);
  EXPECT_EQ(DecodeAbm(thick.data(), static_cast<DWORD>(thick.size()), &h.b), 1);
  EXPECT_EQ(h.Px(), AsDecodedRle(glass));
}

// The packing a BMP's header names, for the plain kinds the readers decode
// row by row; none for the game's own kinds, whose field is not read.
TEST(Decoders, ThePackingOfABmpIsNamed) {
  struct Case {
    int bits;
    uint32_t compression;
    const char* named;  // a part of the name, or null for none
  };
  const Case cases[] = {
      {8, 0, nullptr},         {24, 0, nullptr},       {8, 1, "run-length"}, {8, 2, "run-length"},
      {24, 3, "bit fields"},   {8, 4, "JPEG"},         {24, 5, "PNG"},       {24, 9, "9"},
      {32, 3, nullptr},        {-8, 1, nullptr},       {3, 1, nullptr},
  };
  for (const Case& c : cases) {
    Bytes file = imagegen::WriteBmp24(SmallPicture());
    file[28] = static_cast<uint8_t>(c.bits);
    imagegen::Set32(file, 30, c.compression);
    const char* name = BmpPackingName(file.data(), file.size());
    if (!c.named) {
      EXPECT_EQ(name, nullptr) << c.bits << " " << c.compression;
    } else {
      ASSERT_NE(name, nullptr) << c.bits << " " << c.compression;
      EXPECT_NE(std::string(name).find(c.named), std::string::npos) << name;
    }
  }
  const Bytes cut(20, 0);
  EXPECT_EQ(BmpPackingName(cut.data(), cut.size()), nullptr);
}

TEST(Decoders, TheBufferDecodersStayInsideASmallerBuffer) {
  Picture pic = SmallPicture();
  for (const Bytes& file : {imagegen::WriteAbm32(pic), imagegen::WriteBmp24(pic)}) {
    Heap h(3, 2);
    if (file[28] == 32)
      DecodeAbm(file.data(), static_cast<DWORD>(file.size()), &h.b);
    else
      DecodeBmpToBuffer(file.data(), static_cast<DWORD>(file.size()), &h.b);
    std::vector<uint32_t> want;
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++)
        want.push_back(file[28] == 32 ? AsDecodedRle(pic)[y * 5 + x] : WithAlpha(pic, 0)[y * 5 + x]);
    EXPECT_EQ(h.Px(), want);
  }
}

TEST(Decoders, AnimatedFrameSetsStackTheirFrames) {
  Picture f0 = SmallPicture(), f1 = SmallPicture();
  for (uint32_t& c : f0.px) c |= 0xFF000000u;  // frame 0 of kind 1 is raw and opaque
  std::reverse(f1.px.begin(), f1.px.end());
  std::vector<imagegen::Animation> anims = {{0, {1, 0, 1}}, {1, {0}}};
  for (int kind : {1, 3}) {
    Bytes file = imagegen::WriteAbmAnim(kind, {f0, f1}, 2, anims);
    CAbmImage image;
    ASSERT_EQ(image.Decode(Block(file), static_cast<DWORD>(file.size())), 1);
    EXPECT_EQ(image.m_nKind, kind);
    EXPECT_EQ(image.m_wFrames, 2);
    EXPECT_EQ(image.m_wTracks, 2);
    ASSERT_EQ(image.m_Image.Height(), 6);
    std::vector<uint32_t> want = kind == 1 ? f0.px : AsDecodedRle(f0);
    std::vector<uint32_t> second = AsDecodedRle(f1);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(Pixels(image.m_Image.m_pPixels, 5, 6), want) << kind;
    EXPECT_EQ(image.GetAnimLength(0), 3);
    EXPECT_EQ(image.GetAnimLength(1), 1);
    EXPECT_EQ(image.GetAnimLength(2), 0);  // past the table
  }
  CAbmImage plain;
  Bytes file = imagegen::WriteBmp24(f0);
  ASSERT_EQ(plain.Decode(Block(file), static_cast<DWORD>(file.size())), 1);
  EXPECT_EQ(plain.GetAnimLength(0), 1);  // no table
}

// A multi-part picture of four tracks on an 8x6 base: eyes (two frames),
// mouth, and a hairpin on track 3.
Bytes FourTrackFace(Picture* baseOut = nullptr) {
  Picture base(8, 6);
  for (int i = 0; i < 48; i++) base.px[static_cast<size_t>(i)] = Argb(255, i, 2 * i, 3 * i);
  if (baseOut) *baseOut = base;
  auto part = [](int w, int h, uint32_t c) { return Picture(w, h, c); };
  std::vector<imagegen::Part> parts = {
      {0, 0, 0, base},
      {1, 1, 5, part(2, 2, Argb(255, 1, 1, 1))},
      {1, 1, 5, part(2, 2, Argb(255, 2, 2, 2))},
      {4, 1, 6, part(2, 2, Argb(255, 3, 3, 3))},
      {1, 4, 9, part(3, 2, Argb(255, 4, 4, 4))},
  };
  return imagegen::WriteAbmParts(parts, 4, {{0, {0}}, {1, {0, 2, 1}}, {2, {0, 3}}, {0, {4}}});
}

TEST(Decoders, MultiPartPictureClearsTracksOneAndTwoInTheBaseAndKeepsTrackThree) {
  Picture base;
  Bytes file = FourTrackFace(&base);
  CAbmImage image;
  ASSERT_EQ(image.Decode(Block(file), static_cast<DWORD>(file.size())), 1);
  EXPECT_EQ(image.m_nKind, 2);
  EXPECT_EQ(image.m_Image.m_pPixels, nullptr);
  // Five frames, then the resting images of tracks 1, 2, 3, then the mark.
  ASSERT_NE(image.m_ppCells, nullptr);
  int cells = 0;
  while (image.m_ppCells[cells] != reinterpret_cast<BYTE*>(-1)) cells++;
  EXPECT_EQ(cells, 8);
  std::vector<uint32_t> want = base.px;
  for (int y = 1; y < 3; y++)
    for (int x = 1; x < 6; x++)
      if (x < 3 || x >= 4) want[static_cast<size_t>(y * 8 + x)] = 0;  // tracks 1 (1,1 2x2) and 2 (4,1 2x2)
  EXPECT_EQ(Pixels(image.m_ppCells[0], 8, 6), want);
  // Resting images are cut from the base before the clearing.
  EXPECT_EQ(Pixels(image.m_ppCells[5], 2, 2), Pixels(base.Crop(1, 1, 2, 2)));
  EXPECT_EQ(Pixels(image.m_ppCells[6], 2, 2), Pixels(base.Crop(4, 1, 2, 2)));
  EXPECT_EQ(Pixels(image.m_ppCells[7], 3, 2), Pixels(base.Crop(1, 4, 3, 2)));
  EXPECT_EQ(image.m_pCellBytes[7], 3u * 2 * 4);
  // Each track keeps the rectangle of its last frame.
  ASSERT_NE(image.GetFrameRect(3), nullptr);
  EXPECT_EQ(image.GetFrameRect(3)->x, 1);
  EXPECT_EQ(image.GetFrameRect(3)->y, 4);
  EXPECT_EQ(image.GetFrameRect(3)->w, 3);
  EXPECT_EQ(image.GetFrameRect(4), nullptr);  // below the frames but past the tracks
  EXPECT_EQ(image.GetAnimLength(1), 3);
}

// ---- bad files ----------------------------------------------------------------------

// A file with a 32-bit value changed.
Bytes With32(Bytes b, size_t at, uint32_t v) {
  imagegen::Set32(b, at, v);
  return b;
}
Bytes With16(Bytes b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
  return b;
}
Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

struct BadFile {
  const char* what;
  Bytes file;
};

std::vector<BadFile> BadFiles() {
  Picture pic = SmallPicture();
  Bytes abm = imagegen::WriteAbm32(pic);
  Bytes bmp8 = imagegen::WriteBmp8(SmallIndexed(5));
  Bytes anim = imagegen::WriteAbmAnim(1, {pic, pic}, 1, {{0, {0, 1}}});
  Bytes parts = FourTrackFace();
  const uint32_t n = static_cast<uint32_t>(anim.size());
  const size_t part1 = ReadLe32(parts.data() + 66 + 4);  // frame 1's record
  return {
      {"headers cut", Cut(abm, 53)},
      {"width 0", With32(abm, 18, 0)},
      {"width negative", With32(abm, 18, 0xFFFFFFFBu)},
      {"width past 32767", With32(abm, 18, 40000)},
      {"height 0", With32(abm, 22, 0)},
      {"height INT_MIN", With32(abm, 22, 0x80000000u)},
      {"stream offset past the data", With32(abm, 10, static_cast<uint32_t>(abm.size()) + 1)},
      {"palette cut", Cut(bmp8, 54 + 1000)},
      {"frame count past the data", With16(anim, 58, 1000)},
      {"no frames", With16(anim, 58, 0)},
      {"frame offset past the data", With32(anim, 66 + 4, n + 5)},
      {"animation table past the data", With32(anim, 62, 0x7FFFFFFFu)},
      {"frames too large together", With32(With32(anim, 18, 8192), 22, 8192)},
      {"part record past the data", With32(parts, 66 + 4 * 4, static_cast<uint32_t>(parts.size()) - 8)},
      {"part wider than 32767", With32(parts, part1 + 8, 40000)},
      {"part of negative height", With32(parts, part1 + 12, 0xFFFFFFFFu)},
      {"parts too large together", With32(With32(parts, part1 + 8, 20000), part1 + 12, 20000)},
      {"multi-part picture without tracks", With16(parts, 56, 0)},
  };
}

TEST(BadFiles, EveryDecoderRefusesThemCleanly) {
  for (const BadFile& c : BadFiles()) {
    // Exactly sized copies: a read past the data is caught.
    CAbmImage image;
    EXPECT_EQ(image.Decode(Block(c.file), static_cast<DWORD>(c.file.size())), 0) << c.what;
    EXPECT_EQ(image.m_nKind, 0) << c.what;
    EXPECT_EQ(image.m_Image.m_pPixels, nullptr) << c.what;
    EXPECT_EQ(image.m_ppCells, nullptr) << c.what;
    Bytes exact = c.file;
    Heap h(5, 3);
    if (exact.size() >= 29 && (exact[28] == 32 || exact[28] == 8)) {
      EXPECT_EQ(DecodeAbm(exact.data(), static_cast<DWORD>(exact.size()), &h.b), 0) << c.what;
      EXPECT_EQ(DecodeBmpToBuffer(exact.data(), static_cast<DWORD>(exact.size()), &h.b), 0) << c.what;
    }
  }
}

TEST(BadFiles, CutRowsAndCutFramesLeaveZeros) {
  Picture pic = SmallPicture();
  // 24-bit rows are stored bottom row first: cutting the file loses the top rows.
  Bytes bmp = imagegen::WriteBmp24(pic);
  Bytes cut = Cut(bmp, 54 + 16 + 7);  // the bottom row and two pixels of the middle one
  CAbmImage image;
  ASSERT_EQ(image.Decode(Block(cut), static_cast<DWORD>(cut.size())), 1);
  std::vector<uint32_t> want = WithAlpha(pic, 255);
  for (int x = 0; x < 5; x++) want[static_cast<size_t>(x)] = 0xFF000000u;
  for (int x = 2; x < 5; x++) want[static_cast<size_t>(5 + x)] = 0xFF000000u;
  EXPECT_EQ(Pixels(image.m_Image.m_pPixels, 5, 3), want);
  // A frame whose stream is missing (its offset at the end of the data) is empty.
  Bytes anim = imagegen::WriteAbmAnim(3, {pic, pic}, 1, {});
  anim = With32(anim, 66 + 4, static_cast<uint32_t>(anim.size()));
  CAbmImage frames;
  ASSERT_EQ(frames.Decode(Block(anim), static_cast<DWORD>(anim.size())), 1);
  std::vector<uint32_t> strip = AsDecodedRle(pic);
  strip.resize(30, 0);
  EXPECT_EQ(Pixels(frames.m_Image.m_pPixels, 5, 6), strip);
}

TEST(BadFiles, APictureCutShortIsToldFromAWholeOne) {
  // Every kind, whole and with its last four bytes cut (past a word's
  // padding: into the top row, the stream, the last frame or part).
  Picture pic = SmallPicture();
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"8-bit", imagegen::WriteBmp8(SmallIndexed(5))},
      {"24-bit", imagegen::WriteBmp24(pic)},
      {"24-bit top-down", imagegen::WriteBmp24(pic, true)},
      {"run-length with alpha", imagegen::WriteAbm32(pic)},
      {"palette run-length", imagegen::WriteAbmPal(imagegen::Quantize(pic))},
      {"frames, the first raw", imagegen::WriteAbmAnim(1, {pic, pic}, 1, {})},
      {"frames, all run-length", imagegen::WriteAbmAnim(3, {pic, pic}, 1, {})},
      {"parts", FourTrackFace()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(c.file.data(), c.file.size(), &info));
    EXPECT_TRUE(PictureDataWhole(c.file.data(), c.file.size(), info));
    const Bytes cut = Cut(c.file, c.file.size() - 4);
    ASSERT_TRUE(ReadImageInfo(cut.data(), cut.size(), &info));
    EXPECT_FALSE(PictureDataWhole(cut.data(), cut.size(), info));
  }
}

// ---- lookup -------------------------------------------------------------------------

class Lookup : public GrpTest {};

TEST_F(Lookup, LooseBeforeArchiveThenPackedMembers) {
  Bytes loose = imagegen::WriteBmp24(SmallPicture());
  Bytes member = imagegen::WriteAbm32(SmallPicture());
  Bytes packedOnly = imagegen::WriteBmp8(SmallIndexed(13));
  WriteGrp("both.bmp", loose);
  PackArchive({{"both.bmp", member}, {"arc.abm", member}, {"packed.dat", Packed(packedOnly)}});
  DWORD size = 0;
  BYTE* b = ReadGrpFile("both.bmp", &size);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Taken(b, size), loose);
  b = ReadGrpFile("arc.abm", &size);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Taken(b, size), member);
  // Only as "<name>.dat": the unpacked bytes.
  b = ReadGrpFile("packed.abm", &size);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Taken(b, size), packedOnly);
  b = ReadGrpFile("packed", &size);  // no extension: ".dat" is appended
  ASSERT_NE(b, nullptr);
  EngineFree(b);
  EXPECT_EQ(LoadGrpFile("packed.abm", &size), nullptr);  // the plain reader knows no packed form
  b = ReadGrpAbmFile("arc", &size);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Taken(b, size), member);
  EXPECT_EQ(ReadGrpFile("missing.bmp", &size), nullptr);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Lookup, ALooseFileThatCannotBeReadHidesTheArchive) {
  Bytes member = imagegen::WriteAbm32(SmallPicture());
  WriteGrp("empty.abm", {});
  PackArchive({{"empty.abm", member}});
  EXPECT_EQ(ReadGrpFile("empty.abm"), nullptr);
  EXPECT_EQ(ReadGrpAbmFile("empty"), nullptr);
}

TEST_F(Lookup, NamesThatLeaveTheFolderAreNotFound) {
  Bytes file = imagegen::WriteBmp24(SmallPicture());
  WriteFile("outside.bmp", file);
  WriteFile("GRP/sub/inner.bmp", file);
  PackArchive({{"x.bmp", file}});
  for (const char* name : {"../outside.bmp", "..\\outside.bmp", "sub/inner.bmp", "sub\\inner.bmp", "/etc/passwd",
                           "C:outside.bmp", "..", ""}) {
    EXPECT_EQ(ReadGrpFile(name), nullptr) << name;
    EXPECT_EQ(LoadGrpFile(name), nullptr) << name;
  }
  // The second byte of a double-byte character may be 0x5C: no separator
  // (the file's name on disk is UTF-8).
  WriteGrp(U8(u8"表.bmp"), file);
  BYTE* b = ReadGrpFile("\x95\x5c.bmp");
  EXPECT_NE(b, nullptr);
  EngineFree(b);
}

TEST_F(Lookup, BitmapsByNameIntoBuffers) {
  IndexedPicture q = SmallIndexed(13);  // rows of 16 bytes
  PackArchive({{"cell.dat", Packed(imagegen::WriteBmp8(q))}});
  CBuffer buf;
  ASSERT_EQ(buf.Create(1, 13, 3), 0);
  EXPECT_EQ(LoadBmpToBuffer("cell.bmp", &buf), 1);
  EXPECT_EQ(Pixels(buf.m_pPixels, 13, 3), PaletteColours(q, 0));
  EXPECT_EQ(LoadBmpToBuffer("none.bmp", &buf), 0);
  buf.Destroy();
}

// ---- message-window images -----------------------------------------------------------

class WindowImages : public GrpTest {
 protected:
  std::vector<uint8_t> screen_ = std::vector<uint8_t>(800 * 600 * 4);
};

TEST_F(WindowImages, NameWindowAndCellsLoadWithTheirHeaders) {
  Picture plate = SmallPicture();
  WriteGrp("namewnd1.abm", imagegen::WriteAbm32(plate));
  WriteGrp("msgcell1.bmp", imagegen::WriteBmp24(plate));
  PackArchive({{"namecell1.bmp", imagegen::WriteBmp8(SmallIndexed(13))}});
  CKivBase* engine = Engine();
  LoadMessageWindowImages(engine);
  ASSERT_NE(engine->m_pNameWindow, nullptr);
  ImageSlot* name = engine->m_pNameWindow;
  ASSERT_NE(name->pImage, nullptr);
  EXPECT_EQ(Pixels(name->pImage->m_pPixels, 5, 3), AsDecodedRle(plate));
  EXPECT_EQ(name->info.biWidth, 5);
  EXPECT_EQ(name->info.biBitCount, 32);
  EXPECT_EQ(memcmp(name->fileHeader, "BM", 2), 0);
  EXPECT_EQ(name->pTarget->Width(), 800);
  EXPECT_EQ(name->pTarget->m_pMmx, &g_pGround->m_bMmx);
  EXPECT_EQ(engine->m_pMsgCell->bLoaded, 1);
  EXPECT_EQ(Pixels(engine->m_pMsgCell->pImage->m_pPixels, 5, 3), WithAlpha(plate, 0));
  EXPECT_EQ(engine->m_pNameCell->bLoaded, 1);
  EXPECT_EQ(engine->m_pNameCell->info.biWidth, 13);
  EXPECT_TRUE(Boxes().empty());
  ReleaseMessageWindowImages(engine);
  EXPECT_EQ(engine->m_pNameWindow, nullptr);
  EXPECT_EQ(engine->m_pNameCell, nullptr);
}

TEST_F(WindowImages, MissingFilesAreSilentBrokenOnesAreReported) {
  ImageSlot slot{};
  EXPECT_EQ(LoadNameWindow(32, 600, &slot, nullptr, screen_.data(), 800), 0);
  EXPECT_EQ(LoadCellImage("msgcell1.bmp", 32, &slot, nullptr, screen_.data(), 800, 600), 0);
  EXPECT_TRUE(Boxes().empty());
  WriteGrp("namewnd1.abm", Cut(imagegen::WriteAbm32(SmallPicture()), 40));
  WriteGrp("msgcell1.bmp", With32(imagegen::WriteBmp24(SmallPicture()), 18, 0));
  EXPECT_EQ(LoadNameWindow(32, 600, &slot, nullptr, screen_.data(), 800), 0);
  EXPECT_EQ(LoadCellImage("msgcell1.bmp", 32, &slot, nullptr, screen_.data(), 800, 600), 0);
  EXPECT_EQ(slot.bLoaded, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{U8(u8"メッセージ | 名前ウインドウデータの読み込みに失敗しました。"),
                                               U8(u8"メッセージ | セルＢＭＰデータの読み込みに失敗しました。")}));
  ImageSlot* owned = new ImageSlot(slot);
  FreeImageSlot(owned);
}

// ---- export ------------------------------------------------------------------------

class Export : public GrpTest {
 protected:
  Bytes Exported(const std::string& name) {
    std::ifstream in(dir_ + "/save/bmp/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(Export, FirstFoundFileIsWrittenUnchanged) {
  Bytes abm = imagegen::WriteAbm32(SmallPicture());
  Bytes bmp = imagegen::WriteBmp24(SmallPicture());
  WriteGrp("cg01.bmp", bmp);
  PackArchive({{"cg01.abm", abm}, {"cg02.bmp", bmp}});
  ExportGraphicFile("cg01", &Engine()->m_GrpArc);  // loose .bmp wins over the member .abm
  EXPECT_EQ(Exported("cg01.bmp"), bmp);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/save/bmp/cg01.abm"));
  ExportGraphicFile("cg02.bmp", &Engine()->m_GrpArc);
  EXPECT_EQ(Exported("cg02.bmp"), bmp);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Export, MissingAndUnsafeNamesShowTheOpenErrorBox) {
  PackArchive({{"x.bmp", imagegen::WriteBmp24(SmallPicture())}});
  WriteFile("secret.bmp", imagegen::WriteBmp24(SmallPicture()));
  ExportGraphicFile("nothing", &Engine()->m_GrpArc);
  ExportGraphicFile("../secret", &Engine()->m_GrpArc);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{U8(u8"ファイルオープンエラー | 不正なグラフィック指定：nothing"),
                                               U8(u8"ファイルオープンエラー | 不正なグラフィック指定：../secret")}));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/save/bmp/secret.bmp"));
  // A loose file that cannot be read names its path, and the archive is not asked.
  ResetBoxes();
  WriteGrp("x.bmp", {});
  ExportGraphicFile("x", &Engine()->m_GrpArc);
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{U8(u8"ファイルリードエラー | 不正なグラフィック指定：") + dir_ + "\\GRP\\x.bmp"});
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/save/bmp/x.bmp"));
}

}  // namespace
