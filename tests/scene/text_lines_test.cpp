// Text lines through the line step: the expansion into the output buffer,
// the count for auto mode, the speaker name (and one from a variable drawn
// again with its page), the page mark before an empty line, the hand-over to
// the typewriter, the page start after a message that
// ended without a prompt and the one a pick leaves, the empty line of script mode 2, the missing
// window, and the restore of a message for a loaded game.
#include <cstring>
#include <string>

#include "base/base.h"
#include "base/globals.h"
#include "gfx/virtual_screen.h"
#include "scene/choices.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_records.h"
#include "scene_fixture.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/lists.h"
#include "script/text_lines.h"

namespace scene_test {
namespace {

class TextLines : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ListAppend("reg", &g_ScriptFrame.variables, '$', "", nullptr);
    ListAppend("name", &g_ScriptFrame.variables, '$', "灯", nullptr);
    g_nAutoCharMs = 50;
    g_nAutoBaseSec = 1;
    g_nAutoMinSec = 0;
  }
  void TearDown() override {
    ListClear(&g_pLineList);
    g_ScriptFrame.curLine = nullptr;
    FreeWindowRecords();
    g_nCurWindow = -1;
    SceneTest::TearDown();
  }
  // Stores the line (in its stored form) and the one after it as the
  // script, and runs the line through the line step.
  void RunLine(const std::string& line, const std::string& next = "nop") {
    StoreLines(line, next);
    g_bRunFrameProc = 1;
    ExecScriptLine(&g_ScriptFrame);
  }
  // Stores the line and the one after it as the script; the line step runs the line next.
  static void StoreLines(const std::string& line, const std::string& next) {
    ListClear(&g_pLineList);
    NamedValue* start = ListAppend("1", &g_pLineList, '$', "::START", nullptr);
    ListAppend("2", &g_pLineList, '$', line.c_str(), nullptr);
    ListAppend("3", &g_pLineList, '$', next.c_str(), nullptr);
    g_ScriptFrame.curLine = start;
    g_ScriptFrame.lineNo = 1;
  }
  static std::string Output() { return g_pOutputBuffer; }
  // Pixels of the text colour (or another) in one text line of the window.
  static int TextPixels(int line, uint32_t colour = 0xFFFFFF) {
    int n = 0;
    const int top = kWinY + kOriginY + line * (g_nFontSize + kLineGap);
    for (int y = top; y < top + g_nFontSize; y++)
      for (int x = kWinX + kOriginX; x < kWinX + kOriginX + 10 * g_nGlyphWidth; x++) n += Near(ScreenPx(x, y), colour);
    return n;
  }
};

TEST_F(TextLines, ExpansionCountAndSpeakerName) {
  ListAppend("who", &g_ScriptFrame.variables, '$', "灯", nullptr);
  ListAppend("灯の名", &g_ScriptFrame.variables, '$', "灯", nullptr);
  const struct {
    const char* line;
    const char* next;
    const char* output;
    int count;
    const char* speaker;
  } cases[] = {
      {"あい\\1う", "nop", "あい\\1う", 4, ""},
      {"あ\\nい\\pう", "nop", "あ\\nい\\pう", 3, ""},
      {"あ\\hい", "nop", "あ", 1, ""},                 // another escape ends the text
      {"あ\\fい", "nop", "あ\\f", 1, ""},              // so do the page end
      {"あ\\Iい", "nop", "あ\\I", 1, ""},              // and the end without prompt
      {"\\c01あ", "nop", "\\c01あ", 1, ""},            // the voice name stays with its escape
      {"あ\\sname\\1", "nop", "あ灯\\1", 2, ""},     // a string variable's text
      {"あ\\snone\\1", "nop", "あ\\1", 2, ""},       // none: nothing
      // A name of single bytes ends at the next two-byte character, as the
      // loader ended its escape; the text after it is shown.
      {"は、\\sname個になった。", "nop", "は、灯個になった。", 8, ""},
      {"\\Sname。", "nop", "灯。", 1, ""},
      {"あ\\sname.x\\1", "nop", "あ灯.x\\1", 2, ""},  // a byte of no name is text
      // A name that begins with a two-byte character takes two-byte
      // characters, letters and figures.
      {"あ\\s灯の名\\1", "nop", "あ灯\\1", 2, ""},
      {"あ\\s灯の名です", "nop", "あ", 1, ""},
      {"[灯]「やあ」", "nop", "[灯]「やあ」", 4, "灯"},  // the brackets stay for the typewriter
      // A variable's text in the name, in the output too for the backlog and
      // the redrawn page; named right after the backslash or by an "s" escape.
      {"[\\who]「や」", "nop", "[灯]「や」", 3, "灯"},
      {"[\\swho]「や」", "nop", "[灯]「や」", 3, "灯"},
      {"[\\Swho]「や」", "nop", "[灯]「や」", 3, "灯"},
      {"[\\s灯の名]「や」", "nop", "[灯]「や」", 3, "灯"},
      {"[\\swhoさん]「や」", "nop", "[灯さん]「や」", 3, "灯さん"},
      {"あ", "", "あ\\f", 1, ""},                      // an empty line next: the page ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    g_szSpeakerName[0] = 0;
    RunLine(c.line, c.next);
    EXPECT_EQ(Output(), c.output);
    EXPECT_EQ(g_nPageChars, c.count);
    EXPECT_STREQ(g_szSpeakerName, c.speaker);
    EXPECT_EQ(g_nWaitState, PND_TEXT);
  }
  // In script mode 2 an empty line is a line break, not a page end.
  g_nScriptMode = 2;
  RunLine("あ", "");
  EXPECT_EQ(Output(), "あ");
}

TEST_F(TextLines, HandOverToTheTypewriter) {
  g_nScriptMode = 0;
  engine->m_bSaveAllowed = engine->m_bLoadAllowed = 1;
  window()->shown = kWindowHiddenForEffect;
  g_EffectQueue[3].code = kFirstQueuedEffect;
  const DWORD before = GetProgramTime();
  // Twelve characters and two picture glyphs: 14 x 50 ms + 1 s.
  RunLine("あいうえおかきくけこさし\\1\\2");
  EXPECT_EQ(g_nWaitState, PND_TEXT);
  EXPECT_EQ(g_EffectQueue[0].code, kEffectMessageOutput);
  EXPECT_EQ(g_EffectQueue[0].p[0], 0);
  EXPECT_EQ(g_EffectQueue[3].code, 0);
  EXPECT_EQ(g_nPageChars, 14);
  EXPECT_EQ(g_dwAutoDeadline - before, 1700u);
  EXPECT_EQ(g_ScriptFrame.outCursor, g_pOutputBuffer);
  EXPECT_EQ(window()->shown, kWindowHiddenByPlayer);  // the typewriter opens it
  EXPECT_EQ(std::vector<int>({engine->m_bSaveAllowed, engine->m_bLoadAllowed}), std::vector<int>({0, 0}));
  EXPECT_EQ(engine->m_bRepeatFrameProc, 0);

  // The typewriter prints it and waits at the line prompt.
  g_nTextSpeed = 3;
  Pass();
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_GT(TextPixels(0), 100);
}

TEST_F(TextLines, ASpeakerNameMovesTheTextToTheSecondLine) {
  // Without a frame image the name stands in brackets on the first line.
  ReleaseImageRecord(&window()->frame);
  g_nTextSpeed = 3;
  RunLine("「やあ」");
  Pass();
  EXPECT_GT(TextPixels(0), 50);
  EXPECT_EQ(TextPixels(1), 0);
  // Afresh, with a name.
  memcpy(g_pPixScreen, g_pPixScene, 800 * 600 * 4);
  ResetCurrentWindowCursor();
  g_nWaitState = PND_NONE;
  RunLine("[灯]「やあ」");
  Pass();
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_GT(TextPixels(1), 50);
}

TEST_F(TextLines, ANameFromAVariableIsDrawnAgainWithThePage) {
  // The page drawn again (as under weather, or after the backlog) shows the
  // name from a variable as it shows a name written out: here in brackets
  // on the first line, without a frame image.
  ListAppend("who", &g_ScriptFrame.variables, '$', "灯", nullptr);
  ReleaseImageRecord(&window()->frame);
  g_nTextSpeed = 3;
  std::vector<int> typed, redrawn;
  for (const char* line : {"[灯]「やあ」", "[\\who]「やあ」"}) {
    SCOPED_TRACE(line);
    memcpy(g_pPixScreen, g_pPixScene, 800 * 600 * 4);
    ResetCurrentWindowCursor();
    g_pszPageText[0] = 0;
    g_nWaitState = PND_NONE;
    RunLine(line);
    Pass();
    ASSERT_EQ(g_nWaitState, PND_PPROMPT);
    typed.push_back(TextPixels(0));
    memcpy(g_pPixScreen, g_pPixScene, 800 * 600 * 4);
    PrintMessageText(nullptr, 0);
    redrawn.push_back(TextPixels(0));
    EXPECT_GT(TextPixels(1), 50);
  }
  EXPECT_GT(typed[0], 50);
  EXPECT_EQ(typed, std::vector<int>({typed[0], typed[0]}));
  EXPECT_EQ(redrawn, typed);
}

TEST_F(TextLines, AfterAnEndWithoutPromptTheNextMessageStartsOnAClearedWindow) {
  g_nTextSpeed = 3;
  RunLine("あいう\\i");
  Pass();
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(g_bNewPage, 1);
  ASSERT_GT(TextPixels(0), 50);
  RunLine("か");
  EXPECT_EQ(TextPixels(0), 0);
  EXPECT_EQ(g_bNewPage, 0);
  EXPECT_STREQ(g_pszPageText, "");
  EXPECT_EQ(window()->shown, kWindowShown);
  Pass();
  EXPECT_GT(TextPixels(0), 10);
  EXPECT_STREQ(g_pszPageText, "か\\n");
}

// The page start a pick leaves is made before the next line acts: the wait
// that line begins lasts, and what it shows stays on the cleared page.
TEST_F(TextLines, APageStartLeftByAPickIsMadeBeforeTheNextLineActs) {
  const struct {
    const char* line;
    uint32_t state;
  } cases[] = {
      {"wait(5000)", PND_TIMER},
      {"pause", PND_PAUSE},
      {"/はい/いいえ//", PND_SLCT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    g_nTextSpeed = 3;
    RunLine("あいう");
    Passes(3);
    ASSERT_GT(TextPixels(0), 50);
    StoreLines(c.line, "nop");
    g_nWaitState = PND_NONE;
    SetEffect(kEffectPageStart);
    Passes(6, 40);
    EXPECT_EQ(g_nWaitState, c.state);
    EXPECT_EQ(g_EffectQueue[0].code, 0);
    EXPECT_STREQ(g_pszPageText, "");
    // The page is empty but for the choice's items.
    EXPECT_EQ(TextPixels(0), 0);
    const int items = TextPixels(0, kChoiceGrey) + TextPixels(1, kChoiceGrey);
    if (c.state == PND_SLCT) {
      EXPECT_GT(items, 50);
    } else {
      EXPECT_EQ(items, 0);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TextLines, EmptyLineOfScriptModeTwoBreaksTheLine) {
  g_nScriptMode = 2;
  MsgWindowRecord* w = window();
  snprintf(g_pszPageText, kPageTextSize, "あ\\n");
  w->line = 1;
  w->cursorY = (int16_t)(kOriginY + 26);
  RunLine("");
  EXPECT_STREQ(g_pszPageText, "あ\\n\\n");
  EXPECT_EQ(std::vector<int>({w->line, w->cursorY, w->column}), std::vector<int>({2, kOriginY + 52, 0}));
  // At the last line the cursor goes back to the top.
  w->line = kLines - 1;
  w->cursorY = (int16_t)(kOriginY + (kLines - 1) * 26);
  RunLine("");
  EXPECT_EQ(std::vector<int>({w->line, w->cursorY}), std::vector<int>({0, kOriginY}));
  // Other modes: nothing.
  g_nScriptMode = 1;
  RunLine("");
  EXPECT_STREQ(g_pszPageText, "あ\\n\\n\\n");
  EXPECT_EQ(g_nWaitState, PND_NONE);
}

TEST_F(TextLines, APageOfMoreLinesThanTheWindowGoesBackToItsFirstLine) {
  // A message on each line of the window, then one more: it starts on the
  // first line again, plain or spoken, and nothing is drawn below the
  // window's last line. A name in brackets takes a line of its own.
  const struct {
    const char* name;
    bool framed;
    const char* last;
    int row;  // where the last message's text stands
  } cases[] = {
      {"text", true, "あいう", 0},
      {"a speaker, the name in the plate", true, "[灯]「やあ」", 0},
      {"a speaker, the name in brackets", false, "[灯]「やあ」", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.framed) ReleaseImageRecord(&window()->frame);
    g_nTextSpeed = 3;
    MsgWindowRecord* w = window();
    for (int i = 0; i < kLines; i++) {
      RunLine("あいう");
      Pass();
      ASSERT_EQ(g_nWaitState, PND_PPROMPT);
      const int next = (i + 1) % kLines;
      EXPECT_EQ(std::vector<int>({w->line, w->cursorY}), std::vector<int>({next, kOriginY + next * 26})) << i;
      g_nWaitState = PND_NONE;
    }
    RunLine(c.last);
    Pass();
    ASSERT_EQ(g_nWaitState, PND_PPROMPT);
    EXPECT_EQ(w->linePrompt.y, kOriginY + c.row * 26);
    EXPECT_EQ(w->line, c.row + 1);
    EXPECT_EQ(TextPixels(kLines), 0);
    TearDown();
    SetUp();
  }
}

TEST_F(TextLines, WithoutACurrentWindowTheBoxesShowAndNothingWaits) {
  g_nCurWindow = -1;
  RunLine("[灯]「やあ」");
  RunLine("/はい/いいえ//");
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_NE(g_EffectQueue[0].code, kEffectMessageOutput);
  const std::string name = U8(u8"box デバッグ | 名前ラベルを表示するカレントウィンドウが設定されていません。 -> IDOK");
  const std::string text = U8(u8"box デバッグ | テキストを表示するカレントウィンドウが設定されていません。 -> IDOK");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{name, text, text}));
}

TEST_F(TextLines, AnInsertedTextLongerThanTheBufferIsCut) {
  std::string big;
  for (int i = 0; i < 40000; i++) big += "波";
  ListAppend("big", &g_ScriptFrame.variables, '$', big.c_str(), nullptr);
  RunLine("あ\\sbig", "");
  const size_t length = strlen(g_pOutputBuffer);
  EXPECT_LT(length, kOutputBufferSize);
  EXPECT_EQ(Output().substr(length - 2), "\\f");
  EXPECT_EQ((length - 2) % 2, 0u);  // whole characters only
}

TEST_F(TextLines, RestoringAMessageForALoadedGame) {
  g_nWaitState = PND_PPROMPT;
  g_szSpeakerName[0] = 0;
  g_ScriptFrame.outCursor = g_pOutputBuffer;
  ListAppend("who", &g_ScriptFrame.variables, '$', "月", nullptr);
  ExpandTextMarkup("[灯]「やあ」\\sname\\1");
  EXPECT_EQ(Output(), "「やあ」灯\\1");
  EXPECT_STREQ(g_szSpeakerName, "灯");
  // The text after a variable, and a name from a variable.
  ExpandTextMarkup("[\\swho]は、\\sname個になった。");
  EXPECT_EQ(Output(), "は、灯個になった。");
  EXPECT_STREQ(g_szSpeakerName, "月");
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_EQ(g_ScriptFrame.outCursor, g_pOutputBuffer);
  EXPECT_NE(g_EffectQueue[0].code, kEffectMessageOutput);
}

}  // namespace
}  // namespace scene_test
