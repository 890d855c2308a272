// The movie screen with a real player over a small generated movie: frames
// on the window at the movie's place and the game around it, the end of the
// movie, cancel by Space and the right button (not by a left click or
// Return), the pause while the yes/no question asks, a close while it plays,
// a movie that cannot be opened; afterwards the picture is the game's again
// and the render thread is parked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "gfx/direct_draw.h"
#include "scene/scene.h"
#include "screens/msg_mode.h"
#include "screens/screens.h"
#include "screens_fixture.h"

namespace {

using plat::Key;
using screens_test::GamePixel;
using screens_test::ScreenTest;
using screens_test::Step;

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The pass message of the fixture's driver.
constexpr UINT kDriveMessage = WM_APP + 0x55;
constexpr int kX = 100, kY = 80;  // the movie's place; it is 160x120 and 3 s long

class MovieMode : public ScreenTest {
 protected:
  static void SetUpTestSuite() {
    ScreenTest::SetUpTestSuite();
    if (g_app.m_pDirectDraw) return;
    std::string cmd = std::string(KIV_MOVIEGEN) + " mpg '" + gameDir + "/movie.mpg' 3 160 120";
    ASSERT_EQ(system(cmd.c_str()), 0);
    g_app.m_pDirectDraw = new CDirectDraw();
    ASSERT_EQ(g_app.m_pDirectDraw->Init(mainWindow->m_hWnd), 1);
    g_app.m_nState = 1;
    engine->m_MovieMode.PrepareDirectShow(mainWindow->m_hWnd);
    // The yes/no question's picture: a plain panel with its buttons.
    imagegen::Picture p(344, 256);
    for (int y = 0; y < 256; y++)
      for (int x = 0; x < 344; x++) p.At(x, y) = 0xFF305070u;
    for (int t = 0; t < 4; t++) PutPicture(g_apszMsgModePictures[t], imagegen::WriteAbm32(p));
  }
  static void TearDownTestSuite() {
    // The player's thread goes with the engine; the surfaces go now.
    delete g_app.m_pDirectDraw;
    g_app.m_pDirectDraw = nullptr;
    engine->m_MovieMode.m_DirectShow.m_pDirectDraw = nullptr;
  }
  void TearDown() override {
    mainWindow->m_HookList.Remove(&movie());
    ScreenTest::TearDown();
  }
  static CMovieMode& movie() { return engine->m_MovieMode; }

  // Runs the screen with the test's steps; a screen still open after 30 s
  // is closed (virtual time runs ahead of the render thread on a busy
  // machine, so the movie's end may come late in it). Records whether the window showed the movie's first frame
  // (the movie surface's pixels) at the movie's place and the game beside it.
  int Play(const char* name, std::vector<Step> steps) {
    steps.insert(steps.begin(), Step{0, [] { SwallowClosesFromHere(); }});
    steps.push_back(Step{30000, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }});
    sawMovie = false;
    sawGameBeside = true;
    Drive(steps, [this](DWORD) {
      HDC dc = GetDC(mainWindow->m_hWnd);
      COLORREF c = GetPixel(dc, kX + 30, kY + 20);
      const MovieSurface& m = g_app.m_pDirectDraw->m_Surfaces[2];
      if (m.bits) {
        uint32_t v = *(const uint32_t*)(m.bits + 20 * m.pitch + 30 * 4);
        uint32_t g = GamePixel(kX + 30, kY + 20);
        if (c == RGB(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF) && c != RGB(g >> 16 & 0xFF, g >> 8 & 0xFF, g & 0xFF))
          sawMovie = true;
      }
      COLORREF beside = GetPixel(dc, kX - 2, kY + 8);
      uint32_t g = GamePixel(kX - 2, kY + 8);
      if (beside != RGB(g >> 16 & 0xFF, g >> 8 & 0xFF, g & 0xFF)) sawGameBeside = false;
      ReleaseDC(mainWindow->m_hWnd, dc);
    });
    std::string path = gameDir + "/" + name;
    movie().m_pTables = &engine->m_MulTable[0][0];
    int result = movie().Execute(mainWindow->m_hWnd, &mainWindow->m_HookList, engine->BaseDesc(),
                                 engine->DisplayDesc(), g_app.m_pKeyManager, path.c_str(), kX, kY);
    ended = Elapsed();
    StopDriving();
    mainWindow->m_HookList.Remove(&movie());
    return result;
  }
  static std::vector<Step> Tap(DWORD at, Key key) {
    return {{at, [key] { SetKey(key, true); }}, {at + 60, [key] { SetKey(key, false); }}};
  }
  static std::vector<Step> Click(DWORD at, int button, int x = 400, int y = 300) {
    return {{at, [=] {
               MoveTo(x, y);
               SetButton(button, true);
             }},
            {at + 60, [button] { SetButton(button, false); }}};
  }
  // The game's picture is back on the display and the window, the movie
  // closed and the render thread parked.
  void ExpectRestored(const char* what) {
    for (auto [x, y] : {std::pair{0, 0}, {kX + 8, kY + 8}, {799, 599}}) {
      EXPECT_EQ(DisplayPx(x, y), GamePixel(x, y) & 0xFFFFFF) << what;
      EXPECT_EQ(WindowPicture()[y * 800 + x], GamePixel(x, y) & 0xFFFFFF) << what << " at " << x << "," << y;
    }
    EXPECT_EQ(movie().m_DirectShow.IsRunning(), 0) << what;
    EXPECT_EQ(movie().m_DirectShow.m_bThreadRunning, 0) << what;
    EXPECT_EQ(movie().m_DirectShow.m_bOpen, 0) << what;
    EXPECT_EQ(movie().m_bPresentScaled, 1) << what;
  }

  bool sawMovie = false, sawGameBeside = true;
  DWORD ended = 0;
};

TEST_F(MovieMode, PlaysToTheEndOrUntilCancel) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool stoppedEarly;
  } cases[] = {
      {"played out", {}, false},
      {"a left click and Return do not skip", [] {
         auto s = Click(300, 0);
         auto r = Tap(500, Key::Return);
         s.insert(s.end(), r.begin(), r.end());
         return s;
       }(), false},
      {"Space stops it", Tap(300, Key::Space), true},
      {"the right button stops it", Click(300, 1), true},
  };
  for (Case& c : cases) {
    EXPECT_EQ(Play("movie.mpg", c.steps), 0) << c.name;
    ReleaseAll();
    // The movie lasts 4 s: played out it ends at 3 s or later; stopped, it
    // ends before (the render thread's parking may take a while on a
    // loaded machine, while the virtual clock runs on).
    if (c.stoppedEarly) {
      EXPECT_LT(ended, 3000u) << c.name;
    } else {
      EXPECT_GE(ended, 3000u) << c.name;
      EXPECT_TRUE(sawMovie) << c.name << ": the movie's frames at its place";
    }
    EXPECT_TRUE(sawGameBeside) << c.name << ": repaints keep the game around the movie";
    ExpectRestored(c.name);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MovieMode, TheQuestionPausesTheMovieAndResumesIt) {
  int atAsk = -1, whileAsking = -1, pausedWhileAsking = -1, answer = 0;
  // The quit question comes while the movie plays; the driver's later
  // steps run inside its loop (its pass message is posted for it) and
  // answer No.
  std::vector<Step> steps = {
      {200,
       [&] {
         atAsk = movie().m_DirectShow.GetTimeMs();
         PostMessageA(mainWindow->m_hWnd, kDriveMessage, 0, 0);
         answer = engine->RunConfirmDialog(MSG_QUIT);
       }},
      {500,
       [&] {
         whileAsking = movie().m_DirectShow.GetTimeMs();
         pausedWhileAsking = movie().m_DirectShow.IsPaused();
         MoveTo(476, 338);
         SetButton(0, true);
       }},
      {560, [] { SetButton(0, false); }},
  };
  EXPECT_EQ(Play("movie.mpg", steps), 0);
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(pausedWhileAsking, 1);
  EXPECT_GE(atAsk, 0);
  // The stream stood still while asking, and went on afterwards to its end.
  EXPECT_LE(whileAsking - atAsk, 100);
  EXPECT_GE(ended, 3300u);
  ExpectRestored("after the question");
}

TEST_F(MovieMode, CloseDuringTheMovieAndAMovieThatCannotBeOpened) {
  EXPECT_EQ(Play("movie.mpg", {{300, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }}}), -1);
  EXPECT_LT(ended, 3000u);  // before the movie's own end, as for a cancel
  // The picture is restored by the engine after a close; the player is stopped.
  EXPECT_EQ(movie().m_DirectShow.IsRunning(), 0);
  EXPECT_EQ(movie().m_DirectShow.m_bThreadRunning, 0);
  EXPECT_EQ(movie().m_bCloseRequested, 1);
  // The screen stays closed for the rest of the run.
  EXPECT_EQ(Play("movie.mpg", {}), -1);
  movie().m_bCloseRequested = 0;

  EXPECT_EQ(Play("none.mpg", {}), 0);
  EXPECT_LT(ended, 500u);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(U8(u8"box KIV | ムービーの読み込みエラーです。\\n"), 0), 0u) << boxes[0];
  ExpectRestored("unplayable");
}

}  // namespace
