// pngconv, run as the built program on PNGs written here with libpng: what it
// writes is read back by the engine's own picture decoder, pixel for pixel,
// and what the engine cannot read is refused with the file at fault.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/sprite_record.h"
#include "tools/imagegen/image_write.h"

#ifndef KIV_PNGCONV
#define KIV_PNGCONV KIV_BINARY_DIR "/tools/pngconv/pngconv"
#endif

namespace {

using imagegen::Argb;
using imagegen::Bytes;
using imagegen::Picture;

// How a picture is stored in a PNG. key: the transparent pixels are given
// by one transparent colour (tRNS) instead of an alpha channel.
struct Form {
  int type;
  int depth;
  bool interlace = false;
  bool key = false;
};

// A 16-bit sample whose nearest 8-bit value is c, and whose high byte is
// not c where that can be (a reader that drops the low byte is caught).
unsigned Wide(unsigned c) {
  if (c == 0 || c == 255) return c * 257;
  return c < 128 ? c * 256 - 1 : c * 256 + 256;
}

// Writes the picture as a PNG of that form; every pixel must be
// representable in it (grey levels of the depth, at most 2^depth colours).
void WritePng(const std::string& path, const Picture& p, Form f) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.w), static_cast<png_uint_32>(p.h), f.depth, f.type,
               f.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<uint32_t> colours;
  if (f.type == PNG_COLOR_TYPE_PALETTE) {
    for (uint32_t c : p.px)
      if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    ASSERT_LE(colours.size(), size_t{1} << f.depth);
    std::vector<png_color> plte;
    std::vector<png_byte> alpha;
    for (uint32_t c : colours) {
      plte.push_back({static_cast<png_byte>(imagegen::R(c)), static_cast<png_byte>(imagegen::G(c)),
                      static_cast<png_byte>(imagegen::B(c))});
      alpha.push_back(static_cast<png_byte>(imagegen::A(c)));
    }
    png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    if (std::count(alpha.begin(), alpha.end(), 255) != static_cast<ptrdiff_t>(alpha.size()))
      png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
  }
  const int scale = f.depth >= 8 ? 1 : 255 / ((1 << f.depth) - 1);
  auto sample = [&](Bytes& row, unsigned c) {
    EXPECT_EQ(c % static_cast<unsigned>(scale), 0u) << "not a level of depth " << f.depth;
    if (f.depth == 16) {
      row.push_back(static_cast<uint8_t>(Wide(c) >> 8));
      row.push_back(static_cast<uint8_t>(Wide(c)));
    } else {
      row.push_back(static_cast<uint8_t>(c / static_cast<unsigned>(scale)));
    }
  };
  const bool grey = !(f.type & PNG_COLOR_MASK_COLOR);
  if (f.key) {
    png_color_16 key = {};
    for (uint32_t c : p.px)
      if (imagegen::A(c) == 0) {
        Bytes r, g, b;
        sample(r, imagegen::R(c)), sample(g, imagegen::G(c)), sample(b, imagegen::B(c));
        key.red = key.gray = static_cast<png_uint_16>(f.depth == 16 ? Wide(imagegen::R(c)) : r[0]);
        key.green = static_cast<png_uint_16>(f.depth == 16 ? Wide(imagegen::G(c)) : g[0]);
        key.blue = static_cast<png_uint_16>(f.depth == 16 ? Wide(imagegen::B(c)) : b[0]);
        break;
      }
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  if (f.depth < 8) png_set_packing(png);
  std::vector<Bytes> rows(static_cast<size_t>(p.h));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < p.h; y++) {
    Bytes& row = rows[static_cast<size_t>(y)];
    for (int x = 0; x < p.w; x++) {
      uint32_t c = p.At(x, y);
      if (f.type == PNG_COLOR_TYPE_PALETTE) {
        row.push_back(static_cast<uint8_t>(std::find(colours.begin(), colours.end(), c) - colours.begin()));
        continue;
      }
      if (grey) {
        EXPECT_TRUE(imagegen::R(c) == imagegen::G(c) && imagegen::G(c) == imagegen::B(c)) << "not grey";
        sample(row, imagegen::R(c));
      } else {
        sample(row, imagegen::R(c)), sample(row, imagegen::G(c)), sample(row, imagegen::B(c));
      }
      if (f.type & PNG_COLOR_MASK_ALPHA) sample(row, imagegen::A(c));
    }
    pointers.push_back(row.data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(file);
}

// A grey 1-bit PNG of this size, all black: pictures too large for the
// engine, written a row at a time.
void WriteLargePng(const std::string& path, int w, int h) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 1, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Bytes row(static_cast<size_t>(w + 7) / 8, 0);
  for (int y = 0; y < h; y++) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(file);
}

// The picture as the engine holds it: B, G, R, A per pixel, a wholly
// transparent pixel all 0 (kind 32 keeps no colour for it).
Bytes Held(const Picture& p) {
  Bytes out;
  for (uint32_t c : p.px) {
    if (imagegen::A(c) == 0) c = 0;
    out.insert(out.end(), {static_cast<uint8_t>(imagegen::B(c)), static_cast<uint8_t>(imagegen::G(c)),
                           static_cast<uint8_t>(imagegen::R(c)), static_cast<uint8_t>(imagegen::A(c))});
  }
  return out;
}
Bytes Block(const BYTE* p, size_t n) { return Bytes(p, p + n); }
uint32_t Le32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Pictures of odd widths (BMP rows are padded), with every kind of pixel.
Picture Opaque(int w, int h, int seed) {
  Picture p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p.At(x, y) = Argb(255, x * 37 + seed, y * 53 + x * 3, 255 - x * 11 - y * seed);
  return p;
}
Picture WithAlpha(int w, int h, int seed) {
  Picture p = Opaque(w, h, seed);
  const int alphas[] = {0, 255, 1, 128, 254, 0, 255, 77};
  for (size_t i = 0; i < p.px.size(); i++) p.px[i] = (p.px[i] & 0xFFFFFFu) | uint32_t(alphas[(i + seed) % 8]) << 24;
  return p;
}
// Grey levels that are multiples of step (a divisor of 255).
Picture Grey(int w, int h, int step) {
  Picture p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int g = (x + 2 * y) % (255 / step + 1) * step;
      p.At(x, y) = Argb(255, g, g, g);
    }
  return p;
}
Picture GreyAlpha(int w, int h) {
  Picture p = Grey(w, h, 17);
  for (size_t i = 0; i < p.px.size(); i++) p.px[i] = (p.px[i] & 0xFFFFFFu) | uint32_t(i * 29 % 256) << 24;
  return p;
}
// Colours from a small set: all opaque (0), one of them wholly transparent
// (1: the key colour), and one more partly (2).
Picture FewColours(int w, int h, int transparency) {
  const uint32_t set[] = {Argb(255, 200, 10, 30), Argb(transparency > 0 ? 0 : 255, 0, 255, 0), Argb(255, 5, 6, 7),
                          Argb(transparency > 1 ? 90 : 255, 40, 80, 120), Argb(255, 255, 255, 255)};
  Picture p(w, h);
  for (size_t i = 0; i < p.px.size(); i++) p.px[i] = set[(i * 7 + i / 5) % 5];
  return p;
}

class Pngconv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(KIV_PNGCONV, X_OK), 0) << "build the pngconv target: " << KIV_PNGCONV;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = ::testing::TempDir() + "pngconv_" + std::to_string(getpid()) + "_" + info->name();
    ASSERT_EQ(system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  void TearDown() override {
    FreeSpriteRecord(sprite_);
    if (!HasFailure()) system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  std::string Png(const std::string& name, const Picture& p, Form f) {
    WritePng(Path(name), p, f);
    return Path(name);
  }

  // Runs the tool; its exit code, its standard error in stderr_.
  int Run(const std::string& args) {
    int status = system((std::string(KIV_PNGCONV) + " " + args + " 2>" + Path("stderr.txt")).c_str());
    std::ifstream in(Path("stderr.txt"));
    stderr_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The file read by the engine's sprite loader.
  SpriteRecord* Load(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FreeSpriteRecord(sprite_);
    sprite_ = NewSpriteRecord(1, 1);
    EXPECT_EQ(DecodeSpriteImage(sprite_, file.data(), static_cast<DWORD>(file.size()), 0, 0), 1) << name;
    return sprite_;
  }

  std::string dir_;
  std::string stderr_;
  SpriteRecord* sprite_ = nullptr;
};

TEST_F(Pngconv, EveryKindOfPngReadsBackExactlyAsBmpOrAbm) {
  struct Case {
    const char* what;
    Picture picture;
    Form form;
    bool opaque;  // also made a BMP
  };
  const Case cases[] = {
      {"rgb 8", Opaque(7, 5, 1), {PNG_COLOR_TYPE_RGB, 8}, true},
      {"rgb 16", Opaque(5, 4, 2), {PNG_COLOR_TYPE_RGB, 16}, true},
      {"rgba 8, all opaque", Opaque(6, 3, 3), {PNG_COLOR_TYPE_RGB_ALPHA, 8}, true},
      {"palette 4", FewColours(9, 4, 0), {PNG_COLOR_TYPE_PALETTE, 4}, true},
      {"grey 2", Grey(11, 3, 85), {PNG_COLOR_TYPE_GRAY, 2}, true},
      {"grey 8, interlaced", Grey(13, 11, 7), {PNG_COLOR_TYPE_GRAY, 8, true}, true},
      {"grey 16", Grey(5, 5, 3), {PNG_COLOR_TYPE_GRAY, 16}, true},
      {"rgba 8", WithAlpha(7, 5, 1), {PNG_COLOR_TYPE_RGB_ALPHA, 8}, false},
      {"rgba 16", WithAlpha(5, 6, 2), {PNG_COLOR_TYPE_RGB_ALPHA, 16}, false},
      {"rgba 8, interlaced", WithAlpha(17, 9, 3), {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, false},
      {"palette 8 with alpha", FewColours(9, 4, 2), {PNG_COLOR_TYPE_PALETTE, 8}, false},
      {"grey and alpha 8", GreyAlpha(6, 6), {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, false},
      {"grey and alpha 16", GreyAlpha(3, 7), {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, false},
      {"rgb 8, a transparent colour", FewColours(8, 3, 1), {PNG_COLOR_TYPE_RGB, 8, false, true}, false},
      {"rgb 16, a transparent colour", FewColours(4, 4, 1), {PNG_COLOR_TYPE_RGB, 16, false, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = Png("in.png", c.picture, c.form);
    for (const std::string kind : {"bmp", "abm"}) {
      if (kind == "bmp" && !c.opaque) continue;
      SCOPED_TRACE(kind);
      ASSERT_EQ(Run(kind + " " + in + " " + Path("out." + kind)), 0) << stderr_;
      SpriteRecord* s = Load("out." + kind);
      EXPECT_EQ(s->kind, kind == "bmp" ? 24 : 32);
      EXPECT_EQ(s->width, c.picture.w);
      EXPECT_EQ(s->height, c.picture.h);
      EXPECT_EQ(Block(s->pixels, c.picture.px.size() * 4), Held(c.picture));
    }
  }
}

TEST_F(Pngconv, FramesMakeOneAnimatedPicture) {
  // Three frames stored in three ways.
  const Picture frames[] = {WithAlpha(9, 7, 1), WithAlpha(9, 7, 4), Opaque(9, 7, 5)};
  std::string in = Png("f0.png", frames[0], {PNG_COLOR_TYPE_RGB_ALPHA, 8}) + " " +
                   Png("f1.png", frames[1], {PNG_COLOR_TYPE_RGB_ALPHA, 16, true}) + " " +
                   Png("f2.png", frames[2], {PNG_COLOR_TYPE_RGB, 8});
  auto strip = [&](const SpriteRecord* s) {
    std::vector<Bytes> out;
    for (int k = 0; k < s->frames; k++) out.push_back(Block(s->pixels + size_t{9} * 7 * 4 * k, size_t{9} * 7 * 4));
    return out;
  };
  auto cells = [](const SpriteRecord* s, int n) {
    AnimEntry e;
    std::vector<int> out;
    if (GetSpriteAnimEntry(s, n, &e))
      for (int i = 0; i < e.count; i++) out.push_back(e.Cell(i));
    return out;
  };
  const std::vector<Bytes> held = {Held(frames[0]), Held(frames[1]), Held(frames[2])};

  // Without -c: one animation of every frame in order.
  ASSERT_EQ(Run("anim " + Path("a.abm") + " " + in), 0) << stderr_;
  SpriteRecord* s = Load("a.abm");
  EXPECT_EQ(s->kind, 3);
  EXPECT_EQ(s->width, 9);
  EXPECT_EQ(s->height, 7);
  EXPECT_EQ(s->frames, 3);
  EXPECT_EQ(s->tracks, 1);
  EXPECT_EQ(strip(s), held);
  EXPECT_EQ(cells(s, 0), (std::vector<int>{0, 1, 2}));

  // Each -c one animation, which the script switches to by its number.
  ASSERT_EQ(Run("anim " + Path("b.abm") + " " + in + " -c 0,1,2,1 -c 2"), 0) << stderr_;
  s = Load("b.abm");
  EXPECT_EQ(s->tracks, 2);
  EXPECT_EQ(strip(s), held);
  EXPECT_EQ(cells(s, 0), (std::vector<int>{0, 1, 2, 1}));
  EXPECT_EQ(cells(s, 1), (std::vector<int>{2}));
}

TEST_F(Pngconv, BaseAndTracksMakeOneMultiPartPicture) {
  const Picture base = WithAlpha(40, 30, 2);
  const Picture eyes[] = {Opaque(10, 8, 1), WithAlpha(10, 8, 3)};
  const Picture mouth[] = {Opaque(8, 6, 2), Opaque(8, 6, 3), WithAlpha(8, 6, 5)};
  const Picture sparkle = WithAlpha(6, 6, 6);
  const Form rgba{PNG_COLOR_TYPE_RGB_ALPHA, 8};
  std::string args = "parts " + Path("face.abm") + " " + Png("base.png", base, rgba) +   //
                     " -t blink 5,6 " + Png("e1.png", eyes[0], rgba) + " " + Png("e2.png", eyes[1], rgba) +
                     " -t lips 20,18 " + Png("m1.png", mouth[0], {PNG_COLOR_TYPE_RGB, 16}) + " " +
                     Png("m2.png", mouth[1], rgba) + " " + Png("m3.png", mouth[2], rgba) + " -c 0,1,2,3,2" +
                     " -t loop 34,0 " + Png("s1.png", sparkle, rgba);
  ASSERT_EQ(Run(args), 0) << stderr_;
  SpriteRecord* s = Load("face.abm");
  ASSERT_EQ(s->kind, 2);
  EXPECT_EQ(s->width, 40);
  EXPECT_EQ(s->height, 30);
  ASSERT_EQ(s->frames, 7);  // the base, 2 + 3 + 1 parts
  ASSERT_EQ(s->tracks, 4);

  // Every part as it was, and each track's rectangle where it was placed.
  const Picture* parts[] = {&eyes[0], &eyes[1], &mouth[0], &mouth[1], &mouth[2], &sparkle};
  for (int k = 1; k < 7; k++)
    EXPECT_EQ(Block(s->frameImages[k], parts[k - 1]->px.size() * 4), Held(*parts[k - 1])) << "part " << k;
  const int rects[4][4] = {{0, 0, 40, 30}, {5, 6, 10, 8}, {20, 18, 8, 6}, {34, 0, 6, 6}};
  for (int t = 0; t < 4; t++) {
    const TrackState* st = s->trackStates[t];
    EXPECT_EQ((std::vector<int>{st->x, st->y, st->w, st->h}), std::vector<int>(rects[t], rects[t] + 4)) << t;
  }
  // The resting images are the base's own pixels there; the base is cleared
  // under the first two tracks and keeps its pixels under the third.
  Picture shown = base;
  for (int t = 1; t < 4; t++) {
    const int* r = rects[t];
    Picture rest = base.Crop(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(Block(s->frameImages[6 + t], rest.px.size() * 4), Held(rest)) << "track " << t;
    if (t != 3)
      for (int y = r[1]; y < r[1] + r[3]; y++)
        for (int x = r[0]; x < r[0] + r[2]; x++) shown.At(x, y) = 0;
  }
  EXPECT_EQ(Block(s->frameImages[0], base.px.size() * 4), Held(shown));

  // Animation t is track t's, its cells the frames of the track's parts (0
  // the resting image); the types decide blinking and lip sync.
  const std::vector<std::pair<int, std::vector<int>>> anims = {
      {0, {0}}, {1, {0, 1, 2}}, {2, {0, 3, 4, 5, 4}}, {0, {0, 6}}};
  for (int n = 0; n < 4; n++) {
    AnimEntry e;
    ASSERT_TRUE(GetSpriteAnimEntry(s, n, &e)) << n;
    std::vector<int> got;
    for (int i = 0; i < e.count; i++) got.push_back(e.Cell(i));
    EXPECT_EQ(std::make_pair(e.type, got), anims[static_cast<size_t>(n)]) << "animation " << n;
  }
  EXPECT_EQ(s->trackStates[2]->mode, 0);  // lip sync rests until a voice speaks
}

// A rule mask's byte of a pixel is its level: a grey PNG's grey as it is,
// the luminance of any other (0.299 R + 0.587 G + 0.114 B, rounded). The
// mask is an 8-bit BMP stored bottom row first, with a grey palette, which
// the transition reads fitted to the screen.
TEST_F(Pngconv, GreyOrColourPngsMakeRuleMasksOfTheirLevels) {
  auto luminance = [](uint32_t c) {
    return (299 * imagegen::R(c) + 587 * imagegen::G(c) + 114 * imagegen::B(c) + 500) / 1000;
  };
  struct Case {
    const char* what;
    Picture picture;
    Form form;
  };
  const Case cases[] = {
      {"grey 8", Grey(13, 11, 1), {PNG_COLOR_TYPE_GRAY, 8}},
      {"grey 1", Grey(9, 3, 255), {PNG_COLOR_TYPE_GRAY, 1}},
      {"grey 16, interlaced", Grey(6, 7, 5), {PNG_COLOR_TYPE_GRAY, 16, true}},
      {"rgb 8", Opaque(7, 5, 1), {PNG_COLOR_TYPE_RGB, 8}},
      {"palette 4", FewColours(9, 4, 0), {PNG_COLOR_TYPE_PALETTE, 4}},
      {"rgba 16, all opaque", Opaque(5, 6, 9), {PNG_COLOR_TYPE_RGB_ALPHA, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run("msk " + Png("in.png", c.picture, c.form) + " " + Path("out.msk")), 0) << stderr_;
    std::ifstream in(Path("out.msk"), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 54u + 1024u);
    EXPECT_EQ(file[28], 8);                            // 8 bits a pixel
    EXPECT_EQ(Le32(file, 22), uint32_t(c.picture.h));  // bottom row first
    EXPECT_EQ(Le32(file, 30), 0u);                     // no packing
    for (uint32_t i : {0u, 1u, 128u, 255u}) EXPECT_EQ(Le32(file, 54 + 4 * i), i * 0x010101u) << i;
    SpriteRecord* s = Load("out.msk");
    EXPECT_EQ(s->kind, 8);
    ASSERT_EQ(s->width, c.picture.w);
    ASSERT_EQ(s->height, c.picture.h);
    Bytes levels;
    for (uint32_t px : c.picture.px) levels.push_back(static_cast<uint8_t>(luminance(px)));
    EXPECT_EQ(Block(s->pixels, levels.size()), levels);
  }
}

TEST_F(Pngconv, RefusesWhatTheEngineCannotReadNamingTheFile) {
  const Form rgba{PNG_COLOR_TYPE_RGB_ALPHA, 8};
  const std::string ok = Png("ok.png", Opaque(8, 8, 1), rgba);
  const std::string alpha = Png("chara.png", WithAlpha(8, 8, 1), rgba);
  const std::string other = Png("other.png", Opaque(8, 7, 1), rgba);
  const std::string part = Png("part.png", Opaque(4, 4, 1), rgba);
  const std::string smaller = Png("smaller.png", Opaque(4, 3, 1), rgba);
  std::ofstream(Path("text.png")) << "not a picture";
  // Cut in its pixel data.
  std::ifstream whole(ok, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  std::ofstream(Path("cut.png"), std::ios::binary) << bytes.substr(0, bytes.size() - 30);
  WriteLargePng(Path("wide.png"), 32768, 1);
  WriteLargePng(Path("huge.png"), 8193, 8193);     // more pixels than any picture may have
  WriteLargePng(Path("bigbmp.png"), 6401, 6400);   // a BMP larger than the file buffer

  struct Case {
    std::string args;
    std::string culprit;
    std::string reason;
  };
  const std::string out = Path("out.abm");
  const Case cases[] = {
      {"abm " + Path("none.png") + " " + out, Path("none.png"), "cannot read"},
      {"abm " + Path("text.png") + " " + out, Path("text.png"), "not a PNG file"},
      {"abm " + Path("cut.png") + " " + out, Path("cut.png"), "damaged PNG"},
      {"bmp " + alpha + " " + out, alpha, "pixel at 1,0 is not opaque (alpha 1)"},
      {"msk " + alpha + " " + out, alpha, "pixel at 1,0 is not opaque (alpha 1), and a rule mask"},
      {"msk " + Path("wide.png") + " " + out, Path("wide.png"), "32768x1 pixels"},
      {"abm " + Path("wide.png") + " " + out, Path("wide.png"), "32768x1 pixels"},
      {"abm " + Path("huge.png") + " " + out, Path("huge.png"), "at most 67108864 pixels"},
      {"bmp " + Path("bigbmp.png") + " " + out, Path("bigbmp.png"), "122882048 bytes"},
      {"anim " + out + " " + ok + " " + alpha + " " + other, other, "8x7 pixels, but " + ok + " is 8x8"},
      {"anim " + out + " " + ok + " " + alpha + " -c 0,2", "animation 0", "names frame 2"},
      {"parts " + out + " " + ok + " -t blink 5,4 " + part, part, "at 5,4 pass the edge of " + ok},
      {"parts " + out + " " + ok + " -t lips 1,1 " + part + " " + smaller, smaller, "4x3 pixels, but " + part},
      {"parts " + out + " " + ok + " -t loop 1,1 " + part + " -c 0,2", "track 1", "names part 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_NE(stderr_.find("pngconv: " + c.culprit), std::string::npos) << stderr_;
    EXPECT_NE(stderr_.find(c.reason), std::string::npos) << stderr_;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "written after a refusal";
  }
  // Wrong usage: exit code 2 and the usage.
  const std::string usage[] = {"bmp " + ok,
                               "msk " + ok,
                               "frobnicate " + ok + " " + out,
                               "anim " + out,
                               "anim " + out + " " + ok + " -c 1,,2",
                               "parts " + out + " " + ok + " -t wink 1,1 " + part,
                               "parts " + out + " " + ok + " -t blink 1 " + part,
                               "parts " + out + " " + ok + " -t blink 1,1",
                               "parts " + out + " " + ok + " " + part};
  for (const std::string& args : usage) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(args), 2);
    EXPECT_NE(stderr_.find("usage: pngconv bmp"), std::string::npos) << stderr_;
  }
}

}  // namespace
