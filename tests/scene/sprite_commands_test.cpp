// The sprite, effect and overlay commands on small scripts: each line is
// dispatched as the line step does it (the command word, the parsed
// argument list, the handler of its row), over a game folder with a
// background, a character and a rule mask.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/kiv_base.h"
#include "base/base.h"
#include "base/globals.h"
#include "gfx/image_file.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "gfx/sprites.h"
#include "gfx/transitions.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene_fixture.h"
#include "script/commands.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/lists.h"
#include "script/script.h"
#include "script/sprite_commands.h"
#include "tools/imagegen/image_write.h"

namespace {

namespace fs = std::filesystem;
using scene_test::SceneTest;
using scene_test::U8;
using scene_test::Near;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

class SpriteCommands : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    if (!g_pFileBuf) g_pFileBuf = static_cast<BYTE*>(calloc(kFileBufSize, 1));
    if (!g_pPackBuf) g_pPackBuf = static_cast<BYTE*>(calloc(kPackBufSize, 1));
    char pattern[] = "/tmp/kiv_sprcmd_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    snprintf(savedBase_, sizeof savedBase_, "%s", g_szBaseDir);
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir_.c_str());
    fs::create_directories(dir_ + "/save");
    engine->m_GrpArc.Open((dir_ + "/none.kva").c_str(), 0);
    // A sea-blue background, a red character 40 x 60, a rule mask.
    WriteBytes(dir_ + "/GRP/bg.bmp", imagegen::WriteBmp24(imagegen::Picture(800, 600, 0xFF2040A0)));
    WriteBytes(dir_ + "/GRP/girl.abm", imagegen::WriteAbm32(imagegen::Picture(40, 60, 0xFFFF0000)));
    imagegen::IndexedPicture mask(800, 600);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) mask.At(x, y) = (uint8_t)(x * 255 / 799);
    WriteBytes(dir_ + "/GRP/rule.msk", imagegen::WriteBmp8(mask));
    // The layer table is the commands' own here.
    savedSprites_ = g_ppSprites;
    g_ppSprites = nullptr;
    AppendPredefinedConstants();
    // The rule mask's record, as the engine's set-up makes it.
    if (!g_ppMaskSprite) {
      g_ppMaskSprite = static_cast<SpriteRecord**>(EngineAlloc(2 * sizeof(SpriteRecord*)));
      g_ppMaskSprite[0] = NewSpriteRecord(800 * 600, 0);
      g_ppMaskSprite[1] = ListEnd<SpriteRecord>();
      ownMask_ = true;
    }
    g_nMonoFilter = 0;
    g_crBackground = 0;
  }
  void TearDown() override {
    FreeSpriteList(g_ppSprites);
    g_ppSprites = savedSprites_;
    if (ownMask_) FreeSpriteList(g_ppMaskSprite);
    ListClear(&g_ScriptFrame.constants);
    ListClear(&g_pGlobalVarList);
    g_nMonoFilter = 0;
    g_crBackground = 0;
    engine->m_nRasterPhase = 0;
    engine->m_nRasterMode = 0;
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", savedBase_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    SceneTest::TearDown();
  }

  // Runs script lines (CP932) as the line step runs a command line.
  void Run(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      const char* p = line.c_str();
      char word[kCommandWordMax + 1];
      int yielding = 0;
      const int code = ScanCommandKeyword(&p, word, &yielding);
      ASSERT_GE(code, kFirstArgCommand);
      g_nCommandCode = code;
      ParseArgList(g_ArgSlots, &p, g_ArgTypes);
      CommandHandlerTable[code]();
    }
  }
  SpriteRecord* S(int n) { return g_ppSprites[n]; }
  const EffectSlot& Slot(int n) { return g_EffectQueue[n]; }
  std::vector<int> Params(int n = 0) { return std::vector<int>(Slot(n).p, Slot(n).p + 8); }

  std::string dir_;
  char savedBase_[sizeof g_szBaseDir];
  SpriteRecord** savedSprites_ = nullptr;
  bool ownMask_ = false;
};

TEST_F(SpriteCommands, TheLayerTableAndTheSettingsOfCh) {
  Run({"spr(4)"});
  ASSERT_NE(g_ppSprites, nullptr);
  int n = 0;
  while (!IsListEnd(g_ppSprites[n])) n++;
  EXPECT_EQ(n, 4);
  Run({"ch(1, 2, 30, 40)", "ch(2, SYS, 3, 0)", "ch(2, ADD, 7, 0)", "ch(3, ADD, 2, 0)", "ch(3, PNT, 1, 0)",
       "ch(-1, POS, 5, 6)"});
  // Every layer but the background moved.
  EXPECT_EQ(S(0)->x, 0);
  for (int i = 1; i < 4; i++) EXPECT_EQ(S(i)->x, 5) << i;
  EXPECT_EQ(S(3)->y, 6);
  EXPECT_EQ(S(2)->spriteClass, 3);
  EXPECT_EQ(S(2)->blend, 0);
  EXPECT_EQ(S(3)->blend, 2);
  EXPECT_EQ(S(3)->anchor, 1);
  // Fresh blocks that later loads reuse only when they are large enough.
  Run({"ch(1, 1, 10, 20)"});
  EXPECT_EQ(S(1)->pixelBytes, 800u);
  EXPECT_EQ(S(1)->alphaBytes, 200u);
  // A class-3 layer is hidden by the show command.
  Run({"chon(2, \"girl\", 100, 100, 0, 0)"});
  EXPECT_EQ(S(2)->name[0], 0);
  EXPECT_EQ(S(2)->width, 0) << "nothing loaded";
  // "spr" replaces the table; a number given while only the background
  // exists, or one beyond the table, is reported.
  Run({"spr(0)"});
  EXPECT_EQ(S(3)->blend, 2);
  Run({"ch(9, 2, 1, 1)", "spr(1)", "ch(0, 2, 1, 1)"});
  const std::string box = "box " + U8(u8"デバッグ | ch コマンドのスプライト指定が間違っています。") + " -> IDOK";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{box, box}));
}

TEST_F(SpriteCommands, ShowingPlacesTheSpriteByItsAnchor) {
  Run({"spr(3)", "ch(1, PNT, 1, 0)", "chon(1, \"girl\", CENTER, 80, 0, 0)"});
  EXPECT_STREQ(S(1)->name, "girl");
  EXPECT_EQ(S(1)->width, 40);
  EXPECT_EQ(S(1)->x, 380);  // its centre at 400
  EXPECT_EQ(S(1)->y, 80);
  struct Case {
    const char* x;
    int anchor, want;
  } const cases[] = {{"LEFT", 0, 200}, {"RIGHT", 2, 559}, {"250", 2, 210}, {"NON", 1, 210}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Run({"ch(1, PNT, " + std::to_string(c.anchor) + ", 0)", std::string("chon(1, \"girl\", ") + c.x + ", 90, 2, 4)"});
    EXPECT_EQ(S(1)->x, c.want);
    EXPECT_EQ(S(1)->y, 90);
    EXPECT_EQ(S(1)->cell, 2);
    EXPECT_EQ(S(1)->cells, 4);
  }
  EXPECT_TRUE(Boxes().empty());
  // "NON" on a hidden sprite warns and goes on; a wrong image is refused.
  Run({"chon(2, \"girl\", NON, 70, 0, 0)", "chon(2, 5, 1, 1, 0, 0)", "chon(7, \"girl\", 1, 1, 0, 0)"});
  EXPECT_STREQ(S(2)->name, "girl");
  EXPECT_EQ(S(2)->y, 70);
  const std::string bad = "box " + U8(u8"デバッグ | chonコマンドに不正な引数が渡されました。") + " -> IDOK";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"box KIV | " +
                                                   U8(u8"表示されていないスプライトに【NON】コマンドを指定しています。") +
                                                   " -> IDOK",
                                               bad, bad}));
  // Hiding: -1 takes every normal layer from 1, not the system ones.
  Run({"ch(2, SYS, 1, 0)", "bgon(\"bg\", 0, 0)", "choff(-1)"});
  EXPECT_EQ(S(1)->name[0], 0);
  EXPECT_STREQ(S(2)->name, "girl");
  EXPECT_STREQ(S(0)->name, "bg");
  EXPECT_EQ(IsLayerShown(0), 0);
  EXPECT_EQ(IsLayerShown(-1), 0);
}

TEST_F(SpriteCommands, TheBackgroundTheFillColourAndTheCgMark) {
  Run({"spr(2)", "chon(1, \"girl\", 0, 0, 0, 0)", "fill(255, 128, 0)"});
  EXPECT_EQ(S(0)->name[0], 0);
  EXPECT_EQ(g_crBackground, 0xFF8000u);
  ComposeScene(1);
  EXPECT_EQ(ScenePx(500, 500), 0xFF8000u);
  EXPECT_TRUE(scene_test::Near(ScenePx(10, 10), 0xFF0000, 1));
  Run({"bgon(\"bg\", 0, 0)"});
  EXPECT_EQ(g_crBackground, 0u);
  ComposeScene(1);
  EXPECT_EQ(ScenePx(500, 500), 0x2040A0u);
  Run({"bg(0, POS, -8, 4)"});
  EXPECT_EQ(S(0)->x, -8);
  EXPECT_EQ(S(0)->y, 4);
  // "cgon" marks the picture in the persistent globals and writes them at once.
  Run({"cgon(\"bg\", 0, 0)", "cgon(\"bg\", 0, 0)"});
  NamedValue* mark = ListFind(g_pGlobalVarList, "bg");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(NodeInt(mark), 1);
  EXPECT_EQ(mark->next, nullptr);
  EXPECT_TRUE(fs::exists(dir_ + "/save/global.dat"));
  Run({"bgoff", "cgoff", "bgon(3, 0, 0)"});
  EXPECT_EQ(S(0)->name[0], 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box " + U8(u8"デバッグ | bgonコマンドに不正な引数が渡されました。") +
                                              " -> IDOK"});
}

TEST_F(SpriteCommands, MonoRecoloursTheShownNormalLayersAndLaterPictures) {
  Run({"spr(3)", "chon(1, \"girl\", 0, 0, 0, 0)", "chon(2, \"girl\", 0, 0, 0, 0)", "ch(2, SYS, 1, 0)",
       "chon(2, \"girl\", 0, 0, 0, 0)", "mono(0)"});
  auto first = [](SpriteRecord* s) {
    uint32_t v;
    memcpy(&v, s->pixels, 4);
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(g_nMonoFilter, 1);
  EXPECT_EQ(first(S(1)), 0x1B1B1Bu);  // grey of pure red: 28 x 255 >> 8
  EXPECT_EQ(first(S(2)), 0xFF0000u);  // a system layer keeps its colours
  // A picture loaded while the filter is chosen is recoloured too; after
  // "mono(-1)" later pictures load in colour and the grey ones stay.
  Run({"chon(2, \"girl\", 0, 0, 0, 0)", "ch(2, SYS, 0, 0)", "chon(2, \"girl\", 0, 0, 0, 0)"});
  EXPECT_EQ(first(S(2)), 0x1B1B1Bu);
  Run({"mono(-1)", "chon(2, \"girl\", 0, 0, 0, 0)"});
  EXPECT_EQ(g_nMonoFilter, 0);
  EXPECT_EQ(first(S(1)), 0x1B1B1Bu);
  EXPECT_EQ(first(S(2)), 0xFF0000u);
}

TEST_F(SpriteCommands, TransitionsGoIntoSlotZeroAndWait) {
  Run({"spr(2)", "bgon(\"bg\", 0, 0)"});
  const int now = (int)GetProgramTime();
  struct Case {
    const char* line;
    int code;
    std::vector<int> params;
  } const cases[] = {
      {"ud(1, 0)", 6, {0, 0, 800, 600, 1000, now, 0, 0}},
      {"ud(OL_RGB, 700)", 6, {0, 0, 800, 600, 700, now, 0, 0}},
      {"ud(OL_MASK, \"rule\", 1500)", 7, {0, 0, 800, 600, 1500, now, 0, 0}},
      {"ud(OL_BL, 0)", 9, {0, 0, 800, 600, 12, 0, 0, 0}},
      {"ud(13, 5)", 12, {0, 0, 800, 600, 5, 0, 0, 0}},
      {"ud(OL_WB, 8)", 16, {0, 0, 800, 600, 8, 0, 0, 0}},
      {"ud(25, 300)", 23, {0, 0, 800, 600, 300, now, 0, 0}},
      {"ud(39, 0)", 37, {0, 0, 800, 600, 1000, now, 0, 0}},
      {"ud(14, 300)", 5, {0, 0, 800, 600, 0, 0, 0, 0}},
      {"ud(40, 300)", 5, {0, 0, 800, 600, 0, 0, 0, 0}},
      {"ud(-3, 300)", 5, {0, 0, 800, 600, 0, 0, 0, 0}},
      {"bout(0)", 71, {1000, now, 0, 0, 0, 0, 0, 0}},
      {"win(250)", 74, {250, now, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QueueEffect(68, 1, 2, 3, 4, 5);
    window()->shown = kWindowShown;
    g_nWaitState = PND_NONE;
    engine->m_bSystemSpritesPending = 0;
    Run({c.line});
    EXPECT_EQ(Slot(0).code, c.code);
    EXPECT_EQ(Params(), c.params);
    EXPECT_EQ(Slot(1).code, 0) << "queued moves are dropped";
    EXPECT_EQ(g_nWaitState, (uint32_t)PND_BUSY);
    EXPECT_EQ(window()->shown, kWindowHiddenForEffect);
    EXPECT_EQ(engine->m_bSystemSpritesPending, 1);
  }
  // The mask was loaded, fitted to the screen.
  ASSERT_NE(g_ppMaskSprite, nullptr);
  EXPECT_STREQ(g_ppMaskSprite[0]->name, "rule.msk");
  EXPECT_EQ(g_ppMaskSprite[0]->pixels[799], 255);
  // "win" shows white at once; a cut keeps the windows as they are and
  // waits held when asked to.
  EXPECT_EQ(ScreenPx(400, 300), 0xFFFFFFu);
  window()->shown = kWindowShown;
  g_nWaitState = PND_HOLD;
  Run({"ud(0)"});
  EXPECT_EQ(Slot(0).code, 5);
  EXPECT_EQ(window()->shown, kWindowShown);
  EXPECT_EQ(g_nWaitState, (uint32_t)PND_HELD);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SpriteCommands, LayerMotionsAndPathMoves) {
  Run({"spr(3)", "chon(1, \"girl\", 100, 50, 0, 0)"});
  const int now = (int)GetProgramTime();
  struct Case {
    const char* line;
    int code;
    std::vector<int> params;
    uint8_t shown;  // the current window afterwards
  } const cases[] = {
      {"ef(1, 5, 300, 200, 0, 0)", 43, {1, 100, 50, 200, 150, 1000, now, 0}, kWindowHiddenForEffect},
      {"ef(1, 2, 300, 200, 40, 500)", 40, {1, 300, 200, 40, 500, now, 0, 0}, kWindowHiddenForEffect},
      {"ef(1, 9, 0, 0, 0, 0, 77)", 47, {1, 100, 50, 77, 0, 1000, now, 0}, kWindowHiddenForEffect},
      {"ef(1, 18, 4, 5, 330)", 52, {1, 4, 5, 10, 330, now, 0, 0}, kWindowShown},
      {"ef(-1, 11)", 48, {-1, 0, 0, 0, 0, 0, 0, 0}, kWindowShown},
      {"ef(1, 24)", 58, {1, 0, 0, 0, 0, 0, 0, 0}, kWindowHiddenForEffect},
      {"ef(1, 29, 6, 7, 20, 0)", 63, {1, 6, 7, 0, 0, now, 0, 0}, kWindowShown},
      {"ef(1, 30, 300, 200, 1, 900)", 64, {1, 300, 200, 900, now, 1, 0, 0}, kWindowHiddenForEffect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    window()->shown = kWindowHiddenByPlayer;
    g_nWaitState = PND_NONE;
    Run({c.line});
    EXPECT_EQ(Slot(0).code, c.code);
    EXPECT_EQ(Params(), c.params);
    EXPECT_EQ(g_nWaitState, (uint32_t)PND_BUSY);
    EXPECT_EQ(window()->shown, c.shown);
  }
  // Types without an effect, and layers outside the table, start nothing
  // that could end: the windows go as for an effect, but nothing waits.
  for (const char* line : {"ef(1, 10)", "ef(1, 31)", "ef(5, 1, 0, 0)", "ef(-1, 1)", "efex(1, 5)"}) {
    SCOPED_TRACE(line);
    SetEffect(0);
    g_nWaitState = PND_NONE;
    window()->shown = kWindowShown;
    Run({line});
    EXPECT_EQ(Slot(0).code, 0);
    EXPECT_EQ(g_nWaitState, (uint32_t)PND_NONE);
    EXPECT_EQ(window()->shown, kWindowHiddenForEffect);
  }
  // Queued path moves, then the run of them.
  SetEffect(0);
  g_nWaitState = PND_NONE;
  window()->shown = kWindowShown;
  Run({"ch(2, PNT, 2, 0)", "efex(2, 12, 500, 60, \"girl\", 10, 20)", "efex(1, 11, 300, 40)", "efex(1, 15, 1, 1)"});
  EXPECT_EQ(g_nWaitState, (uint32_t)PND_NONE);
  EXPECT_EQ(window()->shown, kWindowShown);
  EXPECT_EQ(Slot(1).code, 69);
  EXPECT_EQ(std::vector<int>(Slot(1).p, Slot(1).p + 5), (std::vector<int>{2, -30, 20, 460, 60}));
  EXPECT_EQ(Slot(2).code, 68);
  EXPECT_EQ(std::vector<int>(Slot(2).p, Slot(2).p + 5), (std::vector<int>{1, 100, 50, 300, 40}));
  Run({"efex(0, 2, 800)"});
  EXPECT_EQ(Slot(0).code, 66);
  EXPECT_EQ(Slot(0).p[0], 800);
  EXPECT_EQ(Slot(0).p[1], (int)GetProgramTime());
  EXPECT_EQ(Slot(1).code, 69) << "the queued moves stay";
  EXPECT_EQ(g_nWaitState, (uint32_t)PND_BUSY);
  EXPECT_EQ(window()->shown, kWindowHiddenForEffect);
}

TEST_F(SpriteCommands, ASystemSpriteShowsOverTheLayersWhereverItStandsInTheTable) {
  // The scene is composed without the system sprites (no window shown), then
  // rebuilt with them when a window shows. A system sprite set before a
  // normal one is a misuse its box tells of; it still shows.
  const struct {
    int system, normal;
    size_t boxes;
  } cases[] = {{2, 1, 0}, {1, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    FreeSpriteList(g_ppSprites);
    const size_t before = Boxes().size();
    Run({"spr(3)", "bgon(\"bg\", 0, 0)", "ch(" + std::to_string(c.system) + ", SYS, 1, 0)",
         "chon(" + std::to_string(c.system) + ", \"girl\", 100, 100, 0, 0)",
         "chon(" + std::to_string(c.normal) + ", \"girl\", 400, 100, 0, 0)"});
    ComposeScene(0);
    EXPECT_EQ(Boxes().size() - before, c.boxes);
    RedrawScene(0);
    EXPECT_TRUE(Near(ScenePx(120, 130), 0xFF0000)) << std::hex << ScenePx(120, 130);
    EXPECT_TRUE(Near(ScenePx(420, 130), 0xFF0000)) << std::hex << ScenePx(420, 130);
    EXPECT_TRUE(Near(ScenePx(300, 130), 0x2040A0)) << std::hex << ScenePx(300, 130);
  }
}

TEST_F(SpriteCommands, AnOverlayThatCannotShowIsToldWithoutABox) {
  // The overlay reads NAME.abm only and draws a picture of at least the
  // screen's size; a missing one leaves the layer off without a box.
  WriteBytes(dir_ + "/GRP/fog.abm", imagegen::WriteAbm32(imagegen::Picture(800, 600, 0x80FFFFFF)));
  WriteBytes(dir_ + "/GRP/mist.abm", imagegen::WriteAbm32(imagegen::Picture(640, 600, 0x80FFFFFF)));
  WriteBytes(dir_ + "/GRP/haze.bmp", imagegen::WriteBmp24(imagegen::Picture(800, 600, 0xFFFFFFFF)));
  WriteBytes(dir_ + "/GRP/sixteen_chars_xx.abm", imagegen::WriteAbm32(imagegen::Picture(800, 600, 0x80FFFFFF)));
  const struct {
    const char* line;
    int state;
    const char8_t* told;  // a part of the line on standard error; empty: none
  } cases[] = {
      {"filter(1, \"fog\", 1, 0)", 1, u8""},
      {"filter(1, \"mist\", 1, 0)", 1,
       u8"the overlay's picture mist is 640x600, smaller than the screen, so it is not drawn"},
      {"filter(1, \"nosuch\", 1, 0)", 0, u8"不正なグラフィック指定：nosuch | expected: the overlay's picture NAME.abm"},
      {"filter(1, \"haze\", 1, 0)", 0, u8"不正なグラフィック指定：haze | expected: the overlay's picture NAME.abm"},
      {"filter(1, \"sixteen_chars_xx\", 1, 0)", 0,
       u8"不正なグラフィック指定：sixteen_chars_xx | expected: an overlay picture's name of at most 15 bytes (this one "
       u8"has 16)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    engine->m_Overlay.SwitchOff();
    testing::internal::CaptureStderr();
    Run({c.line});
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine->m_Overlay.m_nState, c.state);
    if (c.told[0]) {
      EXPECT_NE(lines.find(U8(c.told)), std::string::npos) << lines;
    } else {
      EXPECT_EQ(lines, "");
    }
  }
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  engine->m_Overlay.SwitchOff();
}

TEST_F(SpriteCommands, RasterWeatherOverlayReadColourAndAnimationSwitch) {
  Run({"spr(2)", "raster(2)"});
  EXPECT_EQ(engine->m_nRasterPhase, 1);
  EXPECT_EQ(engine->m_nRasterMode, 1);
  Run({"raster(7)"});
  EXPECT_EQ(engine->m_nRasterMode, 1);
  // A stop without a background ends at once, straight.
  g_nRasterAmplitude = 30;
  Run({"raster(0)"});
  EXPECT_EQ(engine->m_nRasterPhase, 3);
  EXPECT_EQ(g_nRasterAmplitude, 0);

  engine->m_Weather.m_nState = 1;
  engine->m_Overlay.m_nState = 1;
  Run({"fall(0)", "filter(2, \"x\", 3, -4)"});
  EXPECT_EQ(engine->m_Weather.m_nState, 2);
  EXPECT_EQ(engine->m_Overlay.m_nSpeedX, 3);
  EXPECT_EQ(engine->m_Overlay.m_nSpeedY, -4);
  Run({"filter(0)"});
  EXPECT_EQ(engine->m_Overlay.m_nState, 2);
  engine->m_Weather.m_nState = engine->m_Overlay.m_nState = 0;

  Run({"readal(0)"});
  EXPECT_EQ(engine->m_bReadColor, 0);
  Run({"readal(5)"});
  EXPECT_EQ(engine->m_bReadColor, 1);

  // A frame set with two animations switches at once while the layers have
  // changed since the last transition; the number is held to the animations.
  std::vector<imagegen::Picture> frames(3, imagegen::Picture(4, 4, 0xFF00FF00));
  WriteBytes(dir_ + "/GRP/gull.abm", imagegen::WriteAbmAnim(3, frames, 2, {{0, {0, 1}}, {0, {2}}}));
  Run({"chon(1, \"gull\", 0, 0, 0, 0)"});
  engine->m_bSpriteChanged = 1;
  S(1)->position = 1;
  Run({"anmnum(1, 9)"});
  EXPECT_EQ(S(1)->animation, 1);
  EXPECT_EQ(S(1)->position, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SpriteCommands, RasterStopAndAnimationSwitchHoldTheScriptUntilTheyAreDone) {
  // The raster's stop: the wave calms down (its amplitude falls a few steps
  // every frame update) before the script goes on.
  Run({"spr(3)", "bgon(\"bg\", 0, 0)", "raster(1)"});
  engine->m_bSpriteChanged = 0;
  for (int i = 0; i < 40; i++) {
    Sleep(33);
    UpdateFrame();
  }
  ASSERT_EQ(engine->m_nRasterPhase, 2);
  Run({"raster(0)"});
  EXPECT_EQ(engine->m_nRasterPhase, 0);

  // The switch waits for the running animation's ninth cell, the first of
  // the other: eight frame updates of 64 ms.
  std::vector<imagegen::Picture> frames(10, imagegen::Picture(4, 4, 0xFF00FF00));
  WriteBytes(dir_ + "/GRP/gull.abm",
             imagegen::WriteAbmAnim(3, frames, 2, {{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {0, {8, 9}}}));
  Run({"chon(1, \"gull\", 0, 0, 0, 0)"});
  engine->m_bSpriteChanged = 0;
  S(1)->position = 0;
  const DWORD start = GetProgramTime();
  Run({"anmnum(1, 1)"});
  EXPECT_GE(GetProgramTime() - start, 7u * 64);
  EXPECT_LT(GetProgramTime() - start, 10u * 64);
  EXPECT_EQ(S(1)->animation, 1);
  EXPECT_EQ(S(1)->position, 0);
}

}  // namespace
