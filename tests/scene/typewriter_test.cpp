// The typewriter: pacing at each text speed, the page at once, the line and
// page prompts with their icons and the click that ends them, the escapes,
// speaker names, skipping and the locked mode, and a message that has ended
// staying ended.
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/display.h"
#include "base/base.h"
#include "base/globals.h"
#include "gfx/anti_font.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene_fixture.h"
#include "screens/config.h"
#include "script/commands.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/lists.h"
#include "script/script.h"
#include "sound/sound.h"

namespace scene_test {
namespace {

class Typewriter : public SceneTest {
 protected:
  // Typed characters of the current message so far.
  int Typed() const { return (int)(g_ScriptFrame.outCursor - g_pOutputBuffer); }
  int Cell() const { return g_nGlyphWidth; }
  int Line() const { return g_nFontSize + kLineGap; }
  // The window as the typewriter opens it, before any character.
  std::vector<uint32_t> OpenedWindow() {
    DrawMessageWindow(1, window(), 3);
    std::vector<uint32_t> snapshot = ScreenCopy();
    memcpy(g_pPixScreen, g_pPixScene, 800 * 600 * 4);
    return snapshot;
  }
  // Screen position of a text cell of the window.
  int CellX(int column) const { return kWinX + kOriginX + column * g_nGlyphWidth; }
  int CellY(int line) const { return kWinY + kOriginY + line * (g_nFontSize + kLineGap); }
  // One frame update on an active pass.
  void Update(int ms) {
    Advance(ms);
    Pass();
    Pass();
  }
  uint32_t IconPx(const SpriteRecord& icon) const {
    return ScreenPx(kWinX + icon.x + kIcon / 2, kWinY + icon.y + kIcon / 2);
  }
};

TEST_F(Typewriter, EachSpeedWaitsItsIntervalBetweenCharacters) {
  const int gates[] = {90, 45, 16};
  for (int speed = 0; speed < 3; speed++) {
    SCOPED_TRACE(speed);
    SetUp();
    g_nTextSpeed = speed;
    StartMessage("あいうえお");
    Pass();
    EXPECT_EQ(window()->shown, kWindowShown);
    EXPECT_EQ(Typed(), 0);
    Advance(gates[speed] - 1);
    Pass();
    EXPECT_EQ(Typed(), 0);
    Advance(1);
    Pass();
    EXPECT_EQ(Typed(), 2);
    EXPECT_EQ(window()->column, 1);
    Advance(gates[speed]);
    Pass();
    EXPECT_EQ(Typed(), 4);
    EXPECT_EQ(g_nWaitState, PND_TEXT);
    TearDown();
  }
}

TEST_F(Typewriter, GlyphByGlyphIntoTheWindowAndPresented) {
  std::vector<uint32_t> opened = OpenedWindow();
  StartMessage("海の音");
  const int height = g_nFontSize;
  for (int i = 0; i < 3; i++) {
    Advance(90);
    Pass();
    // The new cell holds a glyph; the next one is still the empty window.
    EXPECT_GT(ChangedPixels(opened, CellX(i), CellY(0), Cell(), height), 20) << i;
    EXPECT_EQ(ChangedPixels(opened, CellX(i + 1), CellY(0), Cell(), height), 0) << i;
  }
  // What was typed reached the window.
  std::vector<uint8_t> picture = CapturePicture();
  for (int y = CellY(0); y < CellY(0) + height; y++)
    for (int x = CellX(0); x < CellX(3); x++) ASSERT_EQ(WindowPx(picture, x, y), ScreenPx(x, y)) << x << "," << y;
}

TEST_F(Typewriter, SpeedThreeTypesThePageInOnePassAndStillWaits) {
  g_nTextSpeed = 3;
  StartMessage("あいうえお");
  Pass();
  EXPECT_EQ(g_ScriptFrame.outCursor, g_pOutputBuffer + 10);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
  EXPECT_STREQ(g_pszPageText, "あいうえお\\n");
  EXPECT_EQ(g_ScriptFrame.typeCursor, g_pOutputBuffer);
  // The cursor is on the next line; the icon where the text ended.
  EXPECT_EQ(window()->line, 1);
  EXPECT_EQ(window()->column, 0);
  EXPECT_EQ(window()->cursorY, kOriginY + Line());
  EXPECT_EQ(window()->linePrompt.x, kOriginX + 5 * Cell());
  EXPECT_EQ(window()->linePrompt.y, kOriginY);
}

TEST_F(Typewriter, LinePromptIconRunsItsCellsBackwardsAndTheClickErasesIt) {
  std::vector<uint32_t> opened = OpenedWindow();
  g_nTextSpeed = 3;
  StartMessage("あいうえお");
  Pass();
  ASSERT_EQ(g_nWaitState, PND_PPROMPT);
  const SpriteRecord& icon = window()->linePrompt;
  // The last cell first, one cell each 66 ms, then the last again.
  Update(33);
  EXPECT_TRUE(Near(IconPx(icon), kLineCells[3]));
  for (int cell : {2, 1, 0, 3}) {
    Update(66);
    EXPECT_TRUE(Near(IconPx(icon), kLineCells[cell])) << cell;
  }
  // An update within the same cell draws nothing again (a mark on the
  // icon's pixels, not presented, stays); the next cell is drawn.
  uint32_t* px = reinterpret_cast<uint32_t*>(g_pPixScreen) + (size_t)(kWinY + icon.y + 4) * 800 + kWinX + icon.x + 4;
  *px = 0x123456;
  Update(33);
  EXPECT_EQ(*px & 0xFFFFFF, 0x123456u);
  Update(33);
  EXPECT_TRUE(Near(IconPx(icon), kLineCells[2]));
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(ChangedPixels(opened, kWinX + icon.x, kWinY + icon.y, kIcon, kIcon), 0);
}

// The main loop sleeps through the updates that QuietFrameUpdate calls
// quiet: at the prompt those are the ones that draw nothing, and the cycle
// of the icon moves as the update moves it; a fade or an effect makes no
// update quiet.
TEST_F(Typewriter, AQuietFrameUpdateIsOneThatDrawsNothing) {
  OpenedWindow();
  g_nTextSpeed = 3;
  StartMessage("あいうえお");
  Pass();
  ASSERT_EQ(g_nWaitState, PND_PPROMPT);
  Update(33);
  int quiet = 0, drawn = 0;
  for (int i = 0; i < 16; i++) {
    DWORD start = g_dwPromptAnimStart;
    const bool predicted = QuietFrameUpdate(GetProgramTime() + 33, &start);
    const DWORD presents = PresentCount();
    Update(33);
    EXPECT_EQ(predicted, PresentCount() == presents) << i;
    if (predicted) {
      EXPECT_EQ(start, g_dwPromptAnimStart) << i;
    }
    (predicted ? quiet : drawn)++;
  }
  EXPECT_EQ(quiet, 8);
  EXPECT_EQ(drawn, 8);

  DWORD start = g_dwPromptAnimStart;
  const DWORD now = GetProgramTime();
  ASSERT_TRUE(QuietFrameUpdate(now, &start));
  const int saved[2] = {g_bSoundFadeOut, g_abFadeActive[SOUND_BGM]};
  g_bSoundFadeOut = g_abFadeActive[SOUND_BGM] = 1;
  EXPECT_FALSE(QuietFrameUpdate(now, &start));
  g_bSoundFadeOut = saved[0];
  g_abFadeActive[SOUND_BGM] = saved[1];
  const int code = g_EffectQueue[0].code;
  g_EffectQueue[0].code = 6;  // a cross-fade
  EXPECT_FALSE(QuietFrameUpdate(now, &start));
  g_EffectQueue[0].code = code;
  EXPECT_TRUE(QuietFrameUpdate(now, &start));
}

// A message typed to its end leaves its effect in slot 0 while what comes
// after it waits for the player: a choice, buttons, a pause. The main loop
// waits for input there as it does with no message before them; it spun a
// pass a millisecond.
TEST_F(Typewriter, TheMainLoopWaitsForInputAtWhatWaitsAfterATypedMessage) {
  struct Case {
    const char* what;
    std::function<void()> wait;
  } cases[] = {
      {"choice", [] { RunChoiceLine(&g_ScriptFrame, "/はい/いいえ//"); }},
      {"buttons", [] { g_nWaitState = PND_BTN; }},
      {"pause", [] { g_nWaitState = PND_PAUSE; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    OpenedWindow();
    g_nTextSpeed = 3;
    StartMessage("あいうえお");
    Pass();
    ASSERT_EQ(g_nWaitState, PND_PPROMPT);
    OnClick(1);
    ASSERT_EQ(g_nWaitState, PND_NONE);
    c.wait();
    ASSERT_EQ(g_EffectQueue[0].code, kEffectMessageOutput);
    engine->m_dwLastUpdate = GetProgramTime();
    EXPECT_GT(MainLoopIdleMs(), 0u);
  }
}

TEST_F(Typewriter, PageEndWaitsAtThePagePromptAndTheClickClearsThePage) {
  std::vector<uint32_t> opened = OpenedWindow();
  g_nTextSpeed = 3;
  g_nScriptMode = 0;
  engine->m_bSaveAllowed = engine->m_bLoadAllowed = 0;
  g_szSpeakerName[0] = 'x';
  StartMessage("あい\\f");
  Pass();
  EXPECT_EQ(g_nWaitState, PND_FPROMPT);
  EXPECT_EQ(g_EffectQueue[0].code, 0);
  EXPECT_STREQ(g_pszPageText, "あい\\f");
  EXPECT_EQ(engine->m_bSaveAllowed, 1);
  EXPECT_EQ(engine->m_bLoadAllowed, 1);
  Update(33);
  EXPECT_TRUE(Near(IconPx(window()->pagePrompt), kPageCells[3]));
  EXPECT_GT(ChangedPixels(opened, CellX(0), CellY(0), 2 * Cell(), g_nFontSize), 20);

  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
  EXPECT_STREQ(g_pszPageText, "");
  EXPECT_EQ(g_szSpeakerName[0], 0);
  EXPECT_EQ(g_ScriptFrame.outCursor, g_pOutputBuffer);
  EXPECT_EQ(window()->cursorY, kOriginY);
  // The text is gone from the window, the icon too.
  EXPECT_EQ(ChangedPixels(opened, kWinX, kWinY, kWinW, kWinH), 0);
}

TEST_F(Typewriter, LinePromptInsideAMessageResumesTheMessage) {
  StartMessage("あい\\pうえ");
  Passes(3, 90);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_EQ(window()->linePrompt.x, kOriginX + 2 * Cell());
  EXPECT_STREQ(g_pszPageText, "あい\\p");
  // The click goes back to typing the rest, not to the next script line.
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_TEXT);
  Passes(6, 90);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_EQ(window()->line, 1);
  EXPECT_STREQ(g_pszPageText, "あい\\pうえ\\n");
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_NONE);
}

// The line icon stands where the glyph before it reaches (the shadow of a
// full block, four pixels to the right): the icon's frames and its erasing,
// by a click or by skipping, leave that glyph as it was typed, so that the
// line typed on is what a reprint of the page shows.
TEST_F(Typewriter, TheLineIconAndItsErasingLeaveTheTextAsTyped) {
  const struct Case {
    const char* name;
    void (*erase)();
  } cases[] = {{"a click", [] { OnClick(1); }}, {"skipping", [] { SkipWait(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    g_crShadow = 4u << 24 | 0x402010;
    StartMessage("あい■\\pえお");
    Passes(4, 90);
    ASSERT_EQ(g_nWaitState, PND_PPROMPT);
    Update(33);
    Update(66);
    c.erase();
    Passes(4, 90);
    ASSERT_EQ(g_nWaitState, PND_PPROMPT);
    const std::vector<uint32_t> typed = ScreenCopy();
    PrintMessageText(nullptr, 0);
    EXPECT_EQ(ChangedPixels(typed, CellX(0), CellY(0), CellX(5) - CellX(0), Line()), 0);
    g_crShadow = 0;
    TearDown();
  }
}

TEST_F(Typewriter, PromptRightBeforeTheEndWaitsThereAndAgainAtTheEnd) {
  g_nTextSpeed = 0;
  StartMessage("あ\\p");
  Passes(6, 90);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_STREQ(g_pszPageText, "あ\\p");
  EXPECT_EQ(window()->line, 0);
  // The end of the text has its own prompt, on the next line.
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_TEXT);
  Passes(6, 90);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_STREQ(g_pszPageText, "あ\\p\\n");
  EXPECT_EQ(window()->line, 1);
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_NONE);
}

TEST_F(Typewriter, EndWithoutPromptStartsANewPageNext) {
  g_nTextSpeed = 3;
  StartMessage("あい\\i");
  Pass();
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(g_bNewPage, 1);
  EXPECT_EQ(g_EffectQueue[0].code, 0);
  EXPECT_STREQ(g_pszPageText, "あい\\i");
}

// The page typed at once (text speed 3, or a click while typing) ends with
// the message: a pause after it waits; skipping goes on skipping.
TEST_F(Typewriter, EndWithoutPromptLeavesAPauseAfterItItsWait) {
  const struct {
    const char* name;
    int speed;
    bool click;
    int mode;
    int modeAfter, waitAfter;
  } cases[] = {
      {"page at once", 3, false, MM_NORMAL, MM_NORMAL, PND_PAUSE},
      {"clicked while typing", 1, true, MM_NORMAL, MM_NORMAL, PND_PAUSE},
      {"skipping", 3, false, MM_SKIP, MM_SKIP, PND_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    g_nTextSpeed = c.speed;
    g_nMessageMode = c.mode;
    StartMessage("あいうえ\\i");
    Pass();
    if (c.click) OnClick(1);
    Passes(3, 90);
    ASSERT_EQ(g_nWaitState, PND_NONE);
    EXPECT_EQ(g_nMessageMode, c.modeAfter);
    CmdPause();
    EXPECT_EQ(g_nWaitState, c.waitAfter);
  }
}

TEST_F(Typewriter, AnEndedMessageIsNotTypedAgain) {
  g_nTextSpeed = 3;
  StartMessage("あいう");
  Pass();
  OnClick(1);
  ASSERT_EQ(g_nWaitState, PND_NONE);
  std::vector<uint32_t> after = ScreenCopy();
  // A later command waits while slot 0 still holds the message's code, and
  // the line step has put the typewriter position back to the buffer start.
  g_ScriptFrame.outCursor = g_pOutputBuffer;
  g_nWaitState = PND_TIMER;
  g_dwWaitStart = GetProgramTime();
  g_dwWaitDuration = 1000;
  Passes(6, 20);
  EXPECT_EQ(g_nWaitState, PND_TIMER);
  EXPECT_EQ(g_ScriptFrame.outCursor, g_pOutputBuffer);
  EXPECT_EQ(ChangedPixels(after, kWinX, kWinY, kWinW, kWinH), 0);
  // A new message line writes the slot afresh.
  g_nWaitState = PND_NONE;
  StartMessage("え");
  Passes(3, 90);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
}

TEST_F(Typewriter, ClickCompletesThePageExceptWhenLocked) {
  StartMessage("あいうえおかき");
  Passes(2, 90);
  OnClick(1);
  EXPECT_EQ(g_nMessageMode, MM_PAGE);
  Pass();
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);

  SetUp();
  g_nMessageMode = MM_LOCKED;
  StartMessage("あいう");
  // One character a pass, without the speed gate.
  Pass();
  EXPECT_EQ(Typed(), 2);
  OnClick(1);
  EXPECT_EQ(g_nMessageMode, MM_LOCKED);
  Pass();
  EXPECT_EQ(Typed(), 4);
  Passes(2);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
}

TEST_F(Typewriter, SkippingEndsMessagesAndPagesWithoutWaiting) {
  g_nMessageMode = MM_SKIP;
  StartMessage("あいう");
  Pass();
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(g_EffectQueue[0].p[kTextEndedParam], 1);

  SetUp();
  g_nMessageMode = MM_SKIP;
  g_pszPageText[0] = 0;
  StartMessage("あい\\f");
  Pass();
  EXPECT_EQ(g_EffectQueue[0].code, kEffectPageStartSkip);
  EXPECT_EQ(g_nWaitState, PND_TEXT);
  Passes(2);
  EXPECT_EQ(g_EffectQueue[0].code, 0);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_STREQ(g_pszPageText, "");
  EXPECT_EQ(window()->cursorY, kOriginY);
}

TEST_F(Typewriter, SkippingStopsAtUnreadTextAfterOneCharacter) {
  // The block's read-already mark stands at line 5.
  int32_t mark = 5;
  NamedValueList marks = nullptr;
  SetScriptPosition("START", "START", "");
  g_ScriptFrame.readMark = ListAppend("START,START,", &marks, '%', &mark, nullptr);
  g_bSkipReadOnly = 1;
  struct Case {
    int mode, line, typed, wantMode;
  } cases[] = {
      {MM_SKIP, 4, 6, MM_SKIP},        // read: the whole message
      {MM_SKIP, 5, 2, MM_NORMAL},      // unread: one character, then skipping is off
      {MM_SKIPHELD, 5, 2, MM_NORMAL},  // the held form too
      {MM_PAGE, 5, 6, MM_NORMAL},      // a click's page goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.line);
    g_nMessageMode = c.mode;
    g_ScriptFrame.lineNo = c.line;
    g_nWaitState = PND_NONE;
    StartMessage("あいう");
    Pass();
    EXPECT_EQ(Typed(), c.typed);
    EXPECT_EQ(g_nMessageMode, c.wantMode);
    window()->shown = kWindowHiddenByPlayer;
  }
  EXPECT_EQ(NodeInt(marks), 5);  // typing raised it no further
  g_ScriptFrame.readMark = nullptr;
  SetScriptPosition("", "", "");
  ListClear(&marks);
}

TEST_F(Typewriter, EscapesForLayout) {
  std::vector<uint32_t> opened = OpenedWindow();
  g_nTextSpeed = 3;
  // A new line; a letter that is no escape prints with the byte after it;
  // a picture glyph with either introducer.
  StartMessage("あ\\nい\\xyう\\5@5");
  Pass();
  // "い", "xy", "う", "\5", "@5" on the second line.
  EXPECT_EQ(window()->line, 2);
  EXPECT_STREQ(g_pszPageText, "あ\\nい\\xyう\\5@5\\n");
  // Both picture glyphs look the same.
  const int y = CellY(1);
  int differences = 0, inked = 0;
  for (int j = 0; j < g_nFontSize; j++)
    for (int i = 0; i < Cell(); i++) {
      const int a = CellX(3) + i, b = CellX(4) + i;
      const bool inkA = ScreenPx(a, y + j) != (opened[(y + j) * 800 + a] & 0xFFFFFF);
      const bool inkB = ScreenPx(b, y + j) != (opened[(y + j) * 800 + b] & 0xFFFFFF);
      if (inkA != inkB) differences++;
      if (inkA) inked++;
    }
  EXPECT_GT(inked, 40);
  EXPECT_LT(differences, inked / 10);
}

TEST_F(Typewriter, VoiceEscapePlaysTheNamedVoiceOnlyWhileTyping) {
  // The name stops before "[" and the voice request carries cv's value first
  // (too long a name for a voice: the sound layer's warning names it).
  struct Case {
    int mode;
    bool plays;
  } cases[] = {{MM_NORMAL, true}, {MM_PAGE, true}, {MM_SKIP, false}, {MM_LOCKED, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetUp();
    g_bVoiceOn = 1;
    ListAppend("cv", &g_ScriptFrame.variables, '$', "voicelong_", nullptr);
    g_nMessageMode = c.mode;
    StartMessage("\\cab01[x]あ");
    Passes(2, 90);
    bool warned = false;
    for (const std::string& box : Boxes()) warned |= box.find("voicelong_ab01") != std::string::npos;
    EXPECT_EQ(warned, c.plays);
    TearDown();
  }
}

TEST_F(Typewriter, VoiceEscapeWithoutTheCvVariable) {
  StartMessage("\\cab01あ");
  Pass();
  Advance(90);
  Pass();
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(U8(u8"cvコマンドが未使用です。")), std::string::npos);
  // The name is then typed as text.
  Passes(3, 90);
  EXPECT_EQ(window()->column, 3);
}

TEST_F(Typewriter, SpeakerNameInThePlateOrInBrackets) {
  std::vector<uint32_t> opened = OpenedWindow();
  g_nTextSpeed = 3;
  snprintf(g_szSpeakerName, sizeof g_szSpeakerName, "葵");
  StartMessage("[葵]「海だ」");
  Pass();
  // With a frame image: the name in the plate, the text on the first line.
  int plateW, plateH;
  NamePlateSize(&plateW, &plateH);
  EXPECT_GT(ChangedPixels(opened, kWinX + 17, kWinY + 32, plateW, plateH), 20);
  EXPECT_GT(ChangedPixels(opened, CellX(0), CellY(0), Cell(), g_nFontSize), 20);
  EXPECT_EQ(window()->line, 1);
  // The closing bracket ended the quotation and the speaker.
  EXPECT_EQ(g_szSpeakerName[0], 0);

  SetUp();
  ReleaseImageRecord(&window()->frame);
  g_nTextSpeed = 3;
  snprintf(g_szSpeakerName, sizeof g_szSpeakerName, "葵");
  opened = ScreenCopy();
  StartMessage("[葵]海");
  Pass();
  // Without one: "【葵】" on the first line, the message from the second;
  // the name's line counts as one of the page's.
  EXPECT_GT(ChangedPixels(opened, CellX(0), CellY(0), 3 * Cell(), g_nFontSize), 20);
  EXPECT_GT(ChangedPixels(opened, CellX(0), CellY(1), Cell(), g_nFontSize), 20);
  EXPECT_EQ(window()->line, 2);
  EXPECT_EQ(window()->cursorY, kOriginY + 2 * Line());
}

TEST_F(Typewriter, ClosingBracketWithoutOpeningEmptiesTheSpeaker) {
  g_nTextSpeed = 3;
  snprintf(g_szSpeakerName, sizeof g_szSpeakerName, "葵");
  StartMessage("あ」");
  Pass();
  EXPECT_EQ(g_szSpeakerName[0], 0);
  EXPECT_EQ(g_nQuoteDepth, -1);
}

TEST_F(Typewriter, KinsokuWhileTyping) {
  g_nTextSpeed = 3;
  // 19 characters, then 「 would be the last on the line: it starts the next.
  StartMessage("あいうえおかきくけこさしすせそたちつて「と");
  Pass();
  EXPECT_EQ(window()->line, 2);
  EXPECT_EQ(window()->linePrompt.x, kOriginX + 2 * Cell());
  EXPECT_EQ(window()->linePrompt.y, kOriginY + Line());
}

TEST_F(Typewriter, NoWindowOrNothingToTypeReleasesTheScript) {
  StartMessage("");
  Passes(1, 90);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  FreeMessageWindows();
  StartMessage("あ");
  Pass();
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(g_EffectQueue[0].p[kTextEndedParam], 1);
}

TEST_F(Typewriter, PageTextIsBoundedAndNeverSplitsACharacter) {
  memset(g_pszPageText, 'a', kPageTextSize - 2);
  g_pszPageText[kPageTextSize - 2] = 0;
  AppendPageText("あい", 4);
  EXPECT_EQ(strlen(g_pszPageText), kPageTextSize - 2);
  g_pszPageText[kPageTextSize - 4] = 0;
  AppendPageText("あい", 4);
  EXPECT_EQ(strlen(g_pszPageText), kPageTextSize - 2);
  EXPECT_EQ(memcmp(g_pszPageText + kPageTextSize - 4, "あ", 2), 0);
}

}  // namespace
}  // namespace scene_test
