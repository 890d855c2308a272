// Sprite drawing and scene composition: every still kind and blend mode at
// chosen pixels, cells cut at the screen's edges, the background's clearing
// rules, the frame sets' and multi-part pictures' animation, the filters
// over frame sets, the composition's order, warnings, buttons and gauges,
// and the redraw of a button.
#include "base/base.h"
#include "gfx/sprite_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/kiv_base.h"
#include "gfx/image_file.h"
#include "gfx/sprite_record.h"
#include "gfx/virtual_screen.h"
#include "scene/gauge.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "tests/gfx/grp_fixture.h"
#include "tests/gfx/pixels.h"

namespace {

using namespace grptest;
using imagegen::Picture;

constexpr uint32_t kSentinel = 0x00123456;

// The four screens over exactly sized blocks, so that AddressSanitizer sees
// any byte written past a screen.
class SpriteDraw : public GrpTest {
 protected:
  void SetUp() override {
    GrpTest::SetUp();
    saved_ = {g_pVsScreen, g_pVsPrev, g_pVsScene, g_pVsNext, g_pVsCurrent};
    for (int i = 0; i < 4; i++) {
      mem_[i].assign(800 * 600, kSentinel);
      vs_[i] = VirtualScreen{};
      vs_[i].header.biSize = sizeof(BITMAPINFOHEADER);
      vs_[i].header.biWidth = 800;
      vs_[i].header.biHeight = -600;
      vs_[i].header.biBitCount = 32;
      vs_[i].pixels = reinterpret_cast<BYTE*>(mem_[i].data());
    }
    g_pVsScreen = &vs_[0];
    g_pVsPrev = &vs_[1];
    g_pVsScene = &vs_[2];
    g_pVsNext = &vs_[3];
    g_pVsCurrent = g_pVsScreen;
    savedSprites_ = g_ppSprites;
    savedButtons_ = g_ppButtons;
    savedGauges_ = g_ppGauges;
    g_ppSprites = nullptr;
    g_ppButtons = nullptr;
    g_ppGauges = nullptr;
    g_pGround->m_bMmx = 0;
    g_crBackground = 0;
    g_nWindowOpacity = 70;
    g_nWaitState = PND_NONE;
    Engine()->m_bSystemSpritesPending = 0;
    Engine()->m_nRasterPhase = 0;
  }
  void TearDown() override {
    FreeSpriteList(g_ppSprites);
    g_ppSprites = savedSprites_;
    g_ppButtons = savedButtons_;
    g_ppGauges = savedGauges_;
    g_pVsScreen = saved_[0];
    g_pVsPrev = saved_[1];
    g_pVsScene = saved_[2];
    g_pVsNext = saved_[3];
    g_pVsCurrent = saved_[4];
    GrpTest::TearDown();
  }

  // A layer table of n records as "spr" makes them.
  void Table(int n) {
    g_ppSprites = static_cast<SpriteRecord**>(EngineAlloc((n + 1) * sizeof(SpriteRecord*)));
    for (int i = 0; i < n; i++) g_ppSprites[i] = NewSpriteRecord(1, 1);
    g_ppSprites[n] = ListEnd<SpriteRecord>();
  }

  uint32_t Px(int screen, int x, int y) const { return mem_[screen][y * 800 + x]; }
  int Changed(int screen) const {
    int n = 0;
    for (uint32_t v : mem_[screen]) n += v != kSentinel;
    return n;
  }

  std::vector<uint32_t> mem_[4];
  VirtualScreen vs_[4];
  std::vector<VirtualScreen*> saved_;
  SpriteRecord** savedSprites_ = nullptr;
  ButtonRecord** savedButtons_ = nullptr;
  GaugeRecord** savedGauges_ = nullptr;
};

// A still picture of one of the kinds 32, 24, 8, -8 (w x h, all cells): the
// 32-bit kinds take colour(x, y) whole; the index kinds take index(x, y)
// through the palette entry i = (B i, G 2i, R 3i) with alpha 255.
void Still(SpriteRecord* s, const char* name, int kind, int w, int h, const std::function<uint32_t(int, int)>& colour,
           int cells = 1) {
  const bool indexed = kind == kKindPal8 || kind == kKindPalRle;
  EngineFree(s->pixels);
  EngineFree(s->alpha);
  s->pixelBytes = (DWORD)(w * h * (indexed ? 1 : 4));
  s->pixels = static_cast<BYTE*>(EngineAlloc(s->pixelBytes));
  s->alphaBytes = indexed ? (DWORD)(w * h) : 0;
  s->alpha = indexed ? static_cast<BYTE*>(EngineAlloc(s->alphaBytes)) : nullptr;
  for (int i = 0; i < 256; i++) {
    s->palette[i * 4] = (BYTE)i;
    s->palette[i * 4 + 1] = (BYTE)(2 * i);
    s->palette[i * 4 + 2] = (BYTE)(3 * i);
  }
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t c = colour(x, y);
      if (indexed) {
        s->pixels[y * w + x] = (BYTE)c;
        s->alpha[y * w + x] = 255;
      } else {
        memcpy(s->pixels + (y * w + x) * 4, &c, 4);
      }
    }
  s->kind = (int8_t)kind;
  s->width = (int16_t)w;
  s->height = (int16_t)h;
  s->cells = (int8_t)(cells - 1);
  snprintf(s->name, sizeof s->name, "%s", name);
}

uint32_t PaletteColour(int i) { return (uint32_t)(i & 255) | (uint32_t)((2 * i) & 255) << 8 | (uint32_t)((3 * i) & 255) << 16; }

bool Near(uint32_t a, uint32_t b, int steps = 2) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = (int)((a >> shift) & 255) - (int)((b >> shift) & 255);
    if (d > steps || d < -steps) return false;
  }
  return true;
}

// ---- still kinds ------------------------------------------------------------------------

TEST_F(SpriteDraw, CellOneOfThreeStartsAtRowThirtyForEveryStillKindAlsoCutAtTheTopLeft) {
  Table(2);
  for (int kind : {kKindRle32, kKindBgr24, kKindPal8, kKindPalRle}) {
    SCOPED_TRACE(kind);
    std::fill(mem_[0].begin(), mem_[0].end(), kSentinel);
    SpriteRecord* s = g_ppSprites[1];
    const bool indexed = kind == kKindPal8 || kind == kKindPalRle;
    // 20 x 90, three cells of 30 rows; each pixel tells its row.
    Still(s, "cells", kind, 20, 90, [&](int x, int y) -> uint32_t {
      return indexed ? (uint32_t)(y + 1) : 0xFF800000u | (uint32_t)y << 8 | (uint32_t)x;
    });
    DrawSprite(s, -5, -7, g_pVsScreen, 1, 2, 255, 0, 0);
    auto want = [&](int sx, int sy) { return indexed ? PaletteColour(sy + 1) : 0x800000u | sy << 8 | sx; };
    EXPECT_TRUE(Near(Px(0, 0, 0) & 0xFFFFFF, want(5, 37), 1)) << Hex(Px(0, 0, 0));
    EXPECT_TRUE(Near(Px(0, 14, 22) & 0xFFFFFF, want(19, 59), 1)) << Hex(Px(0, 14, 22));
    // Only the 15 x 23 visible part of the cell is drawn.
    EXPECT_EQ(Changed(0), 15 * 23);
    EXPECT_EQ(Px(0, 15, 0), kSentinel);
    EXPECT_EQ(Px(0, 0, 23), kSentinel);
  }
}

TEST_F(SpriteDraw, StillKindsAreCutAtEveryEdgeAndCellsOutsideThePictureDrawNothing) {
  Table(2);
  SpriteRecord* s = g_ppSprites[1];
  for (int kind : {kKindRle32, kKindBgr24, kKindPal8, kKindPalRle}) {
    SCOPED_TRACE(kind);
    Still(s, "edge", kind, 40, 30, [](int, int) { return 0xFF00FF00u | 7; });
    struct At {
      int x, y, visible;
    } const corners[] = {{-10, -20, 30 * 10}, {790, -5, 10 * 25}, {-39, 590, 1 * 10}, {785, 599, 15 * 1},
                         {800, 0, 0},        {0, -30, 0}};
    for (const At& at : corners) {
      std::fill(mem_[0].begin(), mem_[0].end(), kSentinel);
      DrawSprite(s, at.x, at.y, g_pVsScreen, 0, 0, 255, 0, 0);
      EXPECT_EQ(Changed(0), at.visible) << at.x << "," << at.y;
    }
    std::fill(mem_[0].begin(), mem_[0].end(), kSentinel);
    // A count of -1 cells counts as one; a cell past the picture, or before it, draws nothing.
    DrawSprite(s, 0, 0, g_pVsScreen, 0, -1, 255, 0, 0);
    EXPECT_EQ(Changed(0), 40 * 30);
    std::fill(mem_[0].begin(), mem_[0].end(), kSentinel);
    DrawSprite(s, 0, 0, g_pVsScreen, 3, 2, 255, 0, 0);
    DrawSprite(s, 0, 0, g_pVsScreen, -1, 2, 255, 0, 0);
    EXPECT_EQ(Changed(0), 0);
  }
  // A pixel block smaller than the record's size (as "ch" selector 1 leaves
  // it) is not read.
  Still(s, "small", kKindRle32, 40, 30, [](int, int) { return 0xFF00FF00u; });
  s->pixelBytes = 40 * 29 * 4;
  DrawSprite(s, 0, 0, g_pVsScreen, 0, 0, 255, 0, 0);
  EXPECT_EQ(Changed(0), 0);
}

TEST_F(SpriteDraw, BlendModesAndTheWindowOpacityOfClassTwo) {
  Table(2);
  SpriteRecord* s = g_ppSprites[1];
  const uint32_t under = 0x646464;  // 100 in every channel
  struct Case {
    int blend, spriteClass, opacity;
    uint32_t want;  // B, G, R of the pixel over `under`
  } const cases[] = {
      {0, 0, 128, 0x4B6495},  // a' = 127: B 100 + 100 x 127 >> 8, R 100 - 50 x 127 >> 8
      {0, 2, 255, 0x4164A9},  // window opacity 70 %: level 178, a' = 177
      {7, 0, 128, 0x4B6495},  // any other mode blends as 0
      {1, 0, 128, 0x96C8FF},  // saturating add, the opacity not used
      {2, 0, 255, 0x000000},  // black by the alpha
      {3, 0, 255, 0xFEFEFE},  // white by the alpha
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blend * 10 + c.spriteClass);
    std::fill(mem_[0].begin(), mem_[0].end(), under);
    // An odd width keeps the plain paths.
    Still(s, "blend", kKindRle32, 3, 1, [](int, int) { return 0xFF3264C8u; });  // R 50, G 100, B 200
    s->blend = (int8_t)c.blend;
    s->spriteClass = (int8_t)c.spriteClass;
    DrawSprite(s, 10, 10, g_pVsScreen, 0, 0, c.opacity, 0, 0);
    EXPECT_EQ(Px(0, 11, 10) & 0xFFFFFF, c.want) << Hex(Px(0, 11, 10));
  }
}

TEST_F(SpriteDraw, TheBackgroundIsClearedUnlessItCoversTheScreenOpaquely) {
  Table(2);
  SpriteRecord* bg = g_ppSprites[0];
  Still(bg, "bg", kKindBgr24, 800, 600, [](int x, int y) { return 0xFF000000u | (uint32_t)(x & 255) << 16 | (y & 255); });
  struct Case {
    int x, blend, opacity;
    uint32_t at0, at500;  // pixels (0, 5) and (500, 5) of the finished scene
  } const cases[] = {
      {0, 0, 255, 0x000005, 0xF40005},   // copied as it is
      {0, 0, 128, 0x000002, 0x7A0002},   // blended over black, not over what was there
      {0, 1, 255, 0x000005, 0xF40005},   // cleared, then added
      {10, 0, 255, 0x000000, 0xEA0005},  // not covering: black where it is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 1000 + c.blend * 100 + c.opacity);
    for (auto& m : mem_) std::fill(m.begin(), m.end(), kSentinel);
    bg->blend = (int8_t)c.blend;
    DrawSprite(bg, c.x, 0, g_pVsScene, 0, 0, c.opacity, 1, 1);
    // Drawn into the background-and-sprites screen, then copied into the scene.
    EXPECT_EQ(Px(3, 0, 5) & 0xFFFFFF, c.at0) << Hex(Px(3, 0, 5));
    EXPECT_EQ(Px(3, 500, 5) & 0xFFFFFF, c.at500) << Hex(Px(3, 500, 5));
    EXPECT_EQ(mem_[2], mem_[3]);
  }
  // Any other sprite of kind 24 is blended over what the screen shows.
  SpriteRecord* s = g_ppSprites[1];
  Still(s, "plate", kKindBgr24, 10, 10, [](int, int) { return 0xFFFFFFFFu; });
  std::fill(mem_[0].begin(), mem_[0].end(), kSentinel);
  DrawSprite(s, 0, 0, g_pVsScreen, 0, 0, 128, 0, 0);
  EXPECT_TRUE(Near(Px(0, 0, 0), 0x8899AA, 1)) << Hex(Px(0, 0, 0));
  EXPECT_EQ(Px(0, 10, 0), kSentinel);
}

// ---- frame sets and multi-part pictures ------------------------------------------------------

TEST_F(SpriteDraw, FrameSetsShowTheirCellsInTurnOverFrameZeroOrTheScreen) {
  Table(2);
  SpriteRecord* s = g_ppSprites[1];
  // Frame 0 opaque blue; frames 1..3 a colour on the left pixel, clear on the right.
  const uint32_t colours[] = {0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF};
  std::vector<Picture> frames;
  for (int k = 0; k < 4; k++) {
    Picture f(2, 1);
    f.At(0, 0) = colours[k];
    f.At(1, 0) = k == 0 ? colours[0] : 0;
    frames.push_back(f);
  }
  for (int kind : {kKindAnim, kKindAnimRle}) {
    SCOPED_TRACE(kind);
    Bytes file = imagegen::WriteAbmAnim(kind, frames, 1, {{0, {1, 2, 3}}});
    ASSERT_EQ(DecodeSpriteImage(s, file.data(), (DWORD)file.size(), 1, 1), 1);
    snprintf(s->name, sizeof s->name, "anim");
    for (int draw = 0; draw < 4; draw++) {
      std::fill(mem_[0].begin(), mem_[0].end(), kSentinel);
      DrawSprite(s, 0, 0, g_pVsScreen, 5, 0, 255, 0, 0);
      const int cell = draw % 3 + 1;
      EXPECT_TRUE(Near(Px(0, 0, 0), colours[cell] & 0xFFFFFF, 1)) << draw << " " << Hex(Px(0, 0, 0));
      // Kind 1 shows frame 0 where the cell is clear; kind 3 the screen.
      EXPECT_TRUE(Near(Px(0, 1, 0), kind == kKindAnim ? 0x0000FF : kSentinel, 1)) << Hex(Px(0, 1, 0));
      EXPECT_EQ(s->position, (draw + 1) % 3);
    }
    EXPECT_EQ(GetSpriteAnimLength(s, 0), 3);
    EXPECT_EQ(GetSpriteAnimLength(s, 1), 0);
  }
  // A cell that names no frame draws nothing; the animation still moves on.
  Bytes file = imagegen::WriteAbmAnim(kKindAnimRle, frames, 1, {{0, {9, 1}}});
  ASSERT_EQ(DecodeSpriteImage(s, file.data(), (DWORD)file.size(), 1, 1), 1);
  std::fill(mem_[0].begin(), mem_[0].end(), kSentinel);
  DrawAnimSpriteTo(0, 0, s, g_pVsScreen, 255);
  EXPECT_EQ(Changed(0), 0);
  EXPECT_EQ(s->position, 1);
}

// A face: base 8x4 grey; track 1 (blink) at (0, 0) 4x2 with open eyes red,
// half green, closed blue; track 2 (lip sync) at (4, 2) 2x2 yellow; track 3
// (a plain loop) at (6, 0) 2x2 alternating white and black.
Bytes Face() {
  auto solid = [](int w, int h, uint32_t c) { return Picture(w, h, c); };
  Picture base = solid(8, 4, 0xFF808080);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) base.At(x, y) = 0xFFFF0000;  // the resting eyes
  std::vector<imagegen::Part> parts = {
      {0, 0, 0, base},
      {0, 0, 1, solid(4, 2, 0xFF00FF00)},  // frame 1: half
      {0, 0, 1, solid(4, 2, 0xFF0000FF)},  // frame 2: closed
      {4, 2, 2, solid(2, 2, 0xFFFFFF00)},  // frame 3: mouth open
      {6, 0, 3, solid(2, 2, 0xFFFFFFFF)},  // frame 4
      {6, 0, 3, solid(2, 2, 0xFF000000)},  // frame 5
  };
  return imagegen::WriteAbmParts(parts, 4, {{0, {0}}, {1, {0, 1, 2, 1}}, {2, {0, 3}}, {0, {4, 5}}});
}

TEST_F(SpriteDraw, APartsPictureBlinksAfterARandomWaitLoopsItsOtherTracksAndRestsItsMouth) {
  Table(2);
  SpriteRecord* s = g_ppSprites[1];
  Bytes file = Face();
  ASSERT_EQ(DecodeSpriteImage(s, file.data(), (DWORD)file.size(), 1, 1), 1);
  snprintf(s->name, sizeof s->name, "face");
  s->x = 3;
  s->y = 4;
  TrackState* eyes = s->trackStates[1];
  TrackState* mouth = s->trackStates[2];
  mouth->mode = 1;  // switched on: without a voice the mouth rests all the same

  // The first draw shows the resting eyes and starts a wait of 1 to 127 draws.
  DrawSprite(s, 100, 50, g_pVsScreen, 0, 0, 255, 0, 0);
  EXPECT_EQ(s->x, 3);
  EXPECT_EQ(s->y, 4);
  const int wait = eyes->blink;
  ASSERT_GE(wait, 1);
  ASSERT_LE(wait, 127);
  EXPECT_EQ(eyes->position, 0);
  EXPECT_TRUE(Near(Px(0, 100, 50), 0xFF0000, 1));
  EXPECT_TRUE(Near(Px(0, 104, 52), 0x808080, 1)) << "the mouth's resting image";
  EXPECT_TRUE(Near(Px(0, 106, 50), 0xFFFFFF, 1));
  EXPECT_TRUE(Near(Px(0, 100, 53), 0x808080, 1));
  std::vector<int> eyeCells, loopCells;
  for (int draw = 0; draw < wait + 5; draw++) {
    DrawSprite(s, 100, 50, g_pVsScreen, 0, 0, 255, 0, 0);
    const uint32_t e = Px(0, 101, 51) & 0xFFFFFF;
    eyeCells.push_back(Near(e, 0xFF0000, 1) ? 0 : Near(e, 0x00FF00, 1) ? 1 : Near(e, 0x0000FF, 1) ? 2 : -1);
    loopCells.push_back(Near(Px(0, 107, 51) & 0xFFFFFF, 0, 1) ? 5 : 4);
    EXPECT_TRUE(Near(Px(0, 105, 53), 0x808080, 1)) << draw;
  }
  // Resting through the wait, then half, closed, half, and resting again
  // with a new wait.
  std::vector<int> want(wait, 0);
  for (int c : {1, 2, 1, 0, 0}) want.push_back(c);
  EXPECT_EQ(eyeCells, want);
  // The plain loop moves every draw.
  for (size_t i = 0; i < loopCells.size(); i++) EXPECT_EQ(loopCells[i], i % 2 == 0 ? 5 : 4) << i;
}

TEST_F(SpriteDraw, FiltersRecolourEveryFrameOnce) {
  Table(2);
  SpriteRecord* s = g_ppSprites[1];
  Bytes file = Face();
  ASSERT_EQ(DecodeSpriteImage(s, file.data(), (DWORD)file.size(), 1, 1), 1);
  std::vector<std::vector<BYTE>> before;
  for (int i = 0; !IsListEnd(s->frameImages[i]); i++)
    before.emplace_back(s->frameImages[i], s->frameImages[i] + s->frameBytes[i]);
  // The negative filter undoes itself: a frame filtered twice would come back.
  FilterPartsImage(s, 5);
  for (size_t i = 0; i < before.size(); i++) {
    const BYTE* p = s->frameImages[i];
    for (size_t b = 0; b < before[i].size(); b++) {
      const BYTE want = b % 4 == 3 ? before[i][b] : (BYTE)(255 - before[i][b]);
      ASSERT_EQ(p[b], want) << "frame " << i << " byte " << b;
    }
  }
  // A frame set: every frame of the strip.
  std::vector<Picture> frames = {Picture(2, 2, 0xFF102030), Picture(2, 2, 0xFF405060)};
  file = imagegen::WriteAbmAnim(kKindAnimRle, frames, 1, {{0, {0, 1}}});
  ASSERT_EQ(DecodeSpriteImage(s, file.data(), (DWORD)file.size(), 1, 1), 1);
  FilterSpriteImage(s, 5);
  EXPECT_EQ(Pixels(s->pixels, 2, 4), (std::vector<uint32_t>{0xFFEFDFCF, 0xFFEFDFCF, 0xFFEFDFCF, 0xFFEFDFCF, 0xFFBFAF9F,
                                                            0xFFBFAF9F, 0xFFBFAF9F, 0xFFBFAF9F}));
}

// ---- composition --------------------------------------------------------------------------

TEST_F(SpriteDraw, CompositionOrderSystemSpritesButtonsAndGauges) {
  Table(3);
  SpriteRecord** t = g_ppSprites;
  Still(t[0], "bg", kKindBgr24, 800, 600, [](int, int) { return 0xFF202020u; });
  Still(t[1], "girl", kKindRle32, 50, 50, [](int, int) { return 0xFFFF0000u; });
  Still(t[2], "icon", kKindRle32, 50, 50, [](int, int) { return 0xFF0000FFu; });
  t[1]->x = t[1]->y = 100;
  t[2]->x = t[2]->y = 120;  // over the girl
  t[2]->spriteClass = 1;
  // One script button in its hover state, one switched off.
  ButtonRecord buttons[2] = {};
  ButtonRecord* table[3] = {&buttons[0], &buttons[1], ListEnd<ButtonRecord>()};
  std::vector<uint32_t> cells(30 * 60);
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 30; x++) cells[y * 30 + x] = y < 20 ? 0xFF00FF00u : 0xFFFF00FFu;
  for (ButtonRecord& b : buttons) {
    b.image.kind = kKindRle32;
    b.image.width = 30;
    b.image.height = 60;
    b.image.cells = 2;
    b.image.pixels = reinterpret_cast<BYTE*>(cells.data());
    b.image.pixelBytes = (DWORD)(cells.size() * 4);
    snprintf(b.image.name, sizeof b.image.name, "btn");
  }
  buttons[0].state = 1;
  buttons[0].image.x = 300;
  buttons[1].state = 3;
  buttons[1].image.x = 400;
  g_ppButtons = table;
  // A gauge at half of its maximum, filled red over 100 x 10.
  GaugeRecord gauge{{255, 0, 0, 0}, 500, 200, 100, 10, 0, 1, 0, 200, 100};
  GaugeRecord* gauges[2] = {&gauge, ListEnd<GaugeRecord>()};
  g_ppGauges = gauges;

  ComposeScene(1);
  // The background-and-sprites screen: no system sprite, no button, no gauge.
  EXPECT_TRUE(Near(Px(3, 130, 130), 0xFF0000, 1));
  EXPECT_EQ(Px(3, 300, 0) & 0xFFFFFF, 0x202020u);
  // The scene: the system sprite over the girl, the button back in its
  // normal cell, nothing of the button switched off, the gauge's bar.
  EXPECT_TRUE(Near(Px(2, 130, 130), 0x0000FF, 1));
  EXPECT_TRUE(Near(Px(2, 105, 105), 0xFF0000, 1));
  EXPECT_TRUE(Near(Px(2, 310, 10), 0x00FF00, 1));
  EXPECT_EQ(buttons[0].state, 0);
  EXPECT_EQ(Px(2, 410, 10) & 0xFFFFFF, 0x202020u);
  EXPECT_EQ(Px(2, 549, 211) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Px(2, 550, 205) & 0xFFFFFF, 0x202020u);
  EXPECT_EQ(Px(2, 520, 212) & 0xFFFFFF, 0x202020u);
  EXPECT_EQ(Engine()->m_bSystemSpritesPending, 0);
  EXPECT_TRUE(Boxes().empty());

  // Without the system sprites they are left pending.
  ComposeScene(0);
  EXPECT_TRUE(Near(Px(2, 130, 130), 0xFF0000, 1));
  EXPECT_EQ(Engine()->m_bSystemSpritesPending, 1);

  // A normal sprite after a system sprite: one warning naming it at every
  // composition, and it is drawn all the same.
  std::swap(t[1], t[2]);
  ComposeScene(1);
  ComposeScene(1);
  const std::string warning = "KIV | " + U8(u8"スプライトナンバー 2 より後のスプライトで通常スプライトを使用しています。") +
                              "\\n" + U8(u8"システムスプライトを指定してください。");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{warning, warning}));
  EXPECT_TRUE(Near(Px(3, 105, 105), 0xFF0000, 1));
  g_ppButtons = nullptr;
  g_ppGauges = nullptr;
}

TEST_F(SpriteDraw, WithoutABackgroundTheScreensTakeTheFillColour) {
  Table(2);
  Still(g_ppSprites[1], "girl", kKindRle32, 10, 10, [](int, int) { return 0xFFFF0000u; });
  g_crBackground = 0x336699;
  ComposeScene(1);
  EXPECT_EQ(Px(3, 50, 50), 0x336699u);
  EXPECT_TRUE(Near(Px(2, 5, 5), 0xFF0000, 1));
  EXPECT_EQ(Px(2, 50, 50), 0x336699u);
  // No layer table at all: both screens filled.
  FreeSpriteList(g_ppSprites);
  ComposeScene(1);
  EXPECT_EQ(Px(2, 5, 5), 0x336699u);
  EXPECT_EQ(Px(3, 5, 5), 0x336699u);
}

TEST_F(SpriteDraw, ARedrawnButtonComesBackFromItsSourceWithItsCell) {
  ButtonRecord b{};
  std::vector<uint32_t> cells(10 * 30);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 10; x++) cells[y * 10 + x] = y < 10 ? 0xFF00FF00u : y < 20 ? 0x00000000u : 0xFF0000FFu;
  b.image.kind = kKindRle32;
  b.image.width = 10;
  b.image.height = 30;
  b.image.cells = 2;
  b.image.pixels = reinterpret_cast<BYTE*>(cells.data());
  b.image.pixelBytes = (DWORD)(cells.size() * 4);
  std::fill(mem_[2].begin(), mem_[2].end(), 0x00404040u);
  // Cell 1 is clear: the rectangle shows the scene; cell 2 draws over it.
  RedrawButtonSprite(&b, 20, 30, 1, 2, 3, 1);
  EXPECT_EQ(Px(0, 20, 30), 0x00404040u);
  EXPECT_EQ(Px(0, 29, 39), 0x00404040u);
  EXPECT_EQ(Px(0, 30, 30), kSentinel);
  RedrawButtonSprite(&b, 20, 30, 2, 2, 3, 1);
  EXPECT_TRUE(Near(Px(0, 25, 35), 0x0000FF, 1));
  EXPECT_EQ(Changed(0), 100);
}

}  // namespace
