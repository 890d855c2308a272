// Saved games: a game written and read back restores its script position,
// stack, variables, choices, windows, sprites, buttons, gauges and sound;
// the header's fields at their offsets; the slot's file names; the refusals
// of files that cannot be written, read or trusted; the slot scan.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/kiv_base.h"
#include "base/base.h"
#include "base/globals.h"
#include "gfx/sprite_record.h"
#include "gfx/sprites.h"
#include "platform/internal/log.h"
#include "scene/backlog.h"
#include "scene/effects.h"
#include "scene/gauge.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/saved_file.h"
#include "scene/saved_game.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene/scene_records.h"
#include "scene_fixture.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "script/system.h"
#include "sound/sound.h"
#include "tools/imagegen/image_write.h"

namespace {

namespace fs = std::filesystem;
using scene_test::SceneTest;
using scene_test::U8;
using Bytes = std::vector<uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t WordAt(const Bytes& b, size_t word) {
  const size_t at = word * 4;
  return (int32_t)((uint32_t)b.at(at) | (uint32_t)b.at(at + 1) << 8 | (uint32_t)b.at(at + 2) << 16 |
                   (uint32_t)b.at(at + 3) << 24);
}

std::string TextAt(const Bytes& b, size_t at) { return std::string(reinterpret_cast<const char*>(b.data() + at)); }

const char kScript[] = "::START\r\nwait(1)\r\n::L1\r\nwait(2)\r\nwait(3)\r\n::END\r\n";

class SavedGames : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    if (!g_pFileBuf) g_pFileBuf = static_cast<BYTE*>(calloc(kFileBufSize, 1));
    if (!g_pPackBuf) g_pPackBuf = static_cast<BYTE*>(calloc(kPackBufSize, 1));
    char pattern[] = "/tmp/kiv_saves_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    snprintf(savedBase_, sizeof savedBase_, "%s", g_szBaseDir);
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir_.c_str());
    fs::create_directories(dir_ + "/save");
    engine->m_GrpArc.Open((dir_ + "/none.kva").c_str(), 0);
    WriteBytes(dir_ + "/txt/SAVT.TXT", Bytes(kScript, kScript + sizeof kScript - 1));
    WriteBytes(dir_ + "/GRP/bg.bmp", imagegen::WriteBmp24(imagegen::Picture(800, 600, 0xFF2040A0)));
    WriteBytes(dir_ + "/GRP/girl.abm", imagegen::WriteAbm32(imagegen::Picture(40, 60, 0xFFFF0000)));
    WriteBytes(dir_ + "/GRP/wframe.abm", imagegen::WriteAbm32(imagegen::Picture(300, 100, 0x80102030)));
    WriteBytes(dir_ + "/GRP/icon.abm", imagegen::WriteAbm32(imagegen::Picture(24, 96, 0xFFFFFFFF)));
    WriteBytes(dir_ + "/GRP/wbtn.abm", imagegen::WriteAbm32(imagegen::Picture(60, 60, 0xFF00FF00)));
    WriteBytes(dir_ + "/GRP/sbtn.abm", imagegen::WriteAbm32(imagegen::Picture(80, 90, 0xFF0000FF)));
    savedSprites_ = g_ppSprites;
    g_ppSprites = static_cast<SpriteRecord**>(EngineAlloc(4 * sizeof(SpriteRecord*)));
    for (int i = 0; i < 3; i++) g_ppSprites[i] = NewSpriteRecord(0, 0);
    g_ppSprites[3] = ListEnd<SpriteRecord>();
    g_bBgmOn = g_bSeOn = 0;
    g_szMemo[0] = g_szSaveComment[0] = 0;
    memset(&g_ScriptFrame.fileName, 0, sizeof g_ScriptFrame.fileName);
  }
  void TearDown() override {
    FreeSpriteList(g_ppSprites);
    g_ppSprites = savedSprites_;
    FreeScriptButtons();
    FreeGauges();
    ListClear(&g_ScriptFrame.controlStack);
    ListClear(&g_ScriptFrame.constants);
    ListClear(&g_ScriptFrame.labels);
    ListClear(&g_ScriptFrame.localLabels);
    ListClear(&g_pLineList);
    ListClear(&g_pGlobalVarList);
    ListClear(&g_pReadMarkList);
    g_ScriptFrame.curLine = nullptr;
    g_ScriptFrame.readMark = nullptr;
    g_szMemo[0] = g_szSaveComment[0] = 0;
    g_szBgmName[0] = g_szEnvName[0] = g_szSeName[0] = 0;
    g_nChoiceCount = 0;
    g_nCurWindow = 0;
    g_bBgmOn = g_bSeOn = 1;
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", savedBase_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    SceneTest::TearDown();
  }

  std::string SaveFile(const char* name) { return dir_ + "/save/" + name; }

  // A game in the middle of the script SAVT: every part of the state that
  // a saved game holds has a value.
  void BuildGame() {
    ScriptFrame& f = g_ScriptFrame;
    snprintf(f.fileName, sizeof f.fileName, "SAVT");
    snprintf(f.labelName, sizeof f.labelName, "L1");
    snprintf(f.blockTag, sizeof f.blockTag, "^if3");
    f.lineNo = 5;
    snprintf(g_pszPageText, kPageTextSize, "abc");
    snprintf(g_pOutputBuffer, kOutputBufferSize, "abcdef");
    f.typeCursor = g_pOutputBuffer + 3;
    f.outCursor = g_pOutputBuffer + 2;
    snprintf(g_szMemo, sizeof g_szMemo, "%s", "第一章");
    snprintf(g_szSaveComment, sizeof g_szSaveComment, "comment");
    g_nScriptMode = 1;
    g_nWaitState = PND_PPROMPT;
    g_bNewPage = 1;
    g_nMonoFilter = 0;
    g_nBgmMode = SPM_LOOP;
    g_nBgmKeep = 1;
    snprintf(g_szBgmName, sizeof g_szBgmName, "bgm01");
    g_nSeMode = SPM_ONCE;
    snprintf(g_szSeName, sizeof g_szSeName, "se03");
    g_nEnvMode = SPM_LOOP;
    snprintf(g_szEnvName, sizeof g_szEnvName, "rain");

    const int32_t zero = 0, two = 2, one = 1, five = 5, seven = 7, n42 = 42;
    ListClear(&f.controlStack);
    ListAppend("top", &f.controlStack, '%', &zero, nullptr);
    NamedValue* jsb = ListAppend("jsb", &f.controlStack, '*', nullptr, nullptr);
    ListAppend("jsb", &jsb->sub, '$', "L1", nullptr);
    ListAppend("jsb", &jsb->sub, '%', &two, nullptr);
    NamedValue* gsb = ListAppend("gsb", &f.controlStack, '*', nullptr, nullptr);
    ListAppend("gsb", &gsb->sub, '$', "SAVT", nullptr);
    ListAppend("gsb", &gsb->sub, '$', "START", nullptr);
    ListAppend("gsb", &gsb->sub, '%', &one, nullptr);
    ListAppend("gsb", &gsb->sub, '$', "^sw4", nullptr);
    ListAppend("gsb", &gsb->sub, '%', &one, nullptr);  // SAVT's text lines were joined
    ListAppend("wh", &f.controlStack, '%', &five, nullptr);

    ListClear(&f.variables);
    const float half = 1.5f;
    ListAppend("n", &f.variables, '%', &n42, nullptr);
    ListAppend("s", &f.variables, '$', "こんにちは", nullptr);
    ListAppend("f", &f.variables, '!', &half, nullptr);
    NamedValue* q = ListAppend("q", &f.variables, '*', nullptr, nullptr);
    ListAppend("que", &q->sub, '%', &one, nullptr);
    ListAppend("que", &q->sub, '$', "two", nullptr);
    // An empty stack, then a variable named like the next tag.
    ListAppend("e", &f.variables, '*', nullptr, nullptr);
    ListAppend("DEF", &f.variables, '%', &seven, nullptr);
    ListClear(&f.constants);
    ListAppend("ALL", &f.constants, '%', &seven, nullptr);

    ASSERT_EQ(EnsureChoiceRecords(), 1);
    g_nChoiceCount = 2;
    *g_apChoices[0] = ChoiceRecord{10, 20, 300, 24, "行く"};
    *g_apChoices[1] = ChoiceRecord{10, 50, 300, 24, "戻る"};

    ASSERT_EQ(CreateMessageWindows(2), 1);
    MsgWindowRecord* w = MessageWindow(0);
    w->x = 20, w->y = 390, w->width = 760, w->height = 200, w->tintPercent = 30;
    w->tintColor[0] = 1, w->tintColor[1] = 2, w->tintColor[2] = 3;
    w->bgX = 4, w->bgY = 5, w->bgWidth = 700, w->bgHeight = 150;
    w->bgColor[0] = 0x11, w->bgColor[1] = 0x22, w->bgColor[2] = 0x33;
    w->opacity = 50;
    w->originX = 40, w->originY = 72, w->lineGap = 6, w->charGap = 1, w->lines = 4, w->columns = 20;
    ASSERT_EQ(LoadSpriteImage(&w->frame, "wframe", 0, &engine->m_GrpArc, 0, 0), 1);
    w->frame.x = 7, w->frame.y = 8;
    ASSERT_EQ(LoadSpriteImage(&w->pagePrompt, "icon", 0, &engine->m_GrpArc, 0, 0), 1);
    w->pagePrompt.x = 700, w->pagePrompt.y = 160, w->pagePrompt.cells = 3, w->pagePromptAnchor = -1;
    ASSERT_EQ(LoadSpriteImage(&w->linePrompt, "icon", 0, &engine->m_GrpArc, 0, 0), 1);
    w->linePrompt.cells = 3;
    for (int i = 0; i < 2; i++) {
      ButtonRecord* b = AppendWindowButton(w);
      ASSERT_EQ(LoadSpriteImage(&b->image, "wbtn", 0, &engine->m_GrpArc, 0, 0), 1);
      b->image.x = (int16_t)(560 + 80 * i), b->image.y = 12;
      snprintf(b->name, sizeof b->name, "%s", i ? "calllog" : "automode");
      if (i == 1) {
        b->hoverImage = NewSpriteRecord(0, 0);
        ASSERT_EQ(LoadSpriteImage(b->hoverImage, "icon", 0, &engine->m_GrpArc, 0, 0), 1);
        b->hoverImage->x = 600, b->hoverImage->y = 2;
      }
    }
    MsgWindowRecord* w1 = MessageWindow(1);
    g_nCurWindow = 1;
    w1->x = 100, w1->y = 50, w1->width = 600, w1->height = 100, w1->columns = 30, w1->lines = 2;

    SpriteRecord* bg = g_ppSprites[0];
    ASSERT_EQ(LoadSpriteImage(bg, "bg", 0, &engine->m_GrpArc, 1, 1), 1);
    SpriteRecord* girl = g_ppSprites[1];
    ASSERT_EQ(LoadSpriteImage(girl, "girl", 0, &engine->m_GrpArc, 1, 1), 1);
    girl->x = 300, girl->y = 200, girl->spriteClass = 0, girl->blend = 1, girl->anchor = 1;
    g_crBackground = 0x123456;

    ASSERT_EQ(CreateScriptButtons(2), 1);
    ButtonRecord* sb = ScriptButton(0);
    ASSERT_EQ(LoadSpriteImage(&sb->image, "sbtn", 3, &engine->m_GrpArc, 0, 0), 1);
    sb->image.x = 500, sb->image.y = 100, sb->captionX = 10, sb->captionY = 5;
    snprintf(sb->caption, sizeof sb->caption, "%s", "はい");
    // Button 1 was set and then switched off: btnreset keeps its picture.
    ButtonRecord* off = ScriptButton(1);
    ASSERT_EQ(LoadSpriteImage(&off->image, "sbtn", 3, &engine->m_GrpArc, 0, 0), 1);
    off->state = 3;
    engine->m_nRbtnValue = 3;
    engine->m_nRasterMode = 0;

    ASSERT_EQ(CreateGauges(1), 1);
    *Gauge(0) = GaugeRecord{{255, 128, 0, 0}, 50, 60, 200, 10, 0, 1, 0, 100, 40};
  }

  // Everything BuildGame set, put elsewhere.
  void Scramble() {
    ScriptFrame& f = g_ScriptFrame;
    snprintf(f.fileName, sizeof f.fileName, "OTHER");
    snprintf(f.labelName, sizeof f.labelName, "X");
    f.blockTag[0] = 0;
    f.lineNo = 1;
    g_pszPageText[0] = 0;
    snprintf(g_szMemo, sizeof g_szMemo, "old");
    ListClear(&f.controlStack);
    ListClear(&f.variables);
    ListClear(&f.constants);
    g_nChoiceCount = 0;
    g_apChoices[0]->text[0] = 0;
    for (int i = 0; i < 2; i++) {
      MsgWindowRecord* w = MessageWindow(i);
      FreeWindowButtons(w);
      ReleaseImageRecord(&w->frame);
      w->x = w->y = w->width = w->height = 0;
      w->columns = w->lines = 0;
    }
    for (int i = 0; i < 3; i++) g_ppSprites[i]->name[0] = 0, g_ppSprites[i]->x = 0;
    ScriptButton(0)->image.name[0] = 0;
    ScriptButton(0)->caption[0] = 0;
    *Gauge(0) = GaugeRecord{};
    g_szBgmName[0] = g_szEnvName[0] = 0;
    g_nBgmMode = g_nEnvMode = 0;
    g_nWaitState = PND_NONE;
    g_nCurWindow = 0;
    g_nScriptMode = 0;
    engine->m_nRbtnValue = -1;
    g_crBackground = 0;
  }

  std::string dir_;
  char savedBase_[sizeof g_szBaseDir];
  SpriteRecord** savedSprites_ = nullptr;
};

TEST_F(SavedGames, AGameReadBackIsTheGameThatWasSaved) {
  BuildGame();
  ASSERT_EQ(SaveGame(5, nullptr, 0, 0), 1);
  ASSERT_TRUE(fs::exists(SaveFile("file06.dat")));
  EXPECT_TRUE(fs::exists(SaveFile("global.dat")));
  EXPECT_TRUE(fs::exists(SaveFile("readal.dat")));
  Scramble();
  g_nWindowOpacity = 70;

  ASSERT_EQ(LoadGame(5, 0), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});

  const ScriptFrame& f = g_ScriptFrame;
  EXPECT_STREQ(f.fileName, "SAVT");
  EXPECT_STREQ(f.labelName, "L1");
  EXPECT_STREQ(f.blockTag, "^if3");
  EXPECT_EQ(f.lineNo, 5);
  ASSERT_NE(f.curLine, nullptr);
  EXPECT_STREQ(f.curLine->name, "5");
  EXPECT_STREQ(NodeText(f.curLine), "wait(3)");
  EXPECT_STREQ(g_pszPageText, "abc");
  // The saved line's text differs from the page: the page stands for it.
  EXPECT_STREQ(g_pOutputBuffer, "abc");
  EXPECT_EQ(f.outCursor, g_pOutputBuffer + 2);
  EXPECT_STREQ(g_szMemo, "第一章");
  EXPECT_STREQ(g_szSaveComment, "comment");
  EXPECT_EQ(g_nScriptMode, 1);
  EXPECT_EQ(g_nCurWindow, 1);

  // The control stack, bottom first.
  std::vector<std::string> stack;
  for (const NamedValue* n = f.controlStack; n; n = n->next) {
    std::string e = n->name;
    if (n->tag == '*')
      for (const NamedValue* s = n->sub; s; s = s->next)
        e += std::string(" ") + (s->tag == '$' ? NodeText(s) : std::to_string(NodeInt(s)));
    else
      e += " " + std::to_string(NodeInt(n));
    stack.push_back(e);
  }
  EXPECT_EQ(stack, (std::vector<std::string>{"top 0", "jsb L1 2", "gsb SAVT START 1 ^sw4 1", "wh 5"}));

  // Variables in order, the queue with its elements, the empty stack alone.
  std::vector<std::string> vars;
  for (const NamedValue* n = f.variables; n; n = n->next) {
    std::string e = std::string(n->name) + n->tag;
    if (n->tag == '%') e += std::to_string(NodeInt(n));
    if (n->tag == '$') e += NodeText(n);
    if (n->tag == '!') e += std::to_string(NodeFloat(n));
    for (const NamedValue* s = n->tag == '*' ? n->sub : nullptr; s; s = s->next)
      e += std::string(" ") + s->name + s->tag + (s->tag == '$' ? NodeText(s) : std::to_string(NodeInt(s)));
    vars.push_back(e);
  }
  EXPECT_EQ(vars, (std::vector<std::string>{"n%42", "s$こんにちは", "f!1.500000", "q* que%1 que$two", "e*",
                                            "DEF%7"}));
  ASSERT_NE(f.constants, nullptr);
  EXPECT_STREQ(f.constants->name, "ALL");
  EXPECT_EQ(f.constants->next, nullptr);

  EXPECT_EQ(g_nChoiceCount, 2);
  EXPECT_STREQ(g_apChoices[0]->text, "行く");
  EXPECT_EQ(g_apChoices[1]->y, 50);

  // Window 0 with its images and buttons; window 1 behind it.
  const MsgWindowRecord* w = MessageWindow(0);
  EXPECT_EQ(w->x, 20);
  EXPECT_EQ(w->height, 200);
  EXPECT_EQ(w->tintColor[2], 3);
  EXPECT_EQ(w->tintPercent, 30);
  EXPECT_EQ(w->bgWidth, 700);
  EXPECT_EQ(w->bgColor[0], 0x11);
  EXPECT_EQ(w->bgColor[2], 0x33);
  EXPECT_EQ(w->opacity, 70);  // the setting of now
  EXPECT_EQ(w->originY, 72);
  EXPECT_EQ(w->charGap, 1);
  EXPECT_EQ(w->columns, 20);
  EXPECT_STREQ(w->frame.name, "wframe");
  EXPECT_EQ(w->frame.width, 300);
  EXPECT_EQ(w->frame.x, 7);
  EXPECT_EQ(w->pagePrompt.cells, 3);
  EXPECT_EQ(w->pagePromptAnchor, -1);
  EXPECT_STREQ(w->linePrompt.name, "icon");
  ASSERT_NE(w->buttons, nullptr);
  ASSERT_NE(w->buttons->next, nullptr);
  EXPECT_EQ(w->buttons->next->next, nullptr);
  EXPECT_STREQ(w->buttons->name, "automode");
  EXPECT_STREQ(w->buttons->image.name, "wbtn");
  EXPECT_EQ(w->buttons->image.cells, 2);
  EXPECT_EQ(w->buttons->next->image.x, 640);
  ASSERT_NE(w->buttons->next->hoverImage, nullptr);
  EXPECT_STREQ(w->buttons->next->hoverImage->name, "icon");
  EXPECT_EQ(w->buttons->next->hoverImage->x, 600);
  EXPECT_EQ(w->buttons->next->hoverImage->spriteClass, 1);
  const MsgWindowRecord* w1 = MessageWindow(1);
  EXPECT_EQ(w1->x, 100);
  EXPECT_EQ(w1->columns, 30);
  EXPECT_EQ(w1->buttons, nullptr);

  EXPECT_STREQ(g_ppSprites[0]->name, "bg");
  EXPECT_STREQ(g_ppSprites[1]->name, "girl");
  EXPECT_EQ(g_ppSprites[1]->x, 300);
  EXPECT_EQ(g_ppSprites[1]->blend, 1);
  EXPECT_EQ(g_ppSprites[1]->anchor, 1);
  EXPECT_STREQ(g_ppSprites[2]->name, "");
  EXPECT_EQ(g_crBackground, 0x123456u);
  EXPECT_EQ(engine->m_nRbtnValue, 3);

  EXPECT_STREQ(ScriptButton(0)->image.name, "sbtn");
  EXPECT_EQ(ScriptButton(0)->image.x, 500);
  EXPECT_STREQ(ScriptButton(0)->caption, "はい");
  EXPECT_EQ(ScriptButton(0)->captionY, 5);
  EXPECT_EQ(ScriptButton(0)->state, 0);
  // A button switched off comes back off, with its picture for a btnon.
  EXPECT_EQ(ScriptButton(1)->state, 3);
  EXPECT_STREQ(ScriptButton(1)->image.name, "sbtn");

  const GaugeRecord* g = Gauge(0);
  EXPECT_EQ(g->colour[0], 255);
  EXPECT_EQ(g->colour[1], 128);
  EXPECT_EQ(g->width, 200);
  EXPECT_EQ(g->shown, 1);
  EXPECT_EQ(g->value, 40);

  EXPECT_STREQ(g_szBgmName, "bgm01");
  EXPECT_EQ(g_nBgmMode, SPM_LOOP);
  EXPECT_EQ(g_nBgmKeep, 1);
  EXPECT_STREQ(g_szSeName, "se03");
  EXPECT_STREQ(g_szEnvName, "rain");
  EXPECT_EQ(g_nEnvMode, SPM_LOOP);

  // The resume effect holds the saved wait state and new-page flag.
  EXPECT_EQ(g_EffectQueue[0].code, kEffectLoadResume);
  EXPECT_EQ(g_EffectQueue[0].p[4], 500);
  EXPECT_EQ(g_EffectQueue[0].p[6], (int)PND_PPROMPT);
  EXPECT_EQ(g_EffectQueue[0].p[7], 1);
  EXPECT_EQ(g_nWaitState, PND_BUSY);
  EXPECT_EQ(g_pfnFrameProc, AdvFrameCallback);
  // The restored background is on the scene screen.
  EXPECT_TRUE(scene_test::Near(ScenePx(5, 5), 0x2040A0));
}

TEST_F(SavedGames, TheHeaderHoldsItsFieldsAtTheirOffsets) {
  BuildGame();
  ASSERT_EQ(SaveGame(0, nullptr, 0, 0), 1);
  const Bytes b = ReadBytes(SaveFile("file01.dat"));
  ASSERT_GT(b.size(), 300u);
  EXPECT_EQ(b.size() % 4, 0u);
  EXPECT_EQ(WordAt(b, 0), 1);
  for (int i = 1; i < 4; i++) EXPECT_EQ(WordAt(b, i), 0);
  EXPECT_EQ(TextAt(b, 16), "第一章");
  EXPECT_EQ(TextAt(b, 80), "comment");
  EXPECT_EQ(TextAt(b, 112), "");  // an empty backlog
  EXPECT_EQ(TextAt(b, 144), "SAVT");
  EXPECT_EQ(TextAt(b, 160), "L1");
  EXPECT_EQ(TextAt(b, 192), "^if3");
  EXPECT_EQ(WordAt(b, 56), 5);
  EXPECT_EQ(WordAt(b, 57), 2);
  // "abc" takes one word; the typewriter text "def" follows at word 59.
  EXPECT_EQ(TextAt(b, 232), "abc");
  EXPECT_EQ(TextAt(b, 236), "def");
  const size_t B = 60;
  EXPECT_EQ(WordAt(b, B), SPM_LOOP);
  EXPECT_EQ(WordAt(b, B + 1), 1);
  EXPECT_EQ(TextAt(b, (B + 2) * 4), "bgm01");
  EXPECT_EQ(WordAt(b, B + 6), SPM_ONCE);
  EXPECT_EQ(TextAt(b, (B + 7) * 4), "se03");
  EXPECT_EQ(WordAt(b, B + 11), SPM_LOOP);
  EXPECT_EQ(TextAt(b, (B + 12) * 4), "rain");
  EXPECT_EQ(WordAt(b, B + 16), 0);
  EXPECT_EQ(WordAt(b, B + 17), 1);
  EXPECT_EQ(WordAt(b, B + 18), 1);
  EXPECT_EQ(WordAt(b, B + 19), (int)PND_PPROMPT);
  EXPECT_EQ(WordAt(b, B + 20), 1);
  EXPECT_EQ(WordAt(b, B + 21), 1);
  EXPECT_EQ((uint32_t)WordAt(b, B + 22), SavedTag("STK"));
  // The gauge closes the file: ANM, GG, then its ten words.
  const size_t words = b.size() / 4;
  EXPECT_EQ((uint32_t)WordAt(b, words - 12), SavedTag("ANM"));
  EXPECT_EQ((uint32_t)WordAt(b, words - 11), SavedTag("GG"));
  EXPECT_EQ((uint32_t)WordAt(b, words - 10), 0xFF800000u);
  EXPECT_EQ(WordAt(b, words - 1), 40);
  // The queue: its name, type 42 and two records named "que".
  const std::string image(b.begin(), b.end());
  const std::string queue = std::string("q\0\0\0*\0\0\0que\0%\0\0\0\1\0\0\0que\0$\0\0\0two\0", 32);
  EXPECT_NE(image.find(queue), std::string::npos);
}

// A "gsb" entry says how the caller's file was read, joined or not; the
// file keeps its layout: the return line number carries a mark where that
// is the other way than the saved script mode joins, and the load gives
// the entry back as it was. An entry without the word (a file written
// before there was one) is read as the saved mode joins.
TEST_F(SavedGames, AReturnKeepsHowTheCallersFileWasRead) {
  const struct Case {
    int mode;
    int joined;  // -1: the entry has no such word
    bool marked;
    int loaded;
  } cases[] = {{1, 1, false, 1}, {2, 0, false, 0}, {2, 1, true, 1}, {0, 0, true, 0}, {2, -1, false, 0}, {3, -1, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", joined " + std::to_string(c.joined));
    BuildGame();
    g_nScriptMode = c.mode;
    NamedValue* gsb = g_ScriptFrame.controlStack->next->next;
    ASSERT_STREQ(gsb->name, "gsb");
    NamedValue* joined = ListLast(gsb->sub);
    if (c.joined < 0)
      ListUnlink(&joined->prev->next);
    else
      *static_cast<int32_t*>(joined->value) = c.joined;
    ASSERT_EQ(SaveGame(0, nullptr, 0, 0), 1);
    // STK after the header's 23 words: top; jsb, L1, 2; gsb, SAVT (two
    // words), START (two), then the line.
    const Bytes b = ReadBytes(SaveFile("file01.dat"));
    const size_t line = 60 + 23 + 9;
    ASSERT_EQ(TextAt(b, (line - 4) * 4), "SAVT");
    EXPECT_EQ(WordAt(b, line), c.marked ? (1 | kReturnReadTheOtherWayMark) : 1);
    Scramble();
    ASSERT_EQ(LoadGame(0, 0), 1);
    std::vector<int32_t> numbers;
    for (const NamedValue* n = g_ScriptFrame.controlStack->next->next->sub; n; n = n->next)
      if (n->tag == '%') numbers.push_back(NodeInt(n));
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, c.loaded}));
  }
}

TEST_F(SavedGames, SlotsNameTheirFiles) {
  struct Case {
    int slot;
    const char* file;
    const char* thumb;
  };
  const Case cases[] = {{0, "file01.dat", "file01c.dat"},
                        {98, "file99.dat", "file99c.dat"},
                        {99, "file00.dat", "file00c.dat"},
                        {100, "file101.dat", "file101c.dat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    std::string file, thumb;
    ASSERT_TRUE(SavedGamePaths(c.slot, &file, &thumb));
    EXPECT_EQ(file, std::string(g_szBaseDir) + "\\save\\" + c.file);
    EXPECT_EQ(thumb, std::string(g_szBaseDir) + "\\save\\" + c.thumb);
    // Into a buffer: the same, or its start when the buffer is short.
    char path[1100], cut[8];
    ASSERT_TRUE(SavedGamePath(c.slot, 1, path, sizeof path));
    EXPECT_EQ(path, thumb);
    ASSERT_TRUE(SavedGamePath(c.slot, 0, cut, sizeof cut));
    EXPECT_EQ(cut, file.substr(0, sizeof cut - 1));
  }
  std::string file, thumb;
  EXPECT_FALSE(SavedGamePaths(-1, &file, &thumb));
  EXPECT_FALSE(SavedGamePaths(101, &file, &thumb));
  char untouched[4] = "abc";
  EXPECT_FALSE(SavedGamePath(101, 0, untouched, sizeof untouched));
  EXPECT_STREQ(untouched, "abc");
  EXPECT_EQ(SaveGame(101, nullptr, 0, 0), 0);
  EXPECT_EQ(LoadGame(-1, 0), 0);

  // The quick-save slot with its thumbnail: raw pixels, nothing else.
  std::vector<uint32_t> pixels(400 * 300, 0x00112233);
  ASSERT_EQ(SaveGame(100, pixels.data(), 400, 300), 1);
  EXPECT_TRUE(fs::exists(SaveFile("file101.dat")));
  const Bytes thumbnail = ReadBytes(SaveFile("file101c.dat"));
  ASSERT_EQ(thumbnail.size(), 480000u);
  EXPECT_EQ(WordAt(thumbnail, 1234), 0x00112233);
  ASSERT_EQ(SaveGame(99, nullptr, 0, 0), 1);
  EXPECT_TRUE(fs::exists(SaveFile("file00.dat")));
  EXPECT_FALSE(fs::exists(SaveFile("file00c.dat")));
}

TEST_F(SavedGames, AFileThatCannotBeWrittenOrReadChangesNothing) {
  BuildGame();
  WriteBytes(SaveFile("file03.dat"), {'o', 'l', 'd', '!'});
  HANDLE held = CreateFileA(SaveFile("file03.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SaveGame(2, nullptr, 0, 0), 0);
  EXPECT_EQ(LoadGame(2, 0), 0);
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(SaveFile("file03.dat")), (Bytes{'o', 'l', 'd', '!'}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{U8(u8"box 確認 | セーブに失敗しました。 -> IDOK"),
                                               U8(u8"box エラー | ロードに失敗しました。 -> IDOK")}));
  EXPECT_STREQ(g_ScriptFrame.fileName, "SAVT");
  // A held thumbnail: neither file is written, nor are the globals.
  held = CreateFileA(SaveFile("file04c.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::vector<uint32_t> pixels(4, 0);
  EXPECT_EQ(SaveGame(3, pixels.data(), 2, 2), 0);
  CloseHandle(held);
  EXPECT_FALSE(fs::exists(SaveFile("file04.dat")));
  EXPECT_FALSE(fs::exists(SaveFile("global.dat")));
  // A missing slot says nothing.
  EXPECT_EQ(LoadGame(50, 0), 0);
  EXPECT_EQ(Boxes().size(), 3u);
}

// Every file of the folder "save" by name (a folder as "<folder>"), but the
// lock file that every writer makes and leaves.
std::map<std::string, Bytes> FolderContents(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "save.lock") continue;
    files[name] = e.is_directory() ? Bytes{'<', 'f', '>'} : ReadBytes(e.path().string());
  }
  return files;
}

// Writes fail beyond `bytes` of any file while it lives, as on a full disk:
// the write stops part way (the signal the limit raises is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldSignal_);
  }

 private:
  rlimit old_{};
  sighandler_t oldSignal_ = SIG_DFL;
};

// A save fails at each of its steps, into a used slot and into an empty
// one: the box says so, and the folder is as it was: the old game and its
// thumbnail (or no files), no new file, no globals, no read marks.
TEST_F(SavedGames, ASaveThatFailsAtAnyStepLeavesTheSlotAsItWas) {
  BuildGame();
  const size_t gameSize = BuildSavedGameImage().size();
  ASSERT_GT(gameSize, 400u);
  const std::vector<uint32_t> pixels(400 * 300, 0x00ABCDEF);
  const struct {
    const char* step;
    bool usedSlot;
    const char* folderAt;  // a folder in the way of this name (for "NAME.new", of the writer's new file)
    size_t sizeLimit;      // writes fail beyond this many bytes of a file
    const char* held;      // held open without sharing
  } cases[] = {
      {"the game's new file cannot be made", true, "file01.dat.new", 0, nullptr},
      {"the game's new file cannot be made", false, "file01.dat.new", 0, nullptr},
      {"the game's write stops part way", true, nullptr, gameSize / 2, nullptr},
      {"the game's write stops part way", false, nullptr, gameSize / 2, nullptr},
      {"the thumbnail's new file cannot be made", true, "file01c.dat.new", 0, nullptr},
      {"the thumbnail's new file cannot be made", false, "file01c.dat.new", 0, nullptr},
      {"the thumbnail's write stops part way", true, nullptr, 100000, nullptr},
      {"the thumbnail's write stops part way", false, nullptr, 100000, nullptr},
      {"the old thumbnail cannot be put aside", true, nullptr, 0, "file01c.dat"},
      {"the game cannot take its name", true, nullptr, 0, "file01.dat"},
      {"the game cannot take its name", false, "file01.dat", 0, nullptr},
  };
  const std::string failed = U8(u8"box 確認 | セーブに失敗しました。 -> IDOK");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.usedSlot ? ", used slot" : ", empty slot"));
    fs::remove_all(dir_ + "/save");
    fs::create_directories(dir_ + "/save");
    if (c.usedSlot) {
      WriteBytes(SaveFile("file01.dat"), {'o', 'l', 'd', ' ', 'g', 'a', 'm', 'e'});
      WriteBytes(SaveFile("file01c.dat"), Bytes(480000, 0x5A));
    }
    if (c.folderAt) {
      std::string at = SaveFile(c.folderAt);
      if (at.size() > 4 && at.compare(at.size() - 4, 4, ".new") == 0) at = NewSavedFileName(at.substr(0, at.size() - 4));
      fs::create_directories(at + "/inside");
    }
    HANDLE held = c.held ? CreateFileA(SaveFile(c.held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                         : INVALID_HANDLE_VALUE;
    ASSERT_EQ(held != INVALID_HANDLE_VALUE, c.held != nullptr);
    const auto before = FolderContents(dir_ + "/save");
    plat::OpenLog(logPath);
    int result;
    {
      std::optional<FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      result = SaveGame(0, pixels.data(), 400, 300);
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{failed});
    const auto after = FolderContents(dir_ + "/save");
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : after) {
      EXPECT_TRUE(before.count(name)) << name << " was made";
      if (before.count(name)) {
        EXPECT_TRUE(before.at(name) == bytes) << name << " was changed";
      }
    }
  }
  // With nothing in the way the slot takes both files, and nothing is left
  // beside them.
  fs::remove_all(dir_ + "/save");
  fs::create_directories(dir_ + "/save");
  WriteBytes(SaveFile("file01.dat"), {'o', 'l', 'd'});
  WriteBytes(SaveFile("file01c.dat"), {'o', 'l', 'd'});
  ASSERT_EQ(SaveGame(0, pixels.data(), 400, 300), 1);
  EXPECT_EQ(ReadBytes(SaveFile("file01.dat")), BuildSavedGameImage());
  EXPECT_EQ(ReadBytes(SaveFile("file01c.dat")).size(), 480000u);
  std::set<std::string> names;
  for (const auto& [name, bytes] : FolderContents(dir_ + "/save")) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"file01.dat", "file01c.dat", "global.dat", "readal.dat"}));
}

TEST_F(SavedGames, DamagedFilesAreRefusedAndChangeNothing) {
  BuildGame();
  ASSERT_EQ(SaveGame(7, nullptr, 0, 0), 1);
  const Bytes good = ReadBytes(SaveFile("file08.dat"));
  const std::string path = SaveFile("file08.dat");
  snprintf(g_szMemo, sizeof g_szMemo, "kept");
  const std::string kept = U8(u8"box エラー | ロードに失敗しました。 -> IDOK");
  const std::string empty = U8(u8"box 警告 | データがセーブされていません。 -> IDOK");

  // Cuts short of the gauges' records, every fifth length (so every offset
  // within a word is met).
  const size_t gauges = good.size() - 40;
  for (size_t n = 0; n < gauges; n += 5) {
    SCOPED_TRACE(n);
    plat::OpenLog(logPath);
    WriteBytes(path, Bytes(good.begin(), good.begin() + (long)n));
    ASSERT_EQ(LoadGame(7, 0), 0);
    ASSERT_EQ(Boxes(), std::vector<std::string>{n < 4 ? empty : kept});
  }
  // A first word other than 1, and a choice count no list can have.
  Bytes zero = good;
  zero[0] = 0;
  Bytes count = good;
  const std::string image(good.begin(), good.end());
  const size_t sel = image.find(std::string("SEL\0", 4));
  ASSERT_NE(sel, std::string::npos);
  count[sel + 4] = 99;
  for (const auto& [bytes, box] : {std::pair<Bytes, std::string>{zero, empty}, {count, kept}}) {
    plat::OpenLog(logPath);
    WriteBytes(path, bytes);
    EXPECT_EQ(LoadGame(7, 0), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{box});
  }
  EXPECT_STREQ(g_szMemo, "kept");
  EXPECT_EQ(g_EffectQueue[0].code, 0);

  // The script of the save is gone: refused before anything changes.
  fs::remove(dir_ + "/txt/SAVT.TXT");
  plat::OpenLog(logPath);
  WriteBytes(path, good);
  EXPECT_EQ(LoadGame(7, 0), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{U8(u8"box ロード | ロードできませんでした。 -> IDOK")});
  EXPECT_STREQ(g_szMemo, "kept");
}

TEST_F(SavedGames, AQuickLoadAsksFirstAndAnOpenQuestionDeclines) {
  BuildGame();
  ASSERT_EQ(SaveGame(100, nullptr, 0, 0), 1);
  snprintf(g_szMemo, sizeof g_szMemo, "kept");
  engine->m_bConfirmOpen = 1;
  engine->m_bLoadAllowed = 1;
  EXPECT_EQ(engine->LoadQuickSlot(), 0);
  engine->m_bConfirmOpen = 0;
  EXPECT_STREQ(g_szMemo, "kept");
  engine->m_bLoadAllowed = 0;
  EXPECT_EQ(engine->LoadQuickSlot(), 0);
  EXPECT_STREQ(g_szMemo, "kept");
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(SavedGames, TheSlotScanReadsTheGlobalsAgain) {
  WriteBytes(SaveFile("file01.dat"), {1, 0, 0, 0});
  const int32_t one = 1;
  ListAppend("stale", &g_pGlobalVarList, '%', &one, nullptr);
  WriteBytes(SaveFile("global.dat"), {'R', 'F', 0, 0});
  ScanSaveSlots();
  EXPECT_EQ(g_pGlobalVarList, nullptr);
  EXPECT_EQ(ReadBytes(SaveFile("file01.dat")), (Bytes{1, 0, 0, 0}));
}

}  // namespace

namespace {

TEST_F(SavedGames, OnlyAMessageSavedMidWayTypesOnAfterTheLoad) {
  struct Case {
    const char* name;
    uint32_t state;
    const char *page, *buffer;
    int typeCursor, outCursor;
    // After the load: the whole message at a prompt inside it, typing on
    // from there; else the message has ended.
    const char* restored;
    bool typing;
  } const cases[] = {
      {"prompt inside", PND_PPROMPT, "前の文\\nあいう\\p", "あいう\\pえお", 8, 8, "あいう\\pえお", true},
      {"at-sign prompt", PND_PPROMPT, "あいう@P", "あいう@Pえお", 8, 8, "あいう@Pえお", true},
      {"prompt right before the end", PND_PPROMPT, "あいう\\p", "あいう\\p", 8, 8, "あいう\\p", true},
      {"end of the message", PND_PPROMPT, "あいう\\pえお\\n", "あいう\\pえお", 0, 12, nullptr, false},
      {"page end", PND_FPROMPT, "あいう\\f", "あいう\\f", 0, 8, nullptr, false},
      {"timed wait after it", PND_TIMER, "あいう\\n", "3)", 0, 0, nullptr, false},
      {"typing", PND_TEXT, "", "あいうえお", 0, 4, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildGame();
    g_nCurWindow = 0;
    ScriptFrame& f = g_ScriptFrame;
    snprintf(g_pszPageText, kPageTextSize, "%s", c.page);
    snprintf(g_pOutputBuffer, kOutputBufferSize, "%s", c.buffer);
    f.typeCursor = g_pOutputBuffer + c.typeCursor;
    f.outCursor = g_pOutputBuffer + c.outCursor;
    g_nWaitState = c.state;
    ASSERT_EQ(SaveGame(11, nullptr, 0, 0), 1);
    Scramble();
    snprintf(g_pOutputBuffer, kOutputBufferSize, "old");
    ASSERT_EQ(LoadGame(11, 0), 1);
    EXPECT_STREQ(g_pszPageText, c.page);
    if (c.restored) {
      EXPECT_STREQ(g_pOutputBuffer, c.restored);
      EXPECT_EQ(f.outCursor, g_pOutputBuffer + c.outCursor);
      EXPECT_EQ(f.typeCursor, f.outCursor);
    }
    EXPECT_EQ(g_EffectQueue[0].p[kResumeTypingParam], c.typing ? 1 : 0);
    if (c.state != PND_PPROMPT && c.state != PND_FPROMPT) continue;
    // At the prompt after the cross-fade, the message output in slot 0.
    Passes(30, 33);
    EXPECT_EQ(g_nWaitState, c.state);
    ASSERT_EQ(g_EffectQueue[0].code, kEffectMessageOutput);
    EXPECT_EQ(TypewriterMidMessage(), c.typing ? 1 : 0);
  }
}

TEST_F(SavedGames, TheBacklogOfALoadedPageBeginsWithItsText) {
  // The window was cleared for an effect with the cursor on its third line:
  // the page keeps two line breaks before the text, its entry does not.
  BuildGame();
  g_nCurWindow = 0;
  snprintf(g_pszPageText, kPageTextSize, "\\n\\nあいう\\n");
  snprintf(g_pOutputBuffer, kOutputBufferSize, "あいう");
  g_ScriptFrame.typeCursor = g_ScriptFrame.outCursor = g_pOutputBuffer;
  g_nWaitState = PND_PPROMPT;
  ASSERT_EQ(SaveGame(12, nullptr, 0, 0), 1);
  Scramble();
  ASSERT_EQ(LoadGame(12, 0), 1);
  EXPECT_STREQ(g_pszPageText, "\\n\\nあいう\\n");
  ASSERT_TRUE(g_pLogList && !g_pLogList->next);
  EXPECT_STREQ(LogEntryText(g_pLogList), "あいう\\n");
}

TEST_F(SavedGames, TheWindowComesBackWithALoadedPageThatHoldsText) {
  // Saved in a timed wait: a page with text shows the window after the
  // cross-fade; one of nothing but line breaks (the window was cleared for
  // an effect) or none leaves it hidden for the next message.
  const struct {
    const char* page;
    uint8_t shown;
  } cases[] = {
      {"あいう\\n", kWindowShown},
      {"\\n\\n", kWindowHiddenForEffect},
      {"", kWindowHiddenForEffect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    BuildGame();
    g_nCurWindow = 0;
    snprintf(g_pszPageText, kPageTextSize, "%s", c.page);
    g_nWaitState = PND_TIMER;
    ASSERT_EQ(SaveGame(13, nullptr, 0, 0), 1);
    Scramble();
    ASSERT_EQ(LoadGame(13, 0), 1);
    Passes(30, 33);
    ASSERT_EQ(g_EffectQueue[0].code, kEffectMessageOutput);
    EXPECT_EQ(window()->shown, c.shown);
  }
}

TEST_F(SavedGames, AGameSavedAtAChoiceResumesAtTheChoiceAfterTheCrossFade) {
  BuildGame();
  g_nWaitState = PND_SLCT;
  ASSERT_EQ(SaveGame(10, nullptr, 0, 0), 1);
  Scramble();
  ASSERT_EQ(LoadGame(10, 0), 1);
  EXPECT_EQ(g_nWaitState, PND_BUSY);
  Passes(30, 33);
  EXPECT_EQ(g_nWaitState, PND_SLCT);
  EXPECT_NE(g_EffectQueue[0].code, kEffectLoadResume);
  EXPECT_NE(g_EffectQueue[0].code, kEffectMessageOutput);
  EXPECT_EQ(g_nChoiceCount, 2);
  EXPECT_STREQ(g_apChoices[1]->text, "戻る");
  // The restored scene is on the screen.
  EXPECT_TRUE(scene_test::Near(ScreenPx(5, 5), 0x2040A0));
}

}  // namespace

namespace {

// A variable's name, tag and value, a list's with its elements.
std::string Shown(const NamedValue* n) {
  std::string e = std::string(n->name) + n->tag;
  if (n->tag == '%') e += std::to_string(NodeInt(n));
  if (n->tag == '$') e += NodeText(n);
  for (const NamedValue* s = n->tag == '*' ? n->sub : nullptr; s; s = s->next)
    e += std::string(" ") + s->name + s->tag + (s->tag == '$' ? NodeText(s) : std::to_string(NodeInt(s)));
  return e;
}

std::set<std::string> ShownVariables() {
  std::set<std::string> out;
  for (const NamedValue* n = g_ScriptFrame.variables; n; n = n->next) out.insert(Shown(n));
  return out;
}

// The elements of a queue, stack or pool carry the name of the command that
// made it, with no count: a variable of that name declared after a list (or
// after an empty one) is still a variable of its own after a load, and the
// list keeps just its elements.
TEST_F(SavedGames, VariablesNamedLikeListElementsStayVariables) {
  const int32_t three = 3;
  const struct Case {
    const char* name;
    std::vector<std::string> order;  // the declarations, by name
  } cases[] = {
      {"text after a stack", {"reg", "s1", "stack"}},
      {"number after an empty queue", {"reg", "e", "que"}},
      {"all three after two lists", {"s1", "pool", "e", "stack", "que"}},
      {"a list of the elements' name after a list", {"s1", "quelist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildGame();
    ListClear(&g_ScriptFrame.variables);
    for (const std::string& v : c.order) {
      NamedValueList* vars = &g_ScriptFrame.variables;
      if (v == "s1") {
        NamedValue* s1 = ListAppend("s1", vars, '*', nullptr, nullptr);
        ListAppend("stack", &s1->sub, '$', "a", nullptr);
      } else if (v == "e") {
        ListAppend("e", vars, '*', nullptr, nullptr);
      } else if (v == "quelist") {
        NamedValue* q = ListAppend("que", vars, '*', nullptr, nullptr);
        ListAppend("que", &q->sub, '%', &three, nullptr);
      } else if (v == "que" || v == "reg") {
        ListAppend(v.c_str(), vars, '%', &three, nullptr);
      } else {
        ListAppend(v.c_str(), vars, '$', "ぬの", nullptr);
      }
    }
    const std::set<std::string> saved = ShownVariables();
    ASSERT_EQ(SaveGame(12, nullptr, 0, 0), 1);
    Scramble();
    ASSERT_EQ(LoadGame(12, 0), 1);
    EXPECT_EQ(ShownVariables(), saved);
    // The result variable is where the interpreter looks for it.
    if (c.order.front() == "reg") {
      ASSERT_NE(g_ScriptFrame.variables, nullptr);
      EXPECT_STREQ(g_ScriptFrame.variables->name, "reg");
    }
  }
}

}  // namespace

namespace {

// Layers, script buttons and gauges the saved game had come back though the
// tables of the moment of loading are shorter or not made yet: the tables
// grow to the saved ones and keep the records they had.
TEST_F(SavedGames, TheLoadBringsBackEveryLayerButtonAndGauge) {
  for (const bool none : {false, true}) {
    SCOPED_TRACE(none ? "no tables" : "shorter tables");
    BuildGame();
    ASSERT_EQ(SaveGame(13, nullptr, 0, 0), 1);
    Scramble();
    FreeSpriteList(g_ppSprites);
    FreeScriptButtons();
    FreeGauges();
    if (!none) {
      g_ppSprites = static_cast<SpriteRecord**>(EngineAlloc(2 * sizeof(SpriteRecord*)));
      g_ppSprites[0] = NewSpriteRecord(1, 1);
      g_ppSprites[1] = ListEnd<SpriteRecord>();
      ASSERT_EQ(CreateScriptButtons(1), 1);
    }
    const SpriteRecord* kept = none ? nullptr : g_ppSprites[0];
    ASSERT_EQ(LoadGame(13, 0), 1);
    ASSERT_NE(g_ppSprites, nullptr);
    int layers = 0;
    while (!IsListEnd(g_ppSprites[layers])) layers++;
    EXPECT_EQ(layers, 3);
    if (kept) {
      EXPECT_EQ(g_ppSprites[0], kept);
    }
    EXPECT_STREQ(g_ppSprites[0]->name, "bg");
    EXPECT_STREQ(g_ppSprites[1]->name, "girl");
    EXPECT_EQ(g_ppSprites[1]->x, 300);
    ASSERT_NE(ScriptButton(1), nullptr);
    EXPECT_EQ(ScriptButton(2), nullptr);
    EXPECT_STREQ(ScriptButton(0)->caption, "はい");
    EXPECT_EQ(ScriptButton(0)->image.x, 500);
    EXPECT_EQ(GaugeCount(), 1);
    EXPECT_EQ(Gauge(0)->width, 200);
    EXPECT_EQ(Gauge(0)->value, 40);
    // The restored girl is on the scene screen, added to the background.
    EXPECT_TRUE(scene_test::Near(ScenePx(300, 230), 0xFF40A0));
  }
}

}  // namespace
