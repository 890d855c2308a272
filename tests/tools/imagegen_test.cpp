// imagegen, run as the built program on the sample game's recipe: every
// picture it writes is read back by the engine's decoders with the kind and
// size the recipe names, and the pictures show what they should.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/image_file.h"
#include "gfx/sprite_record.h"

#ifndef KIV_IMAGEGEN
// Both paths can be set by the build. The defaults rely on adjacent literals being joined, so the
// directory macros must be quoted strings.
#define KIV_IMAGEGEN KIV_BINARY_DIR "/tools/imagegen/imagegen"
#endif
#ifndef KIV_PICTURE_RECIPE
#define KIV_PICTURE_RECIPE KIV_SOURCE_DIR "/game/pictures.txt"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

struct Line {
  std::string name, place, format;
  int w, h;
};

std::vector<Line> Recipe() {
  std::vector<Line> lines;
  std::ifstream in(KIV_PICTURE_RECIPE);
  std::string text;
  while (std::getline(in, text)) {
    // Without a '#', find returns npos and substr keeps the whole line. Blank lines, comments and
    // lines whose five fields do not parse are skipped without an error.
    std::istringstream s(text.substr(0, text.find('#')));
    Line l;
    if (s >> l.name >> l.place >> l.format >> l.w >> l.h) lines.push_back(l);
  }
  return lines;
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Needs a record decoded to 4 bytes a pixel and a position inside it. On a little-endian machine
// the value reads as 0xAARRGGBB, so blue is the low byte and alpha the top one.
uint32_t Pixel(const SpriteRecord* s, int x, int y) {
  uint32_t v;
  memcpy(&v, s->pixels + (static_cast<size_t>(y) * s->width + x) * 4, 4);
  return v;
}

class Imagegen : public ::testing::Test {
 protected:
  // Runs the generator once for the whole suite; the tests only read its output. The process id in
  // the folder name keeps parallel runs apart.
  static void SetUpTestSuite() {
    ASSERT_EQ(access(KIV_IMAGEGEN, X_OK), 0) << "build the imagegen target: " << KIV_IMAGEGEN;
    dir_ = ::testing::TempDir() + "imagegen_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
    ASSERT_EQ(system((std::string(KIV_IMAGEGEN) + " " + KIV_PICTURE_RECIPE + " " + dir_).c_str()), 0);
  }
  static void TearDownTestSuite() { system(("rm -rf '" + dir_ + "'").c_str()); }
  static std::string dir_;
};
std::string Imagegen::dir_;

TEST_F(Imagegen, EveryRecipePictureDecodesWithItsKindAndSize) {
  const std::map<std::string, int> kinds = {{"bmp24", 24}, {"bmp8", 8}, {"msk", 8},  {"abm32", 32},
                                            {"abm-8", -8}, {"abm1", 1}, {"abm3", 3}, {"abm2", 2}};
  std::vector<Line> lines = Recipe();
  // Guards against a recipe that is missing or hardly parsed, with which the loop below would pass
  // without checking anything.
  ASSERT_GE(lines.size(), 10u);
  for (const Line& l : lines) {
    Bytes file = ReadAll(dir_ + "/" + l.name);
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(file.data(), file.size(), &info)) << l.name;
    // at() throws for a format that is not in the table, so a new format in the recipe fails here
    // until its kind is added.
    EXPECT_EQ(info.kind, kinds.at(l.format)) << l.name;
    EXPECT_EQ(info.width, l.w) << l.name;
    EXPECT_EQ(info.height, l.h) << l.name;
    SpriteRecord* s = NewSpriteRecord(1, 1);
    // Masks are decoded with mode 6, the other formats with mode 0.
    EXPECT_EQ(DecodeSpriteImage(s, file.data(), static_cast<DWORD>(file.size()), l.format == "msk" ? 6 : 0, 0), 1)
        << l.name;
    FreeSpriteRecord(s);
  }
}

TEST_F(Imagegen, PicturesShowSkyAndSeaAFigureOnClearGroundAndFullMasks) {
  // The caller owns the returned record and must free it. EXPECT is used because ASSERT cannot
  // return from a lambda that yields a value.
  auto load = [](const std::string& name, int mode = 0) {
    Bytes file = ReadAll(dir_ + "/" + name);
    SpriteRecord* s = NewSpriteRecord(1, 1);
    EXPECT_EQ(DecodeSpriteImage(s, file.data(), static_cast<DWORD>(file.size()), mode, 0), 1) << name;
    return s;
  };
  SpriteRecord* bg = load("bg01.bmp");
  uint32_t sky = Pixel(bg, 400, 10), sea = Pixel(bg, 700, 500);
  EXPECT_GT(sky & 255, (sky >> 16) & 255);                                        // blue above red
  // Compares green plus blue only, leaving red out of the brightness.
  EXPECT_LT(((sea >> 8) & 255) + (sea & 255), ((sky >> 8) & 255) + (sky & 255));  // the sea is darker
  FreeSpriteRecord(bg);

  SpriteRecord* girl = load("ch01.abm");
  EXPECT_EQ(Pixel(girl, 0, 0) >> 24, 0u);
  EXPECT_EQ(Pixel(girl, girl->width / 2, girl->height / 2) >> 24, 255u);
  int partial = 0;
  for (int y = 0; y < girl->height; y++)
    for (int x = 0; x < girl->width; x++) {
      uint32_t a = Pixel(girl, x, y) >> 24;
      // The condition adds 1 for each pixel that is neither fully clear nor fully opaque.
      partial += a > 0 && a < 255;
    }
  EXPECT_GT(partial, 100);  // smooth edges
  FreeSpriteRecord(girl);

  SpriteRecord* mask = load("mask02.msk", 6);
  int lo = 255, hi = 0;
  // A mask holds one byte a pixel, so it is indexed directly and not through Pixel. The loop reads
  // 480000 bytes and so needs an 800x600 mask.
  for (int i = 0; i < 800 * 600; i++) lo = std::min<int>(lo, mask->pixels[i]), hi = std::max<int>(hi, mask->pixels[i]);
  // Both ends get 8 levels of slack: 0 to 8 counts as black, 247 to 255 as white.
  EXPECT_LE(lo, 8);
  EXPECT_GE(hi, 247);
  FreeSpriteRecord(mask);
}

}  // namespace
