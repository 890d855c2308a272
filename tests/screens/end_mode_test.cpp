// The endings list: which endings count as reached, the rows with their
// lines and texts, closing by decide or cancel back to the picture from
// before, and a missing background.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/app_base.h"
#include "gfx/anti_font.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"
#include "screens/end_mode.h"
#include "screens/config.h"
#include "screens_fixture.h"
#include "script/lists.h"

namespace {

using plat::Key;
using screens_test::GamePixel;
using screens_test::Near;
using screens_test::ScreenTest;
using screens_test::Step;

// Runs the endings list under timed input and judges it by the pixels on the display. Reached
// endings come from the global variable list, which each test fills before the list opens and
// TearDown clears. Steps sample the screen into locals while Execute is still running, and the
// expectations are checked once it has returned.
constexpr uint32_t kBackground = 0xE8E0C8;

void SetGlobal(const char* name, int value) {
  int32_t v = value;
  ListAppend(name, &g_pGlobalVarList, '%', &v, nullptr);
}

class EndMode : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    PutPicture("endm_bk.bmp", imagegen::WriteBmp24(imagegen::Picture(800, 600, 0xFF000000u | kBackground)));
    // The font object is global and outlives a single test, so it is set up only when no earlier
    // test has done so.
    if (!g_AntiFont.m_bInit) InitAntiFont(g_hdcWindow, mainWindow->m_hWnd);
  }
  void TearDown() override {
    mainWindow->m_HookList.Remove(&list);
    ListClear(&g_pGlobalVarList);
    ScreenTest::TearDown();
  }
  int Show(std::vector<Step> steps) {
    steps.insert(steps.begin(), Step{0, [] { SwallowClosesFromHere(); }});
    // A list that ignores its closing input is closed after 5 s, so the test can go on to its
    // checks instead of hanging.
    steps.push_back(Step{5000, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }});
    Drive(steps);
    list.m_pTables = &engine->m_MulTable[0][0];
    int result = list.Execute(mainWindow->m_hWnd, &mainWindow->m_HookList, engine->DisplayDesc(), engine->BaseDesc(),
                              g_app.m_pKeyManager);
    // Read before the cleanup, so that the time covers the list's own run.
    ended = Elapsed();
    StopDriving();
    mainWindow->m_HookList.Remove(&list);
    ReleaseAll();
    return result;
  }
  // Compares four sample points with the game's picture; the mask drops the top byte, leaving only
  // the colour.
  static bool ShowsTheGame() {
    for (auto [x, y] : {std::pair{0, 0}, {70, 104}, {400, 300}, {799, 599}})
      if (DisplayPx(x, y) != (GamePixel(x, y) & 0xFFFFFF)) return false;
    return true;
  }
  // The dark pixels of a row's text area.
  static int Ink(int row) {
    // Rows 0 to kEndings - 1 are endings; index kEndings is the header, which has its own entry in
    // the table.
    const ButtonInfo& r = g_aEndingRows[row];
    int n = 0;
    // The inset of two pixels at the left and top, and the bottom line left out, keep the row's
    // edges out of the count.
    for (int y = r.y + 2; y < r.y + r.h - 1; y++)
      for (int x = r.x + 2; x < r.x + r.w; x++) {
        const uint32_t px = DisplayPx(x, y);
        // All three channels must be below 128. The background's are 232, 224 and 200, so it adds
        // nothing.
        n += (px & 0xFF) < 128 && (px >> 8 & 0xFF) < 128 && (px >> 16 & 0xFF) < 128;
      }
    return n;
  }

  CEndMode list;
  DWORD ended = 0;
};

TEST_F(EndMode, OnlyAnIntegerOneMarksAnEndingReached) {
  SetGlobal("end01", 1);
  SetGlobal("END02", 1);  // letter case does not matter
  SetGlobal("end03", 2);
  // A string "1" has the right text but the wrong tag, so row 3 stays unreached; end05 is never
  // set, which covers a missing variable.
  ListAppend("end04", &g_pGlobalVarList, '$', "1", nullptr);
  std::vector<int> reached;
  for (int row = 0; row < kEndings; row++) reached.push_back(IsEndingReached(row));
  EXPECT_EQ(reached, (std::vector<int>{1, 1, 0, 0, 0}));
}

TEST_F(EndMode, TheListShowsTitlesOfReachedEndingsAndClosesByDecideOrCancel) {
  SetGlobal("end03", 1);
  for (bool cancel : {false, true}) {
    std::vector<int> ink;
    // The starting values are ones the checks reject, so a look that never ran cannot pass.
    uint32_t left = 1, under = 1, header = 1, free = 0;
    bool open = false;
    auto look = [&] {
      for (int row = 0; row <= kEndings; row++) ink.push_back(Ink(row));
      left = DisplayPx(64, 110);
      under = DisplayPx(200, 98 + 24);
      header = DisplayPx(40, 60);
      free = DisplayPx(600, 400);
    };
    // The order matters: the look comes first, then the arrow key, then the check that the list is
    // still open, and only at 700 ms the input that closes it.
    std::vector<Step> steps = {{400, look},
                               {450, [] { SetKey(Key::Up, true); }},
                               {500, [] { SetKey(Key::Up, false); }},
                               {600, [&] { open = list.m_bRunning == 1; }}};
    if (cancel) {
      steps.push_back({700, [] { SetButton(1, true); }});
      steps.push_back({760, [] { SetButton(1, false); }});
    } else {
      steps.push_back({700, [] { SetKey(Key::Return, true); }});
      steps.push_back({760, [] { SetKey(Key::Return, false); }});
    }
    EXPECT_EQ(Show(steps), 0) << cancel;
    EXPECT_TRUE(open) << "the arrow keys do nothing";
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(under, 0u);
    EXPECT_EQ(header, 0u);
    EXPECT_TRUE(Near(free, kBackground));
    // One look gives five rows and the header. The assertion stops the test here if the look did
    // not run, before the indexing below.
    ASSERT_EQ(ink.size(), 6u);
    // Every row has text; "　Unknown" rows all look alike, the reached title
    // and the header differ from them.
    for (int row = 0; row <= kEndings; row++) EXPECT_GT(ink[row], 20) << row;
    // Only end03 is set, which is row 2; rows 0, 1 and 3 are unreached and must have equal ink.
    EXPECT_EQ(ink[0], ink[1]);
    EXPECT_EQ(ink[0], ink[3]);
    EXPECT_NE(ink[2], ink[0]);
    EXPECT_NE(ink[5], ink[0]);
    EXPECT_TRUE(ShowsTheGame()) << cancel;
    EXPECT_GE(ended, 700u);
  }
}

TEST_F(EndMode, AMissingBackgroundEndsTheListAtOnce) {
  RemovePicture("endm_bk.bmp");
  // With no steps given, only the 5 s close could end a list that had opened, so finishing within
  // 100 ms shows that it gave up by itself.
  EXPECT_EQ(Show({}), -1);
  EXPECT_LT(ended, 100u);
  EXPECT_TRUE(ShowsTheGame());
}

}  // namespace
