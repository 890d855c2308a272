// Sprite records: loading every kind, the lookup with its packed form, block
// reuse, the fitted rule mask, refusals that keep the old picture, and the
// record lists.
#include "base/base.h"
#include "gfx/sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/kiv_base.h"
#include "gfx/image_file.h"
#include "gfx/sprite_record.h"
#include "tests/gfx/grp_fixture.h"
#include "tests/support/foreign_files.h"
#include "tools/kvatool/huff_pack.h"

namespace {

using namespace grptest;
using imagegen::IndexedPicture;
using imagegen::Picture;

Bytes Packed(const Bytes& b) { return kvatool::HuffPack(b.data(), b.size()); }

// A record as "spr" makes them.
struct Sprite {
  SpriteRecord* s = NewSpriteRecord(1, 1);
  ~Sprite() { FreeSpriteRecord(s); }
  std::vector<uint32_t> Px(int rows = -1) const { return Pixels(s->pixels, s->width, rows < 0 ? s->height : rows); }
  Bytes Plane(const BYTE* p) const { return Bytes(p, p + static_cast<size_t>(s->width) * s->height); }
};

class Sprites : public GrpTest {
 protected:
  int Load(Sprite& sp, const char* name, int mode = 0, int expand8 = 1) {
    return LoadSpriteImage(sp.s, name, mode, &Engine()->m_GrpArc, 1, expand8);
  }
};

TEST_F(Sprites, EveryKindFillsTheRecord) {
  Picture pic = SmallPicture();
  IndexedPicture q = SmallIndexed(13);
  IndexedPicture qa = imagegen::Quantize(pic);
  Picture f1 = pic;
  std::reverse(f1.px.begin(), f1.px.end());
  Picture f0 = pic;
  for (uint32_t& c : f0.px) c |= 0xFF000000u;
  WriteGrp("b24.bmp", imagegen::WriteBmp24(pic));
  WriteGrp("b24td.bmp", imagegen::WriteBmp24(pic, true));
  WriteGrp("p8.bmp", imagegen::WriteBmp8(q));
  WriteGrp("r32.abm", imagegen::WriteAbm32(pic));
  WriteGrp("a1.abm", imagegen::WriteAbmAnim(1, {f0, f1}, 1, {{0, {1}}}));
  WriteGrp("a3.abm", imagegen::WriteAbmAnim(3, {pic, f1}, 1, {{0, {0, 1}}}));
  struct Case {
    const char* name;
    int expand8;
    int kind;
    int w, h;
    std::vector<uint32_t> want;  // 32-bit kinds
  } cases[] = {
      {"b24", 1, 24, 5, 3, WithAlpha(pic, 255)},
      {"b24td", 1, 24, 5, 3, WithAlpha(pic, 255)},
      {"p8", 1, 24, 13, 3, PaletteColours(q, 255)},  // expanded through the palette
      {"r32", 1, 32, 5, 3, AsDecodedRle(pic)},
      {"a1", 1, 1, 5, 3, {}},
      {"a3", 1, 3, 5, 3, {}},
  };
  for (const Case& c : cases) {
    Sprite sp;
    ASSERT_EQ(Load(sp, c.name, 0, c.expand8), 1) << c.name;
    EXPECT_STREQ(sp.s->name, c.name);
    EXPECT_EQ(sp.s->kind, c.kind) << c.name;
    EXPECT_EQ(sp.s->width, c.w) << c.name;
    EXPECT_EQ(sp.s->height, c.h) << c.name;
    EXPECT_EQ(sp.s->cells, 0);
    if (!c.want.empty()) {
      EXPECT_EQ(sp.Px(), c.want) << c.name;
    }
    if (c.kind == 1 || c.kind == 3) {
      EXPECT_EQ(sp.s->frames, 2);
      EXPECT_EQ(sp.s->pixelBytes, 5u * 3 * 2 * 4);
      std::vector<uint32_t> want = c.kind == 1 ? f0.px : AsDecodedRle(pic), second = AsDecodedRle(f1);
      want.insert(want.end(), second.begin(), second.end());
      EXPECT_EQ(Pixels(sp.s->pixels, 5, 6), want) << c.name;
      AnimEntry e;
      ASSERT_TRUE(GetSpriteAnimEntry(sp.s, 0, &e));
      EXPECT_EQ(e.count, c.kind == 1 ? 1 : 2);
      EXPECT_FALSE(GetSpriteAnimEntry(sp.s, 1, &e));
    }
  }
  // Unexpanded 8-bit pictures keep their indices and palette (rows of 16 bytes for width 13).
  Sprite p8;
  ASSERT_EQ(Load(p8, "p8", 0, 0), 1);
  EXPECT_EQ(p8.s->kind, 8);
  EXPECT_EQ(p8.Plane(p8.s->pixels), q.index);
  EXPECT_EQ(p8.s->palette[4 * 5 + 2], 5);  // R of entry 5
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Sprites, PaletteRunLengthFillsTheIndexAndAlphaPlanes) {
  IndexedPicture q = imagegen::Quantize(SmallPicture());
  PackArchive({{"pal.abm", imagegen::WriteAbmPal(q)}});
  Sprite sp;
  ASSERT_EQ(Load(sp, "pal"), 1);
  EXPECT_EQ(sp.s->kind, -8);
  EXPECT_EQ(sp.Plane(sp.s->pixels), q.index);
  EXPECT_EQ(sp.Plane(sp.s->alpha), q.alpha);
  EXPECT_EQ(memcmp(sp.s->palette + 4, &q.palette[1], 3), 0);
}

TEST_F(Sprites, AZeroRunClearsAllFourBytes) {
  // Stream (0, 6): two pixels of 0 in all four bytes.
  Bytes file = imagegen::Headers(54, 2, 1, 32);
  file.push_back(0);
  file.push_back(6);
  imagegen::Finish(file);
  WriteGrp("zero.abm", file);
  Sprite sp;
  memset(sp.s->pixels, 0xEE, 1);
  ASSERT_EQ(Load(sp, "zero"), 1);
  EXPECT_EQ(sp.Px(), (std::vector<uint32_t>{0, 0}));
}

TEST_F(Sprites, MultiPartPictureGetsRestingImagesAndTrackStates) {
  Picture base(6, 4, Argb(255, 50, 60, 70));
  std::vector<imagegen::Part> parts = {
      {0, 0, 0, base},
      {1, 1, 1, Picture(2, 2, Argb(255, 1, 1, 1))},
      {3, 1, 2, Picture(2, 1, Argb(255, 2, 2, 2))},
      {3, 1, 2, Picture(2, 1, Argb(255, 3, 3, 3))},
  };
  // Track 1 blinks, track 2 is lip sync (rests until a voice), no entry for a fourth.
  WriteGrp("face.abm", imagegen::WriteAbmParts(parts, 3, {{0, {0}}, {1, {0, 1}}, {2, {0, 2, 3}}}));
  Sprite sp;
  ASSERT_EQ(Load(sp, "face"), 1);
  EXPECT_EQ(sp.s->kind, 2);
  EXPECT_EQ(sp.s->frames, 4);
  EXPECT_EQ(sp.s->tracks, 3);
  int images = 0;
  while (!IsListEnd(sp.s->frameImages[images])) images++;
  EXPECT_EQ(images, 4 + 2);  // the two resting images follow the frames
  EXPECT_EQ(Pixels(sp.s->frameImages[4], 2, 2), std::vector<uint32_t>(4, Argb(255, 50, 60, 70)));
  EXPECT_EQ(sp.s->frameBytes[5], 2u * 1 * 4);
  // Tracks 1 and 2 are cleared in the base cell.
  EXPECT_EQ(Pixels(sp.s->frameImages[0], 6, 4)[6 + 1], 0u);
  EXPECT_EQ(Pixels(sp.s->frameImages[0], 6, 4)[6 + 3], 0u);
  EXPECT_EQ(Pixels(sp.s->frameImages[0], 6, 4)[0], Argb(255, 50, 60, 70));
  struct Want {
    int count, mode, x, y, w, h;
  } want[3] = {{1, 1, 0, 0, 6, 4}, {2, 1, 1, 1, 2, 2}, {3, 0, 3, 1, 2, 1}};
  for (int t = 0; t < 3; t++) {
    const TrackState* st = sp.s->trackStates[t];
    EXPECT_EQ(st->count, want[t].count) << t;
    EXPECT_EQ(st->mode, want[t].mode) << t;
    EXPECT_EQ(st->position, 0) << t;
    int32_t* r = GetSpritePart(sp.s, t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((std::vector<int32_t>(r, r + 4)), (std::vector<int32_t>{want[t].x, want[t].y, want[t].w, want[t].h}));
  }
  EXPECT_TRUE(IsListEnd(sp.s->trackStates[3]));
  EXPECT_EQ(GetSpritePart(sp.s, 3), nullptr);  // below the frames, past the tracks
}

TEST_F(Sprites, NamesWithoutExtensionFindTheArchivesPackedMember) {
  Picture pic = SmallPicture();
  PackArchive({{"bg02.dat", Packed(imagegen::WriteBmp24(pic))}});
  WriteGrp("cg.dat", Packed(imagegen::WriteAbm32(pic)));
  Sprite bg, cg;
  ASSERT_EQ(Load(bg, "bg02"), 1);
  EXPECT_STREQ(bg.s->name, "bg02");
  EXPECT_EQ(bg.Px(), WithAlpha(pic, 255));
  // A name given with ".dat" is unpacked too.
  ASSERT_EQ(Load(cg, "cg.dat"), 1);
  EXPECT_EQ(cg.s->kind, 32);
}

TEST_F(Sprites, LooseFilesComeFirstInTheOrderAbmBmpDat) {
  Picture a(2, 1, Argb(255, 1, 1, 1)), b(2, 1, Argb(255, 2, 2, 2));
  WriteGrp("x.bmp", imagegen::WriteBmp24(b));
  PackArchive({{"x.abm", imagegen::WriteAbm32(a)}});
  Sprite sp;
  ASSERT_EQ(Load(sp, "x"), 1);
  EXPECT_EQ(sp.s->kind, 24);  // the loose .bmp before the member .abm
  WriteGrp("x.abm", imagegen::WriteAbm32(a));
  ASSERT_EQ(Load(sp, "x"), 1);
  EXPECT_EQ(sp.s->kind, 32);
}

TEST_F(Sprites, BlocksAreReusedOnlyForTheSameKindAndSizeWhenLargeEnough) {
  Picture p1(4, 2, Argb(255, 1, 2, 3)), p2(4, 2, Argb(255, 4, 5, 6));
  WriteGrp("one.bmp", imagegen::WriteBmp24(p1));
  WriteGrp("two.bmp", imagegen::WriteBmp24(p2));
  WriteGrp("anim.abm", imagegen::WriteAbmAnim(1, {p1, p2}, 1, {{0, {1}}}));
  Sprite sp;
  ASSERT_EQ(Load(sp, "one"), 1);
  BYTE* block = sp.s->pixels;
  ASSERT_EQ(Load(sp, "two"), 1);
  EXPECT_EQ(sp.s->pixels, block);
  EXPECT_EQ(sp.Px(), WithAlpha(p2, 255));
  ASSERT_EQ(Load(sp, "anim"), 1);
  block = sp.s->pixels;
  ASSERT_EQ(Load(sp, "anim"), 1);
  EXPECT_NE(sp.s->pixels, block);  // frame sets always get a new block
  // A block replaced by a smaller one (kind and size kept) is not reused.
  ASSERT_EQ(Load(sp, "one"), 1);
  EngineFree(sp.s->pixels);
  sp.s->pixels = static_cast<BYTE*>(EngineAlloc(4));
  sp.s->pixelBytes = 4;
  ASSERT_EQ(Load(sp, "two"), 1);
  EXPECT_EQ(sp.s->pixelBytes, 4u * 2 * 4);
  EXPECT_EQ(sp.Px(), WithAlpha(p2, 255));
}

TEST_F(Sprites, RuleMasksFillThe800x600Plane) {
  auto mask = [](int w, int h) {
    IndexedPicture m(w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) m.At(x, y) = static_cast<uint8_t>((x + 3 * y) & 255);
    return m;
  };
  IndexedPicture m640 = mask(640, 480), m800 = mask(800, 600);
  WriteGrp("small.msk", imagegen::WriteBmp8(m640));
  PackArchive({{"full.msk", imagegen::WriteBmp8(m800)},
               {"topdown.msk", imagegen::WriteBmp8(m800, true)},
               {"colour.msk", imagegen::WriteBmp24(Picture(640, 480))}});
  AllocateSceneRecords();
  ASSERT_NE(g_ppMaskSprite, nullptr);
  SpriteRecord* rec = g_ppMaskSprite[0];
  EXPECT_TRUE(IsListEnd(g_ppMaskSprite[1]));
  EXPECT_EQ(rec->pixelBytes, 480000u);
  ASSERT_NE(rec->palette, nullptr);
  CArc* arc = &Engine()->m_GrpArc;

  ASSERT_EQ(LoadSpriteImage(rec, "small.msk", 6, arc, 0, 0), 1);
  EXPECT_EQ(rec->kind, 8);
  EXPECT_EQ(rec->width, 800);
  EXPECT_EQ(rec->height, 600);
  // Stretched: the picture's top row at row 0, its last row and column at the plane's.
  EXPECT_EQ(rec->pixels[0], m640.At(0, 0));
  EXPECT_EQ(rec->pixels[599 * 800 + 799], m640.At(639, 479));
  EXPECT_EQ(rec->pixels[300 * 800 + 400], m640.At(320, 240));
  BYTE* plane = rec->pixels;
  const Bytes stretched(plane, plane + 480000);
  ASSERT_EQ(LoadSpriteImage(rec, "full.msk", 6, arc, 0, 0), 1);
  EXPECT_EQ(rec->pixels, plane);
  EXPECT_EQ(Bytes(rec->pixels, rec->pixels + 480000), m800.index);
  // The stretch writes every byte: over the last mask it leaves what it left on the clear plane.
  ASSERT_EQ(LoadSpriteImage(rec, "small.msk", 6, arc, 0, 0), 1);
  EXPECT_EQ(Bytes(rec->pixels, rec->pixels + 480000), stretched);
  // A top-down mask leaves the plane clear; a 24-bit picture is no mask.
  ASSERT_EQ(LoadSpriteImage(rec, "topdown.msk", 6, arc, 0, 0), 1);
  EXPECT_EQ(std::count(rec->pixels, rec->pixels + 480000, 0), 480000);
  strcpy(rec->name, "topdown.msk");
  EXPECT_EQ(LoadSpriteImage(rec, "colour.msk", 6, arc, 0, 0), 0);
  EXPECT_EQ(rec->kind, 8);
  EXPECT_STREQ(rec->name, "topdown.msk");
  EXPECT_EQ(Boxes(), std::vector<std::string>{U8(u8"ファイルリードエラー | 不正なグラフィック指定：colour.msk")});
  FreeSceneRecords();
  EXPECT_EQ(g_ppMaskSprite, nullptr);
}

TEST_F(Sprites, FailuresShowTheirBoxAndKeepTheOldPicture) {
  Picture pic = SmallPicture();
  WriteGrp("good.abm", imagegen::WriteAbm32(pic));
  Bytes bad = imagegen::WriteAbm32(pic);
  imagegen::Set32(bad, 18, 0);  // width 0
  WriteGrp("bad.abm", bad);
  PackArchive({{"badpack.dat", Bytes{200, 0, 0, 0, 1}}});  // a packed block cut short
  // Files of image editors that no decoder reads: a plain 32-bit and a 4-bit BMP.
  WriteGrp("plain32.bmp", foreign::Bmp32(5, 3, [](int x, int y) { return Argb(255, 50 * x, 80 * y, 9); }));
  const uint32_t colours[16] = {0x000000, 0xFF0000, 0x00FF00};
  WriteGrp("four.bmp", foreign::Bmp4(5, 3, colours, [](int x, int) { return x % 3; }));
  Sprite sp;
  ASSERT_EQ(Load(sp, "good"), 1);
  BYTE* block = sp.s->pixels;
  std::vector<uint32_t> before = sp.Px();
  const char* refused[] = {"missing", "sixteen_chars_xx", "../good", "bad", "badpack", "plain32", "four"};
  for (const char* name : refused) {
    EXPECT_EQ(Load(sp, name), 0) << name;
    EXPECT_STREQ(sp.s->name, "good");
    EXPECT_EQ(sp.s->pixels, block);
    EXPECT_EQ(sp.s->kind, 32);
    EXPECT_EQ(sp.Px(), before);
  }
  std::string badPath = dir_ + "\\GRP\\bad.abm";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         U8(u8"ファイルオープンエラー | 不正なグラフィック指定：missing"),
                         U8(u8"ファイルオープンエラー | 不正なグラフィック指定：sixteen_chars_xx"),
                         U8(u8"ファイルオープンエラー | 不正なグラフィック指定：../good"),
                         U8(u8"ファイルリードエラー | 不正なグラフィック指定：") + badPath,
                         U8(u8"ファイルリードエラー | 不正なグラフィック指定：badpack.dat"),
                         U8(u8"ファイルリードエラー | 不正なグラフィック指定：") + dir_ + "\\GRP\\plain32.bmp",
                         U8(u8"ファイルリードエラー | 不正なグラフィック指定：") + dir_ + "\\GRP\\four.bmp",
                     }));
}

// A record holds a name of 15 bytes: a longer one is refused, not cut, and
// the line beside its box names the limit (the file is there).
TEST_F(Sprites, ANameLongerThanARecordHoldsIsRefusedNamingTheLimit) {
  WriteGrp("fifteen_chars_x.abm", imagegen::WriteAbm32(SmallPicture()));
  WriteGrp("sixteen_chars_xx.abm", imagegen::WriteAbm32(SmallPicture()));
  Sprite sp;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(sp, "fifteen_chars_x"), 1);
  EXPECT_EQ(Load(sp, "sixteen_chars_xx"), 0);
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(sp.s->name, "fifteen_chars_x");
  EXPECT_EQ(Boxes(), std::vector<std::string>{U8(u8"ファイルオープンエラー | 不正なグラフィック指定：sixteen_chars_xx")});
  EXPECT_NE(lines.find(U8(u8"不正なグラフィック指定：sixteen_chars_xx | expected: a picture name of at most 15 bytes, "
                          u8"its extension counted when it is written (this one has 16)")),
            std::string::npos)
      << lines;
}

// A run-length packed 8-bit BMP (what image programs write of palette
// pictures by default) was read as plain indices and drawn as streaks. It is
// an unreadable picture, as a rule mask and as a picture, and the line beside
// the box names the file and its packing.
TEST_F(Sprites, APackedBmpIsRefusedAsAMaskAndAsAPictureNamingItsPacking) {
  const Bytes rle = foreign::Bmp8Rle(64, 48, [](int x, int y) { return (x + y) * 2; });
  WriteGrp("wipe.msk", rle);
  WriteGrp("room.bmp", rle);
  AllocateSceneRecords();
  ASSERT_NE(g_ppMaskSprite, nullptr);
  Sprite sp;
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSpriteImage(g_ppMaskSprite[0], "wipe.msk", 6, &Engine()->m_GrpArc, 0, 0), 0);
  EXPECT_EQ(Load(sp, "room"), 0);
  const std::string lines = testing::internal::GetCapturedStderr();
  FreeSceneRecords();
  const std::string mask = dir_ + "\\GRP\\wipe.msk", picture = dir_ + "\\GRP\\room.bmp";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{U8(u8"ファイルリードエラー | 不正なグラフィック指定：") + mask,
                                               U8(u8"ファイルリードエラー | 不正なグラフィック指定：") + picture}));
  for (const char* file : {"wipe.msk", "room.bmp"}) {
    const size_t at = lines.find(file);
    ASSERT_NE(at, std::string::npos) << lines;
    const std::string rest = lines.substr(at, lines.find('\n', at) - at);
    EXPECT_NE(rest.find("run-length packed 8-bit (BI_RLE8)"), std::string::npos) << rest;
    EXPECT_NE(rest.find("without packing"), std::string::npos) << rest;
  }
}

// A rule mask holds levels, not colours: a picture of another kind is refused
// with a line that says what a mask is.
TEST_F(Sprites, AMaskThatIsNoEightBitBmpIsRefusedSayingWhatAMaskIs) {
  WriteGrp("deep.msk", imagegen::WriteBmp24(SmallPicture()));
  AllocateSceneRecords();
  ASSERT_NE(g_ppMaskSprite, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSpriteImage(g_ppMaskSprite[0], "deep.msk", 6, &Engine()->m_GrpArc, 0, 0), 0);
  const std::string lines = testing::internal::GetCapturedStderr();
  FreeSceneRecords();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{U8(u8"ファイルリードエラー | 不正なグラフィック指定：") + dir_ +
                                               "\\GRP\\deep.msk"}));
  EXPECT_NE(lines.find("deep.msk"), std::string::npos) << lines;
  EXPECT_NE(lines.find("a rule mask: an 8-bit BMP"), std::string::npos) << lines;
}

TEST_F(Sprites, EightBitFilesWithTheLargerInfoHeadersTakeTheirPalette) {
  IndexedPicture q = SmallIndexed(13);
  WriteGrp("v4.bmp", foreign::WithInfoHeader(imagegen::WriteBmp8(q), 108));
  WriteGrp("v5.bmp", foreign::WithInfoHeader(imagegen::WriteBmp8(q), 124));
  for (const char* name : {"v4", "v5"}) {
    Sprite expanded, indexed;
    ASSERT_EQ(Load(expanded, name, 0, 1), 1) << name;
    EXPECT_EQ(expanded.Px(), PaletteColours(q, 255)) << name;
    ASSERT_EQ(Load(indexed, name, 0, 0), 1) << name;
    EXPECT_EQ(indexed.Plane(indexed.s->pixels), q.index) << name;
    EXPECT_EQ(memcmp(indexed.s->palette, imagegen::WriteBmp8(q).data() + 54, 1024), 0) << name;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Sprites, LayerSettingsAndHidingTouchTheSpritesTheyShould) {
  g_ppSprites = static_cast<SpriteRecord**>(EngineAlloc(3 * sizeof(SpriteRecord*)));
  g_ppSprites[0] = NewSpriteRecord(1, 1);
  g_ppSprites[1] = NewSpriteRecord(1, 1);
  g_ppSprites[2] = ListEnd<SpriteRecord>();
  for (int i = 0; i < 2; i++) {
    SpriteRecord* s = g_ppSprites[i];
    s->spriteClass = 2, s->blend = 1, s->anchor = 2, s->x = 10, s->y = 20, s->cells = 3;
    strcpy(s->name, "pic");
  }
  ResetSpriteLayerSettings();
  EXPECT_EQ(g_ppSprites[0]->spriteClass, 2);  // the background keeps its settings
  EXPECT_EQ(g_ppSprites[1]->spriteClass, 0);
  EXPECT_EQ(g_ppSprites[1]->blend, 0);
  EXPECT_EQ(g_ppSprites[1]->anchor, 0);
  HideSpriteLayers();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(g_ppSprites[i]->name[0], 0);
    EXPECT_EQ(g_ppSprites[i]->x, 0);
    EXPECT_EQ(g_ppSprites[i]->cells, 0);
    EXPECT_NE(g_ppSprites[i]->pixels, nullptr);  // hiding keeps the picture
  }
  FreeSceneRecords();
  EXPECT_EQ(g_ppSprites, nullptr);
}

TEST(AnimationTables, EntriesAreReadOnlyInsideTheTable) {
  const Bytes table = {0, 1, 2, 0, 5, 0, 6, 0,  // type 1: cells 5, 6
                       0, 2, 9, 0, 7, 0};       // type 2 claims 9 cells, 1 is there
  AnimEntry e;
  ASSERT_TRUE(FindAnimEntry(table.data(), table.size(), 0, &e));
  EXPECT_EQ(e.type, 1);
  EXPECT_EQ(e.count, 2);
  EXPECT_EQ(e.Cell(1), 6);
  ASSERT_TRUE(FindAnimEntry(table.data(), table.size(), 1, &e));
  EXPECT_EQ(e.type, 2);
  EXPECT_EQ(e.count, 1);
  EXPECT_FALSE(FindAnimEntry(table.data(), table.size(), 2, &e));
  EXPECT_FALSE(FindAnimEntry(table.data(), table.size(), -1, &e));
  EXPECT_FALSE(FindAnimEntry(table.data(), 3, 0, &e));
}

}  // namespace
