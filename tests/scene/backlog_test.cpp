// The backlog: entries with their page geometry, page ends and voices; the
// view opened and paged by the wheel and the page keys, its picture with the
// entry colours and the voice hover, its buttons, voice replay, and leaving.
#include "scene/backlog.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "gfx/virtual_screen.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene/scene_records.h"
#include "scene_fixture.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "sound/sound.h"

namespace scene_test {
namespace {

constexpr int kLogOriginX = 30, kLogOriginY = 24;
constexpr WPARAM kWheelUp = 0x10000, kWheelDown = 0xFFFF0000u;

class Backlog : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    window()->shown = kWindowShown;
    ASSERT_EQ(EnsureLogRecords(), 1);
    MsgWindowRecord* log = LogWindow();
    ReleaseImageRecord(&log->frame);
    // The start-up geometry, with the whole screen as its background.
    log->x = log->y = 0;
    log->width = 800;
    log->height = 600;
    log->originX = kLogOriginX;
    log->originY = kLogOriginY;
    log->lineGap = 3;
    log->charGap = 0;
    log->columns = 24;
    log->lines = 20;
    log->tintPercent = 32;
    log->bgX = log->bgY = 0;
    log->bgWidth = 800;
    log->bgHeight = 600;
    ClearBacklog();
    memset(g_szPendingVoice, 0, sizeof g_szPendingVoice);
    g_nScriptMode = 1;
  }
  void TearDown() override {
    if (g_nWaitState == PND_LOG) LeaveLog();
    ClearBacklog();
    for (int i = 0; i < kLogButtons; i++) ReleaseButtonImages(g_ppLogButtons[i]);
    SceneTest::TearDown();
  }

  static NamedValue* Node(int n) {
    NamedValue* e = g_pLogList;
    for (int i = 1; e && i < n; i++) e = e->next;
    return e;
  }
  static std::string Text(int n) { return LogEntryText(Node(n)) ? LogEntryText(Node(n)) : "(none)"; }
  static const LogEntry& Header(int n) { return *LogEntryOf(Node(n)); }
  static int PageStart() {
    int i = 1;
    for (NamedValue* e = g_pLogList; e; e = e->next, i++)
      if (e == g_pLogViewPage) return i;
    return 0;
  }
  static int Line() { return 3 + g_nFontSize; }
  static bool Greyed() { return (GetMenuState(g_hMenu, 112, MF_BYCOMMAND) & MF_GRAYED) != 0; }
  // Pixels of a rectangle of the presented screen near one colour.
  static int CountNear(uint32_t colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += Near(ScreenPx(x, y), colour) ? 1 : 0;
    return n;
  }
  static int CountNear(uint32_t colour, const LogEntry& e) {
    return CountNear(colour, e.left, e.top, e.right, e.bottom);
  }
};

TEST_F(Backlog, EntriesArePlacedOnPagesThatCloseWhenFull) {
  LogWindow()->lines = 4;
  const int h = Line(), right = kLogOriginX + 24 * g_nGlyphWidth;
  struct Step {
    int mode;
    const char* text;
    int top, bottom;
  } steps[] = {
      {1, "あいう", 24, 24 + h},
      {1, "[灯]「ほら」", 24 + 2 * h, 24 + 4 * h},  // name line, text line, spacing
      {1, "えお\\f", 24, 24 + h},                   // 7 lines: a new page
      {1, "かき", 24 + 2 * h, 24 + 3 * h},          // fits: the page end before it goes
      {1, "くけ", 24, 24 + h},                      // a new page again
      {2, "さ", 24, 24 + h},                        // another script mode: a new page
      {2, "し\\f", 24 + h, 24 + 2 * h},             // mode 2: one line each
      {2, "す", 24, 24 + h},                        // after a page end in mode 2
  };
  for (const Step& s : steps) {
    g_nScriptMode = s.mode;
    AddMessageToLog(s.text);
  }
  const char* texts[] = {"あいう", "[灯]「ほら」\\f", "えお", "かき\\f", "くけ\\f", "さ", "し\\f", "す"};
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(Node(i + 1)->name, std::to_string(i + 1));
    EXPECT_EQ(Text(i + 1), texts[i]);
    EXPECT_EQ(Header(i + 1).scriptMode, steps[i].mode);
    EXPECT_EQ(Header(i + 1).left, kLogOriginX);
    EXPECT_EQ(Header(i + 1).right, right);
    EXPECT_EQ(Header(i + 1).top, steps[i].top);
    EXPECT_EQ(Header(i + 1).bottom, steps[i].bottom);
  }
  EXPECT_EQ(g_nLogCounter, 8);
  // A trail byte that looks like a backslash is no page end.
  g_nScriptMode = 1;
  AddMessageToLog("表f");
  AddMessageToLog("あ");
  EXPECT_EQ(Text(9), "表f");
}

TEST_F(Backlog, EntriesTakeTheVoiceOfTheirMessage) {
  // "cvon" leaves the name; a voice escape's is the cv variable's text
  // followed by at most 16 characters.
  ListAppend("cv", &g_ScriptFrame.variables, '$', "ha", nullptr);
  snprintf(g_szPendingVoice, sizeof g_szPendingVoice, "aa0001");
  AddMessageToLog("「おはよう」");
  AddMessageToLog("\\c0123456789ABCDEFGHあ");
  AddMessageToLog("いう");
  EXPECT_STREQ(Header(1).voice, "aa0001");
  EXPECT_STREQ(Header(2).voice, "ha0123456789ABCDEF");
  EXPECT_STREQ(Header(3).voice, "");
  EXPECT_STREQ(g_szPendingVoice, "");
  EXPECT_STREQ(NewestLogVoiceName(), "");
  snprintf(g_szPendingVoice, sizeof g_szPendingVoice, "aa0002");
  AddMessageToLog("え");
  EXPECT_STREQ(NewestLogVoiceName(), "aa0002");
  ClearBacklog();
  EXPECT_STREQ(NewestLogVoiceName(), "");
  EXPECT_EQ(g_nLogCounter, 0);
}

TEST_F(Backlog, TheWheelAndThePageKeysPageTheView) {
  // Five two-line entries on pages of four lines: pages 1-2, 3-4 and 5.
  LogWindow()->lines = 4;
  for (int i = 0; i < 5; i++) AddMessageToLog("あい");
  g_nWaitState = PND_PPROMPT;
  struct Step {
    const char* what;
    void (*input)();
    int page;  // the first entry shown; 0: the view is closed
  } steps[] = {
      {"wheel up opens the newest page", [] { OnMouseWheel(kWheelUp); }, 5},
      {"wheel up", [] { OnMouseWheel(kWheelUp); }, 3},
      {"wheel up", [] { OnMouseWheel(kWheelUp); }, 1},
      {"wheel up at the first page", [] { OnMouseWheel(kWheelUp); }, 1},
      {"End", [] { OnInputAction(2048); }, 5},
      {"Home", [] { OnInputAction(1024); }, 1},
      {"wheel down", [] { OnMouseWheel(kWheelDown); }, 3},
      {"wheel down", [] { OnMouseWheel(kWheelDown); }, 5},
      {"wheel down past the newest page", [] { OnMouseWheel(kWheelDown); }, 0},
      {"Home opens the first page", [] { OnInputAction(1024); }, 1},
      {"a right click leaves", [] { OnRightClick(); }, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.input();
    EXPECT_EQ(PageStart(), s.page);
    EXPECT_EQ(g_nWaitState, s.page ? PND_LOG : PND_PPROMPT);
    EXPECT_EQ(engine->m_bLogOpen, s.page ? 1 : 0);
    EXPECT_EQ(Greyed(), s.page != 0);
    if (s.page) {
      EXPECT_EQ(g_nSavedWaitState, (uint32_t)PND_PPROMPT);
    }
  }
  EXPECT_EQ(g_nSavedWaitState, 0u);
  // The newest page was shown closed without changing the list.
  EXPECT_EQ(Text(4), "あい\\f");
  EXPECT_EQ(Text(5), "あい");
}

TEST_F(Backlog, TheViewOpensOnlyAtAPromptOrChoiceOfAShownWindow) {
  AddMessageToLog("あい");
  window()->shown = kWindowHiddenByPlayer;
  g_nWaitState = PND_PPROMPT;
  OnMouseWheel(kWheelUp);
  OnInputAction(2048);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  window()->shown = kWindowShown;
  g_nWaitState = PND_TEXT;
  OnMouseWheel(kWheelUp);
  EXPECT_EQ(g_nWaitState, PND_TEXT);
  // Wheel down with the view closed advances like auto mode, but never answers a choice.
  g_nWaitState = PND_SLCT;
  OnMouseWheel(kWheelDown);
  EXPECT_EQ(g_nWaitState, PND_SLCT);
  g_nWaitState = PND_PPROMPT;
  OnMouseWheel(kWheelDown);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  ClearBacklog();
  g_nWaitState = PND_FPROMPT;
  OnMouseWheel(kWheelUp);
  EXPECT_EQ(g_nWaitState, PND_FPROMPT);
}

// The view over the darkened scene: entries without a voice in cyan, with
// one in green, the one under the pointer in yellow; a click there replays
// its voice, a click elsewhere nothing.
TEST_F(Backlog, ThePageShowsItsEntriesAndReplaysAVoice) {
  snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s/backlog-voice-%d", KIV_BINARY_DIR, (int)getpid());
  const std::string base = g_szBaseDir;
  ASSERT_EQ(system(("mkdir -p " + base + "/cv").c_str()), 0);
  {
    // Half a second of quiet 22050 Hz mono.
    std::ofstream wav(base + "/cv/zz0001.wav", std::ios::binary);
    const uint32_t data = 22050;
    auto put32 = [&](uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
    wav.write("RIFF", 4);
    put32(36 + data);
    wav.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(22050);
    put32(44100);
    put16(2);
    put16(16);
    wav.write("data", 4);
    put32(data);
    wav << std::string(data, '\0');
  }
  g_bSoundEnabled = SoundInit(mainWindow->m_hWnd);
  ASSERT_EQ(g_bSoundEnabled, 1);
  // Every voice on.
  int savedVoiceOn[128];
  memcpy(savedVoiceOn, g_abCharaVoiceOn, sizeof savedVoiceOn);
  const int savedGroups = g_nVoiceGroupBits, savedOn = g_bVoiceOn;
  for (int& on : g_abCharaVoiceOn) on = 1;
  g_nVoiceGroupBits = 3;
  g_bVoiceOn = 1;

  AddMessageToLog("[灯]「おはよう。今日は早いね」");
  snprintf(g_szPendingVoice, sizeof g_szPendingVoice, "zz0001");
  AddMessageToLog("潮の満ちる音で、目が覚めた。");
  g_nWaitState = PND_FPROMPT;
  OnMouseWheel(kWheelUp);
  ASSERT_EQ(g_nWaitState, PND_LOG);
  const LogEntry plain = Header(1), voiced = Header(2);
  EXPECT_EQ(CountNear(0x00FF00, plain), 0);
  EXPECT_GT(CountNear(0x00FFFF, plain), 40);
  EXPECT_GT(CountNear(0x00FF00, voiced), 40);
  // The scene below is darkened by 81 in each channel.
  for (auto [x, y] : {std::pair{700, 560}, std::pair{5, 5}, std::pair{400, 300}}) {
    const uint32_t s = ScenePixel(x, y);
    auto dark = [](uint32_t c) { return c > 81 ? c - 81 : 0; };
    EXPECT_EQ(ScreenPx(x, y), dark(s >> 16) << 16 | dark((s >> 8) & 0xFF) << 8 | dark(s & 0xFF));
  }
  SCOPED_TRACE(WriteBmp(std::string(KIV_BINARY_DIR) + "/backlog-page.bmp", CapturePicture()));

  Pointer(voiced.left + 40, (voiced.top + voiced.bottom) / 2);
  LogHitTestVoice(voiced.left + 40, (voiced.top + voiced.bottom) / 2);
  EXPECT_EQ(CountNear(0x00FF00, voiced), 0);
  EXPECT_GT(CountNear(0xFFFF00, voiced), 40);
  OnClick(1);
  EXPECT_STREQ(g_SoundSystem.m_aChannel[SOUND_VOICE].m_szName, "zz0001.wav");
  SoundStopChannel(SOUND_VOICE);
  Pointer(plain.left + 40, (plain.top + plain.bottom) / 2);
  OnClick(1);
  EXPECT_STREQ(g_SoundSystem.m_aChannel[SOUND_VOICE].m_szName, "");
  EXPECT_EQ(g_nWaitState, PND_LOG);

  // Leaving puts the window and its page back.
  OnRightClick();
  EXPECT_EQ(g_nWaitState, PND_FPROMPT);
  EXPECT_EQ(ScreenPx(5, 5), ScenePixel(5, 5));

  SoundRelease();
  g_bSoundEnabled = 0;
  memcpy(g_abCharaVoiceOn, savedVoiceOn, sizeof savedVoiceOn);
  g_nVoiceGroupBits = savedGroups;
  g_bVoiceOn = savedOn;
  ASSERT_EQ(system(("rm -rf " + base).c_str()), 0);
  g_szBaseDir[0] = 0;
}

TEST_F(Backlog, TheButtonsGoToTheFirstAndNewestPageAndClose) {
  LogWindow()->lines = 4;
  for (int i = 0; i < 5; i++) AddMessageToLog("あい");
  for (int i = 0; i < kLogButtons; i++) {
    ButtonRecord* b = g_ppLogButtons[i];
    MakeImage(&b->image, "lbtn", kButtonW, kButtonH, 3, [](int, int y) { return kButtonCells[y / kButtonH]; });
    b->image.x = 700;
    b->image.y = (int16_t)(100 + i * 40);
  }
  auto onButton = [this](int i) { Pointer(710, 100 + i * 40 + 10); };
  g_nWaitState = PND_SLCT;
  OnInputAction(1024);
  ASSERT_EQ(PageStart(), 1);
  EXPECT_TRUE(Near(ScreenPx(710, 110), kButtonCells[0] & 0xFFFFFF));
  // Button-down shows the pressed cell; the click on release acts.
  onButton(3);
  OnClickPress();
  EXPECT_TRUE(Near(ScreenPx(710, 230), kButtonCells[2] & 0xFFFFFF));
  OnClick(1);
  EXPECT_EQ(PageStart(), 5);
  EXPECT_EQ(g_ppLogButtons[3]->state, 0);
  onButton(2);
  OnClick(1);
  EXPECT_EQ(PageStart(), 1);
  onButton(4);
  OnClick(1);
  EXPECT_EQ(PageStart(), 0);
  EXPECT_EQ(g_nWaitState, PND_SLCT);
}

}  // namespace
}  // namespace scene_test
