// The save and load screen: slot captions from the headers of the slot
// files, the page of the newest save, paging, hover looks and thumbnails,
// the yes/no panel with its comment box, the save and the load as they
// reach the saved-game entry points (replaced here by recorders), the
// thumbnail rule and the quick save; and the comment edit box itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/child_wnd.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "gfx/anti_font.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"
#include "scene/scene_entries.h"
#include "screens/save_mode.h"
#include "screens/screens.h"
#include "screens_fixture.h"
#include "script/system.h"

namespace plat::user {
// The helpers below push text, keys and pointer events into this sink, so the screen gets them
// through the message queue and not by direct calls.
EventSink* TheSink();
}

// The saved-game entry points, as the save screen calls them.
struct SaveCall {
  int slot;
  // A copy, so that the tests can look at the picture after the screen has returned; empty when
  // the caller passed no pixels.
  std::vector<uint32_t> pixels;
  int width, height;
  // The text of g_szSaveComment at the moment of the call; it has to be taken then, because the
  // screen empties that buffer after a save.
  std::string comment;
};
static std::vector<SaveCall> g_saves;
static std::vector<std::pair<int, int>> g_loads;
// What the recorders answer: 1 stands for success, 0 makes the screen keep its panel open. SetUp
// puts both back to 1.
static int g_saveResult = 1;
static int g_loadResult = 1;

extern "C" {
// The linker's wrap option sends calls of SaveGame(int, const void*, int, int) here. The name
// holds the mangled signature, so a change to the parameters of SaveGame has to be repeated in it,
// and extern "C" keeps it from being mangled a second time.
int __wrap__Z8SaveGameiPKvii(int slot, const void* pixels, int width, int height) {
  SaveCall c{slot, {}, width, height, g_szSaveComment};
  if (pixels) c.pixels.assign((const uint32_t*)pixels, (const uint32_t*)pixels + (size_t)width * height);
  g_saves.push_back(c);
  return g_saveResult;
}
// Stands in for LoadGame(int, int) in the same way; the pair keeps both arguments in call order.
int __wrap__Z8LoadGameii(int slot, int confirm) {
  g_loads.push_back({slot, confirm});
  return g_loadResult;
}
}

namespace {

using plat::Key;
using screens_test::GamePixel;
using screens_test::Near;
using screens_test::ScreenTest;
using screens_test::Step;

// The fixture pictures: a background of its own pattern, solid looks.
uint32_t BgPixel(int x, int y) { return 0xFF000000u | (uint32_t)(x % 251) << 16 | (uint32_t)(y % 241) << 8 | 0x33; }
// In each set of three the order is normal, hovered, pressed; the current page button shows the
// third.
constexpr uint32_t kSlotLooks[3] = {0x204080, 0x3070C0, 0x102040};
constexpr uint32_t kPageLooks[3] = {0x406020, 0x60A030, 0x203010};
constexpr uint32_t kQuickLooks[3] = {0x804020, 0xC06030, 0x402010};
constexpr uint32_t kMark = 0xF0C040;
constexpr uint32_t kPanel = 0x303060;
constexpr uint32_t kYesLooks[3] = {0x20A020, 0x40E040, 0x105010};
constexpr uint32_t kNoLooks[3] = {0xA02020, 0xE04040, 0x501010};

imagegen::Bytes Background() {
  imagegen::Picture p(800, 600);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) p.At(x, y) = BgPixel(x, y);
  return imagegen::WriteBmp24(p);
}

// The sheet of button looks. Slots take 376x40 strips from y 0, page buttons 416x32 strips from y
// 120, the quick slot 172x40 strips from y 216; the last one ends at 216 + 3 * 40 = 336, the
// height of the sheet. Each kind has one solid colour per look, so a single pixel tells which look
// was drawn.
imagegen::Bytes Chips() {
  imagegen::Picture p(416, 336);
  auto fill = [&](int x0, int y0, int w, int h, uint32_t c) {
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) p.At(x, y) = 0xFF000000u | c;
  };
  for (int k = 0; k < 3; k++) {
    fill(0, 40 * k, 376, 40, kSlotLooks[k]);
    fill(0, 120 + 32 * k, 416, 32, kPageLooks[k]);
    fill(0, 216 + 40 * k, 172, 40, kQuickLooks[k]);
  }
  // The mark of the newest save sits to the right of the slot strips and ends at y 120, just above
  // the page strips.
  fill(376, 110, 40, 10, kMark);
  return imagegen::WriteAbm32(p);
}

// The panel body fills the first 160 rows. Below it lie the yes looks at x 0 and the no looks at x
// 96, each 96x32, stacked to 160 + 3 * 32 = 256.
imagegen::Bytes Panel() {
  imagegen::Picture p(344, 256);
  for (int y = 0; y < 160; y++)
    for (int x = 0; x < 344; x++) p.At(x, y) = 0xFF000000u | kPanel;
  for (int k = 0; k < 3; k++)
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 96; x++) {
        p.At(x, 160 + 32 * k + y) = 0xFF000000u | kYesLooks[k];
        p.At(96 + x, 160 + 32 * k + y) = 0xFF000000u | kNoLooks[k];
      }
  return imagegen::WriteAbm32(p);
}

std::string SaveDir() { return ScreenTest::gameDir + "/save"; }
// File numbers run one ahead of slot indexes: slot 14 is file15.dat, and the quick-save slot 100
// is file101.dat, since %02d pads but does not cut. Slot 99 is file00.dat. The thumbnail of file 2
// is file02c.dat.
std::string SlotFile(int number, bool thumbnail = false) {
  char name[32];
  snprintf(name, sizeof name, "/file%02d%s.dat", number, thumbnail ? "c" : "");
  return SaveDir() + name;
}

// A slot file: the word `first`, the memo at byte 16, the comment at 80
// (32 bytes, not necessarily ended), written at `when` (seconds).
void PutSlot(int number, const std::string& memo, const std::string& comment, time_t when, uint32_t first = 1,
             size_t size = 200) {
  // Zero filled, so a memo or comment shorter than its field ends in a zero byte. The size checks
  // cut what does not fit: with size 20 the memo "short" keeps its first 4 bytes and no comment is
  // written.
  std::vector<char> data(size, 0);
  memcpy(data.data(), &first, std::min<size_t>(4, size));
  if (size > 16) memcpy(data.data() + 16, memo.data(), std::min(memo.size(), size - 16));
  if (size > 80) memcpy(data.data() + 80, comment.data(), std::min({comment.size(), (size_t)32, size - 80}));
  std::ofstream(SlotFile(number), std::ios::binary | std::ios::trunc).write(data.data(), (std::streamsize)size);
  // Access and modification time. They are set after the temporary stream above has closed the
  // file, as a later write would put the current time back.
  struct timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, SlotFile(number).c_str(), times, 0);
}

// A thumbnail file is the bare 400x300 picture at 4 bytes a pixel, 480000 bytes with no header.
void PutThumbnail(int number, uint32_t colour) {
  std::vector<uint32_t> px(400 * 300, 0xFF000000u | colour);
  std::ofstream(SlotFile(number, true), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(px.data()), (std::streamsize)(px.size() * 4));
}

// Goes through local time, so the expected text follows the time zone of the machine running the
// tests. tm_year counts from 1900 and tm_mon from 0, hence the additions.
std::string Caption(const char* label, time_t when) {
  struct tm t;
  localtime_r(&when, &t);
  char out[64];
  snprintf(out, sizeof out, "%s %04d/%02d/%02d %02d:%02d", label, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min);
  return out;
}

// The input method commits text (UTF-8).
void Type(const char* utf8) { plat::user::TheSink()->OnTextInput(utf8); }

// Centres of the screen's rows.
POINT Centre(int row) { return ButtonCentre(g_aSaveModeButtons[row]); }

class SaveMode : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The game directory and the main window outlive a single test, so the pictures and the two
    // comment boxes are made once, in the first test that gets here.
    static bool pictures = false;
    if (!pictures) {
      for (const char* kind : {"save", "load"}) {
        PutPicture(std::string(kind) + "_bk.bmp", Background());
        PutPicture(std::string(kind) + "_cp.abm", Chips());
        PutPicture(std::string(kind) + "_yn.abm", Panel());
      }
      engine->m_SaveMode.CreateCommentEdits(mainWindow->m_hWnd);
      pictures = true;
    }
    // An empty save directory for each test: slot files left by another test would change the
    // captions and the newest page.
    ASSERT_EQ(system(("rm -rf '" + SaveDir() + "' && mkdir -p '" + SaveDir() + "'").c_str()), 0);
    g_saves.clear();
    g_loads.clear();
    g_saveResult = g_loadResult = 1;
    // The memo of the running game, which the save panel offers as comment when the slot has no
    // words of its own.
    snprintf(g_szMemo, sizeof g_szMemo, "%s", "Chapter One");
  }
  void TearDown() override {
    // Taken off before the fixture pumps messages in its own TearDown, also when a test stopped
    // halfway.
    mainWindow->m_HookList.Remove(&screen());
    ScreenTest::TearDown();
  }
  static CSaveMode& screen() { return engine->m_SaveMode; }

  // Runs the screen as its runner does; a screen still open after 8 s is
  // closed, so that a fault fails the test.
  int Open(int mode, std::vector<Step> steps) {
    // Runs as a step, so the swallower enters the hook list while Execute is already pumping and
    // not before it.
    steps.insert(steps.begin(), Step{0, [] { SwallowClosesFromHere(); }});
    // The driver works through the steps in the order of the vector, so this one has to come last,
    // and the steps given by a test have to be in order of time and start before 8000 ms.
    steps.push_back(Step{8000, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }});
    Drive(steps);
    screen().m_pTables = &engine->m_MulTable[0][0];
    SurfaceDesc previous = engine->PreviousDesc();
    // Mode 0 is the save screen and 1 the load screen. Just the load screen is given the previous
    // picture, and then only if that picture has pixels.
    int result = screen().Execute(mainWindow->m_hWnd, engine->BaseDesc(), engine->DisplayDesc(),
                                  mode == 1 && previous.pBits ? &previous : nullptr, g_app.m_pKeyManager,
                                  &mainWindow->m_HookList, mode);
    // Drops the steps before returning, since their lambdas refer to local variables of the
    // calling test.
    StopDriving();
    mainWindow->m_HookList.Remove(&screen());
    // The screen object belongs to the engine and serves the next Open as well, so the flag is not
    // left standing.
    screen().m_bCloseRequested = 0;
    return result;
  }
  // Press and release lie 60 ms apart and so fall into separate passes of the message loop; the
  // key is seen held in between.
  static std::vector<Step> Tap(DWORD at, Key key) {
    return {{at, [key] { SetKey(key, true); }}, {at + 60, [key] { SetKey(key, false); }}};
  }
  static std::vector<Step> ClickAt(DWORD at, POINT p) {
    return {{at,
             [=] {
               // The move comes first because SetButton takes its position from the cursor.
               MoveTo(p.x, p.y);
               SetButton(0, true);
             }},
            {at + 60, [] { SetButton(0, false); }}};
  }
  // Joins the parts as given and does not sort by time. The driver waits at a step that is not yet
  // due, so a part with earlier times placed behind it would run late.
  static std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  // Reads the box of the window and the 800x600 full screen; m_ScaledEdit has to be read directly.
  static std::string BoxText() {
    char text[128] = {};
    GetWindowTextA(screen().m_WindowEdit.m_hWnd, text, sizeof text);
    return text;
  }
};

TEST_F(SaveMode, WithoutSavesEverySlotShowsDashesAndTheBackgroundPreview) {
  std::vector<std::string> captions;
  uint32_t preview = 0, slot = 0, page = 0, quick = 0;
  // Samples at 200 ms, when the first frame is up, and leaves with Space at 300 ms. The lambda
  // writes to the variables above, which stay valid because Open drops its steps before it
  // returns.
  int result = Open(0, Join({{{200,
                               [&] {
                                 for (auto& s : screen().m_aSlots) captions.push_back(s.caption);
                                 preview = DisplayPx(500, 100);
                                 slot = DisplayPx(30, 400);
                                 page = DisplayPx(20, 340);
                                 quick = DisplayPx(700, 345);
                               }}},
                             Tap(300, Key::Space)}));
  EXPECT_EQ(result, 0);
  ASSERT_EQ(captions.size(), 10u);
  EXPECT_EQ(captions[0], "No.01 ----/--/-- --:--");
  EXPECT_EQ(captions[9], "No.10 ----/--/-- --:--");
  EXPECT_EQ(screen().m_nPage, 0);
  // kNoButton here means that no slot counts as newest.
  EXPECT_EQ(screen().m_nNewest, kNoButton);
  EXPECT_EQ(preview, BgPixel(500, 100) & 0xFFFFFF);
  EXPECT_TRUE(Near(slot, kSlotLooks[0]));
  EXPECT_TRUE(Near(page, kPageLooks[2]));  // the current page shows pressed
  // The save screen has no quick-save slot.
  EXPECT_EQ(quick, BgPixel(700, 345) & 0xFFFFFF);
  // Leaving restores the picture of the game.
  EXPECT_EQ(DisplayPx(400, 300), GamePixel(400, 300) & 0xFFFFFF);
  EXPECT_TRUE(g_saves.empty());
}

// The newest ordinary save is file 15, slot index 14, so the screen has to open on page index 14 /
// 10 = 1 with that slot in row 14 % 10 = 4.
TEST_F(SaveMode, CaptionsComeFromTheSlotFilesAndTheNewestPageOpens) {
  const time_t t0 = 1700000000;
  PutSlot(1, "memo one", "first comment", t0);
  PutSlot(15, "memo", "newest", t0 + 3600);
  // Not a saved game by its first word, and a comment of 32 bytes whose
  // byte 30 starts a two-byte character: it still shows, cut before it.
  PutSlot(16, "x", std::string(30, 'a') + "\x82\xa0", t0, 7);
  PutSlot(0, "last", "slot ninety-nine", t0 - 60);
  PutSlot(101, "quick", "", t0 + 7200);  // the quick-save file never counts as newest
  PutSlot(3, "short", "", t0, 1, 20);    // a file too short for a comment
  std::vector<std::string> page2, page10;
  std::string comment16;
  uint32_t mark = 0, markOther = 0;
  int result = Open(0, Join({{{200,
                               [&] {
                                 for (auto& s : screen().m_aSlots) page2.push_back(s.caption);
                                 comment16 = screen().m_aSlots[5].comment;
                                 // The mark starts 328 right and 27 down from the corner of the
                                 // row; 20 and 5 more hit the middle of its 40x10 pixels.
                                 mark = DisplayPx(13 + 328 + 20, 545 + 27 + 5);  // slot 14 is row 4
                                 // The same spot in row 5, the first of the right column, where
                                 // the plain slot look must show.
                                 markOther = DisplayPx(404 + 328 + 20, 369 + 27 + 5);
                               }}},
                             ClickAt(300, Centre(19)),
                             {{600, [&] {
                                 // By now the click on the tenth page button at 300 ms has taken
                                 // effect, so the same ten entries hold slots 90 to 99.
                                 for (auto& s : screen().m_aSlots) page10.push_back(s.caption);
                               }}},
                             ClickAt(700, Centre(20))}));
  EXPECT_EQ(result, 0);
  ASSERT_EQ(page2.size(), 10u);
  EXPECT_EQ(page2[4], Caption("No.15", t0 + 3600));
  EXPECT_EQ(page2[5], Caption("No.16", t0));
  EXPECT_EQ(comment16, std::string(30, 'a'));
  EXPECT_EQ(page2[0], "No.11 ----/--/-- --:--");
  EXPECT_TRUE(Near(mark, kMark));
  EXPECT_TRUE(Near(markOther, kSlotLooks[0]));
  ASSERT_EQ(page10.size(), 10u);
  // The last row of the last page is slot 99, whose label wraps to No.00.
  EXPECT_EQ(page10[9], Caption("No.00", t0 - 60));
  EXPECT_STREQ(screen().m_aSlots[9].memo, "last");
  EXPECT_EQ(screen().m_Quick.caption, Caption("QSave:", t0 + 7200));
  // A zero-based slot index. File 101 is an hour younger than file 15 and still does not take its
  // place.
  EXPECT_EQ(screen().m_nNewest, 14);
}

// A comment shows as the player typed it: "@" and the character after it
// are two characters there, not the escape of a picture glyph ("@[" showed
// a heart), and an "@" before a two-byte character leaves it whole.
TEST_F(SaveMode, ACommentShowsAsTyped) {
  const time_t t0 = 1700000000;
  const char typed[] = "@[@\x82\xa0";  // "@[@" and a hiragana
  PutSlot(1, "m", typed, t0);
  PutSlot(2, "m", "", t0);
  // The font is shared by the whole test program, so it is set up only if nothing has done so yet.
  if (!g_AntiFont.m_bInit) InitAntiFont(g_hdcWindow, mainWindow->m_hWnd);
  // Starts at -1 so that the test fails if the step never runs; the step sets it to 0 before it
  // counts.
  int differing = -1;
  Open(0, Join({{{200,
                  [&] {
                    // Row 0's comment as its characters one by one (a single-
                    // byte one 1 + half a cell wide, a two-byte one a cell) over
                    // the look of row 1, which has no comment; up to where the
                    // newest slot's mark lies.
                    const ButtonInfo& row0 = g_aSaveModeButtons[0];
                    const ButtonInfo& row1 = g_aSaveModeButtons[1];
                    // The comment text begins 63 right and 22 down from the corner of the row, and
                    // the mark begins at 328, which leaves 265 columns to compare.
                    const int left = row0.x + 63, top = row0.y + 22, width = 328 - 63;
                    const int rows = g_AntiFont.m_nSize;
                    // A copy of the whole screen, so that DrawText can work on it with the same
                    // coordinates as on the real one.
                    std::vector<BYTE> expected(g_pPixScreen, g_pPixScreen + 800 * 600 * 4);
                    // Covers the comment of row 0 with the same strip of row 1, giving the bare
                    // button look to draw on.
                    for (int y = 0; y < rows; y++)
                      memcpy(&expected[((size_t)(top + y) * 800 + left) * 4],
                             g_pPixScreen + ((size_t)(row1.y + 22 + y) * 800 + left) * 4, (size_t)width * 4);
                    int x = left;
                    for (int i = 0; typed[i];) {
                      // A byte from 0x80 up starts a two-byte character here. The typed text
                      // therefore splits into "@", "[", "@" and one pair, with the pair drawn 3 *
                      // (1 + m_nCellWidth / 2) to the right of the first.
                      const int n = (BYTE)typed[i] >= 0x80 ? 2 : 1;
                      // Passing one character at a time keeps "@" and "[" in separate calls, so
                      // DrawText has no chance to read them as one glyph escape.
                      g_AntiFont.DrawText(expected.data(), 0xFFFFFF, x, top, typed + i, n);
                      x += n == 2 ? g_AntiFont.m_nCellWidth : 1 + g_AntiFont.m_nCellWidth / 2;
                      i += n;
                    }
                    differing = 0;
                    for (int y = top; y < top + rows; y++)
                      for (int x = left; x < left + width; x++) {
                        uint32_t want;
                        memcpy(&want, &expected[((size_t)y * 800 + x) * 4], 4);
                        if (!Near(DisplayPx(x, y), want & 0xFFFFFF)) differing++;
                      }
                  }}},
                ClickAt(300, Centre(20))}));
  EXPECT_EQ(differing, 0);
}

TEST_F(SaveMode, HoverShowsTheLooksAndTheThumbnail) {
  const time_t t0 = 1700000000;
  PutSlot(2, "m", "c", t0);
  PutThumbnail(2, 0x123456);
  uint32_t onSlot = 0, slotLook = 0, onPage = 0, pageLook = 0, empty = 0, currentPage = 0;
  // Each step first samples what the move of the step before has brought up and then moves on,
  // which gives the screen 200 ms to redraw. The point (500, 100) lies in the preview.
  Open(0, {{100, [] { MoveTo(Centre(1).x, Centre(1).y); }},
           {300,
            [&] {
              onSlot = DisplayPx(500, 100);
              slotLook = DisplayPx(30, 420);
              MoveTo(Centre(12).x, Centre(12).y);
            }},
           {500,
            [&] {
              onPage = DisplayPx(500, 100);
              pageLook = DisplayPx(112, 335);
              MoveTo(Centre(10).x, Centre(10).y);
            }},
           {700,
            [&] {
              // The button of the current page keeps its pressed look even with the pointer on it.
              currentPage = DisplayPx(16, 335);
              MoveTo(5, 5);
            }},
           {900, [&] { empty = DisplayPx(500, 100); }},
           {1000, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }}});
  EXPECT_EQ(onSlot, 0x123456u);
  EXPECT_TRUE(Near(slotLook, kSlotLooks[1]));
  EXPECT_EQ(onPage, 0x123456u);  // a page button leaves the preview alone
  EXPECT_TRUE(Near(pageLook, kPageLooks[1]));
  EXPECT_TRUE(Near(currentPage, kPageLooks[2]));
  EXPECT_EQ(empty, BgPixel(500, 100) & 0xFFFFFF);
}

TEST_F(SaveMode, ArrowKeysMoveBetweenSlotsPagesAndTheQuickSlot) {
  // A key moves the pointer itself to the next row. From nowhere Down goes to row 0; Up from there
  // goes to the first page button, row 10, and Right twice to row 12. Left from row 0 reaches the
  // quick slot on the load screen and stays put on the save screen, which has none.
  struct Case {
    int mode;
    std::vector<Key> keys;
    int row;  // where the pointer ends, -1: where it started (nothing hovered)
  } cases[] = {
      {0, {Key::Down}, 0},
      {0, {Key::Down, Key::Down, Key::Down, Key::Down, Key::Down, Key::Down}, 5},
      {0, {Key::Down, Key::Up}, 10},
      {0, {Key::Down, Key::Left}, 0},
      {1, {Key::Down, Key::Left}, kQuickSaveRow},
      {1, {Key::Down, Key::Left, Key::Down}, 20},
      {0, {Key::Down, Key::Up, Key::Right, Key::Right}, 12},
  };
  for (Case& c : cases) {
    // Every case starts with the pointer off all rows; a position left by the case before would
    // change where the first key leads.
    MoveTo(5, 5);
    std::vector<Step> steps;
    DWORD at = 100;
    for (Key k : c.keys) {
      auto tap = Tap(at, k);
      steps.insert(steps.end(), tap.begin(), tap.end());
      // 200 ms for each key leaves room for the release 60 ms after the press, so a repeated key
      // counts as a new press.
      at += 200;
    }
    POINT end{};
    // The fixture turns the cursor glide off, so the pointer is already on its row when it is read
    // here.
    steps.push_back({at, [&] { GetCursorGamePos(&end); }});
    steps.push_back({at + 50, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }});
    Open(c.mode, steps);
    ReleaseAll();
    EXPECT_EQ(end.x, Centre(c.row).x) << c.row;
    EXPECT_EQ(end.y, Centre(c.row).y) << c.row;
  }
}

TEST_F(SaveMode, DefaultCommentTypedCommentAndTheSave) {
  const time_t t0 = 1700000000;
  PutSlot(1, "Memo Of Slot", "memo of slot", t0);  // equal to its memo but for case
  PutSlot(2, "memo", "own words", t0);
  // Row 0 holds a comment that repeats its memo, so it gives way to the memo of the running game;
  // row 1 has words of the player, which are kept; row 4 is empty and gets the running memo too.
  struct Case {
    int row;
    const char* offered;
  } cases[] = {{0, "Chapter One"}, {1, "own words"}, {4, "Chapter One"}};
  for (Case& c : cases) {
    std::string offered;
    DWORD a = 0, b = 0;
    int result = Open(0, Join({ClickAt(100, Centre(c.row)),
                               {{400,
                                 [&] {
                                   offered = BoxText();
                                   // EM_GETSEL writes the start and end of the selection through
                                   // the two pointers.
                                   SendMessageA(screen().m_WindowEdit.m_hWnd, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
                                 }}},
                               ClickAt(500, {476, 338}), Tap(800, Key::Space)}));
    ReleaseAll();
    EXPECT_EQ(result, 0) << c.row;
    EXPECT_EQ(offered, c.offered) << c.row;
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, strlen(c.offered)) << "the whole text is selected";
    EXPECT_TRUE(g_saves.empty()) << "no answers no";
  }

  // Typed text replaces the selection; 40 bytes leave 31. Return in the box
  // does not save: the focus leaves the box (the pointer would glide to yes);
  // a decide with the pointer on yes saves.
  std::string typed;
  // Both stay 0, and so fail the checks below, if the step at 1000 ms does not run.
  int focusIsMain = 0, openAfterReturn = 0;
  // Return at 700 ms goes to the box and merely takes the focus out of it. The step at 1000 ms
  // checks that nothing was saved and puts the pointer on yes, so that Return at 1200 ms is a
  // decide.
  int result = Open(0, Join({ClickAt(100, Centre(3)), {{400, [] { Type(std::string(40, 'k').c_str()); }}},
                             {{600, [&] { typed = BoxText(); }}}, Tap(700, Key::Return),
                             {{1000,
                               [&] {
                                 focusIsMain = GetFocus() == mainWindow->m_hWnd;
                                 openAfterReturn = IsWindowVisible(screen().m_WindowEdit.m_hWnd) && g_saves.empty();
                                 MoveTo(324, 338);
                               }}},
                             Tap(1200, Key::Return), Tap(1600, Key::Space)}));
  ReleaseAll();
  // The comment field of a slot file has 32 bytes, which leaves 31 for text and one for the ending
  // zero.
  EXPECT_EQ(typed, std::string(31, 'k'));
  EXPECT_EQ(focusIsMain, 1);
  EXPECT_EQ(openAfterReturn, 1);
  // Execute returns the slot index plus one, so slot 3 gives 4 and 0 is free to mean that nothing
  // was saved.
  EXPECT_EQ(result, 4);
  ASSERT_EQ(g_saves.size(), 1u);
  EXPECT_EQ(g_saves[0].slot, 3);
  EXPECT_EQ(g_saves[0].comment, std::string(31, 'k'));
  EXPECT_EQ(g_szSaveComment[0], 0);
  ASSERT_EQ(g_saves[0].width, 400);
  ASSERT_EQ(g_saves[0].height, 300);
  // The thumbnail is the game picture as it was at entry (kept in the back
  // buffer), 2x2 averaged.
  for (auto [x, y] : {std::pair{0, 0}, {123, 77}, {399, 299}}) {
    uint32_t want = 0;
    // Averages blue, green and red separately and drops the remainder. For thumbnail pixel (0, 0)
    // the four blues are 30, 31, 31 and 32, sum 124, which gives 31; red is 40 and green 60, so
    // the pixel is 0x283C1F. The top byte is expected to be 0.
    for (int shift = 0; shift < 24; shift += 8) {
      int sum = 0;
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) sum += (int)(GamePixel(2 * x + dx, 2 * y + dy) >> shift & 0xFF);
      want |= (uint32_t)(sum >> 2) << shift;
    }
    EXPECT_EQ(g_saves[0].pixels[y * 400 + x], want) << x << "," << y;
  }
  // The screen notes the new save itself; the recorder wrote no file from which it could have been
  // read.
  EXPECT_EQ(screen().m_nNewest, 3);
  EXPECT_EQ(BoxText(), "") << "the hidden box is empty";
  EXPECT_FALSE(IsWindowVisible(screen().m_WindowEdit.m_hWnd));
}

TEST_F(SaveMode, CancelInTheBoxKeepsThePanelAndAFailedSaveToo) {
  g_saveResult = 0;
  // -1 tells a step that did not run from a flag that was read as 0.
  int answeredEarly = -1, stillOpen = -1;
  // Space at 400 ms is typed into the box, which has the focus, and answers nothing. The click on
  // yes saves and fails. Tab then takes the focus out of the box, so Space at 1300 ms closes the
  // panel and Space at 1600 ms leaves the screen.
  int result = Open(0, Join({ClickAt(100, Centre(0)), Tap(400, Key::Space),
                             {{600, [&] { answeredEarly = screen().m_nPanelAnswer; }}},
                             ClickAt(700, {324, 338}),
                             {{1000, [&] { stillOpen = IsWindowVisible(screen().m_WindowEdit.m_hWnd); }}},
                             Tap(1100, Key::Tab), Tap(1300, Key::Space), Tap(1600, Key::Space)}));
  ReleaseAll();
  EXPECT_EQ(answeredEarly, 0);
  // The failed save is not tried again.
  EXPECT_EQ(g_saves.size(), 1u);
  EXPECT_EQ(stillOpen, 1);
  EXPECT_EQ(result, 0);
}

TEST_F(SaveMode, LoadScreenLoadsOnlyExistingSlotsAndTheQuickSlot) {
  const time_t t0 = 1700000000;
  PutSlot(2, "m", "c", t0);
  PutSlot(101, "q", "", t0);
  // An empty slot does nothing; an existing one asks and loads.
  int result = Open(1, Join({ClickAt(100, Centre(0)), {{300, [&] {
                                                          // Both signs that no panel came up for the empty
                                                          // slot: no answer is pending, and the point (300,
                                                          // 250), which the panel would cover, has another
                                                          // colour.
                                                          EXPECT_EQ(screen().m_nPanelAnswer, 0);
                                                          EXPECT_FALSE(Near(DisplayPx(300, 250), kPanel));
                                                        }}},
                             ClickAt(400, Centre(1)), {{700, [&] { EXPECT_TRUE(Near(DisplayPx(300, 250), kPanel)); }}},
                             ClickAt(800, {324, 338})}));
  ReleaseAll();
  EXPECT_EQ(result, 2);
  ASSERT_EQ(g_loads.size(), 1u);
  // Slot index 1 is file 2. The second argument is 0, the panel having asked already.
  EXPECT_EQ(g_loads[0], (std::pair<int, int>{1, 0}));
  EXPECT_EQ(engine->m_bLoadAllowed, 1);

  g_loads.clear();
  // The quick slot reads its thumbnail from file101c.dat.
  PutThumbnail(101, 0x445566);
  uint32_t quickPreview = 0;
  result = Open(1, Join({{{50, [] { MoveTo(Centre(kQuickSaveRow).x, Centre(kQuickSaveRow).y); }},
                          {200, [&] { quickPreview = DisplayPx(500, 100); }}},
                         ClickAt(300, Centre(kQuickSaveRow)), ClickAt(600, {324, 338})}));
  EXPECT_EQ(quickPreview, 0x445566u) << "the quick-save slot's own thumbnail";
  ReleaseAll();
  // Slot 100 plus one, by the same rule as for ordinary slots.
  EXPECT_EQ(result, 101);
  ASSERT_EQ(g_loads.size(), 1u);
  EXPECT_EQ(g_loads[0].first, kQuickSaveSlot);

  // A failed load keeps the panel open; no answers no.
  g_loads.clear();
  g_loadResult = 0;
  // The click on yes at 400 ms fails to load and leaves the panel up, so the click on no at 700 ms
  // still finds it; Space then leaves the screen.
  result = Open(1, Join({ClickAt(100, Centre(1)), ClickAt(400, {324, 338}), ClickAt(700, {476, 338}),
                         Tap(900, Key::Space)}));
  ReleaseAll();
  EXPECT_EQ(g_loads.size(), 1u);
  EXPECT_EQ(result, 0);
}

TEST_F(SaveMode, QuickSaveWritesSlot100WithoutCommentAndShowsNothing) {
  // No screen is opened here, so the thumbnail comes from the display as it stands.
  FillDisplay([](int x, int y) { return GamePixel(x, y); });
  engine->m_bSaveAllowed = 0;
  engine->QuickSave();
  EXPECT_TRUE(g_saves.empty()) << "not while saving is not allowed";
  engine->m_bSaveAllowed = 1;
  // A comment still in the buffer must not end up in the quick save.
  snprintf(g_szSaveComment, sizeof g_szSaveComment, "%s", "left over");
  engine->QuickSave();
  // The engine is shared by all screen tests, so the permission is taken back at once.
  engine->m_bSaveAllowed = 0;
  ASSERT_EQ(g_saves.size(), 1u);
  EXPECT_EQ(g_saves[0].slot, kQuickSaveSlot);
  EXPECT_EQ(g_saves[0].comment, "");
  // Thumbnail pixel (200, 150) averages the 2x2 block at (400, 300). Its blues are 130, 131, 131
  // and 132, so 131 is one off the single pixel it is compared with.
  EXPECT_TRUE(Near(g_saves[0].pixels[150 * 400 + 200], GamePixel(400, 300), 2));
  EXPECT_EQ(screen().m_nResult, 101);
  EXPECT_EQ(DisplayPx(400, 300), GamePixel(400, 300) & 0xFFFFFF);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveMode, TheTypedTextMovesToTheBoxOfTheNewDisplayMode) {
  CSaveMode& s = screen();
  // Box 101 lies where the scaled picture puts the comment on the 1024x768
  // desktop.
  POINT at{};
  SIZE size{};
  s.m_ScaledEdit.GetPos(&at);
  s.m_ScaledEdit.GetSize(&size);
  EXPECT_EQ(at.x, 360);
  EXPECT_EQ(at.y, 373);
  EXPECT_EQ(size.cx, 302);
  EXPECT_EQ(size.cy, 25);
  // Nothing moves while no box is shown.
  s.SwitchCommentEdit(0);
  EXPECT_FALSE(IsWindowVisible(s.m_ScaledEdit.m_hWnd));

  // No screen is running, so the state of an open panel is set by hand: a visible box and the flag
  // that says so.
  s.m_WindowEdit.Show(SW_SHOW);
  s.m_bEditShown = 1;
  SetWindowTextA(s.m_WindowEdit.m_hWnd, "typed so far");
  // Mode 1 uses m_ScaledEdit, modes 0 and 2 use m_WindowEdit. The mode changes before
  // SwitchCommentEdit is called, as it would by then be in force.
  g_nDisplayMode = 1;
  s.SwitchCommentEdit(0);
  char text[64] = {};
  GetWindowTextA(s.m_ScaledEdit.m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "typed so far");
  EXPECT_TRUE(IsWindowVisible(s.m_ScaledEdit.m_hWnd));
  EXPECT_FALSE(IsWindowVisible(s.m_WindowEdit.m_hWnd));
  EXPECT_EQ(BoxText(), "");
  EXPECT_EQ(s.CurrentCommentEdit(), &s.m_ScaledEdit);
  g_nDisplayMode = 0;
  s.SwitchCommentEdit(1);
  EXPECT_EQ(BoxText(), "typed so far");
  s.HideCommentEdits();
  EXPECT_EQ(BoxText(), "");
  EXPECT_EQ(GetFocus(), mainWindow->m_hWnd);
}

// Every move between the display modes keeps the comment: its text, its
// selection and whether the box has the focus. The window and the 800x600
// full screen share box 100.
TEST_F(SaveMode, EveryDisplayModeChangeKeepsTheTextTheSelectionAndTheFocus) {
  CSaveMode& s = screen();
  // All six moves between the three modes, each run with the focus in the box and outside it.
  const int moves[][2] = {{0, 1}, {1, 0}, {0, 2}, {2, 0}, {1, 2}, {2, 1}};
  for (const auto& move : moves)
    for (int focused : {1, 0}) {
      SCOPED_TRACE(std::to_string(move[0]) + " to " + std::to_string(move[1]) + (focused ? ", box" : ", panel"));
      g_nDisplayMode = move[0];
      // Has to be fetched before the mode changes, because CurrentCommentEdit goes by
      // g_nDisplayMode.
      CChildEditWnd* from = s.CurrentCommentEdit();
      from->Show(SW_SHOW);
      s.m_bEditShown = 1;
      SetWindowTextA(from->m_hWnd, "harbour light");
      // Selects characters 3 to 6, "bour"; the end position 7 is not part of the selection.
      SendMessageA(from->m_hWnd, EM_SETSEL, 3, 7);
      // Show gives the box the focus, so the other case has to take it away again.
      if (!focused) SetFocus(mainWindow->m_hWnd);
      g_nDisplayMode = move[1];
      s.SwitchCommentEdit(move[1] != 1 ? 1 : 0);
      CChildEditWnd* to = s.CurrentCommentEdit();
      char text[64] = {};
      GetWindowTextA(to->m_hWnd, text, sizeof text);
      EXPECT_STREQ(text, "harbour light");
      DWORD a = 0, b = 0;
      SendMessageA(to->m_hWnd, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
      EXPECT_EQ(a, 3u);
      EXPECT_EQ(b, 7u);
      EXPECT_EQ(to->HasFocus(), focused);
      EXPECT_TRUE(IsWindowVisible(to->m_hWnd));
      // Between modes 0 and 2 the box stays the same one, and the scaled box must remain hidden.
      CChildEditWnd* other = to == &s.m_WindowEdit ? &s.m_ScaledEdit : &s.m_WindowEdit;
      EXPECT_FALSE(IsWindowVisible(other->m_hWnd));
      // Empties and hides the boxes, so that the next round cannot pass on text left by this one.
      s.HideCommentEdits();
    }
  g_nDisplayMode = 0;
}

TEST(SaveThumbnail, HalfQuarterOrStretched) {
  struct Case {
    int w, h;
    // The source pixel(s) that make thumbnail pixel (1, 1): block size, or
    // 0 for the nearest neighbour at (nx, ny).
    int block, nx, ny;
  } cases[] = {{800, 600, 2, 0, 0}, {1600, 1200, 4, 0, 0}, {1024, 768, 0, 3, 3}, {400, 300, 0, 1, 1}};
  for (Case& c : cases) {
    CBuffer source, capture;
    ASSERT_EQ(source.Create(1, c.w, c.h), 0);
    ASSERT_EQ(capture.Create(1, 400, 300), 0);
    uint32_t* s = reinterpret_cast<uint32_t*>(source.m_pPixels);
    // The pattern lies in green alone, so a single sum gives the expected value. The top byte is
    // 255 in the source, which shows whether it leaks into the thumbnail.
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) s[y * c.w + x] = 0xFF000000u | (uint32_t)((x * 7 + y * 3) & 0xFF) << 8;
    MakeThumbnail(&capture, &source, c.w, c.h);
    uint32_t got = reinterpret_cast<uint32_t*>(capture.m_pPixels)[1 * 400 + 1];
    uint32_t want;
    // For 800x600 the block of thumbnail pixel (1, 1) starts at (2, 2): 20 + 27 + 23 + 30 = 100,
    // divided by 4 is 25, so 0x1900 is wanted. For 1024x768 the pixel at (3, 3) gives 21 + 9 = 30,
    // 0x1E00.
    if (c.block) {
      int sum = 0;
      for (int dy = 0; dy < c.block; dy++)
        for (int dx = 0; dx < c.block; dx++) sum += ((c.block + dx) * 7 + (c.block + dy) * 3) & 0xFF;
      want = (uint32_t)(sum / (c.block * c.block)) << 8;
    } else {
      want = (uint32_t)((c.nx * 7 + c.ny * 3) & 0xFF) << 8;
    }
    EXPECT_EQ(got, want) << c.w << "x" << c.h << " (the fourth byte stays 0)";
    source.Destroy();
    capture.Destroy();
  }
}

// ---- the comment edit box ---------------------------------------------------------------
class CommentBox : public ScreenTest {};

TEST_F(CommentBox, HidingEmptiesTabReturnAndAltGoToTheMainWindow) {
  CChildEditWnd box;
  ASSERT_EQ(box.CreateEdit(mainWindow->m_hWnd, 10, 20, 200, 20, 77), 1);
  EXPECT_FALSE(IsWindowVisible(box.m_hWnd));
  EXPECT_FALSE(IsWindowEnabled(box.m_hWnd));
  LOGFONTA font{};
  ASSERT_GT(GetObjectA(box.m_hFont, sizeof font, &font), 0);
  EXPECT_EQ(font.lfHeight, 16) << "4 pixels less than the box";
  EXPECT_EQ(font.lfWeight, FW_BOLD);

  box.Show(SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(box.m_hWnd));
  EXPECT_TRUE(box.HasFocus());
  SetWindowTextA(box.m_hWnd, "kept?");
  // Hiding is what empties the box; the text is read after showing it again, so a box that merely
  // became invisible would fail.
  box.Show(SW_HIDE);
  box.Show(SW_SHOW);
  char text[32] = {};
  GetWindowTextA(box.m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "");

  // Keys typed in the box: Tab and Return are not inserted but reach the
  // main window as key presses, Alt combinations as system keys.
  struct Seen : IWinHook {
    // Key presses alone are noted, and the hook returns 0 for all messages.
    std::vector<std::pair<UINT, WPARAM>> keys;
    LRESULT OnMessage(HWND, UINT msg, WPARAM wParam, LPARAM) override {
      if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) keys.push_back({msg, wParam});
      return 0;
    }
  } seen;
  mainWindow->m_HookList.Add(&seen);
  Type("ab");
  for (Key k : {Key::Tab, Key::Return}) {
    SetKey(k, true);
    SetKey(k, false);
  }
  SetKey(Key::LAlt, true);
  SetKey(Key::X, true);
  SetKey(Key::X, false);
  SetKey(Key::LAlt, false);
  MSG m;
  // TranslateMessage has to run here: it makes the character messages of Tab and Return, without
  // which the check that they insert nothing would prove nothing.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // The hook is a local object, so the list must let go of it before the test ends.
  mainWindow->m_HookList.Remove(&seen);
  GetWindowTextA(box.m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "ab");
  std::vector<std::pair<UINT, WPARAM>> want{{WM_KEYDOWN, VK_TAB}, {WM_KEYDOWN, VK_RETURN}, {WM_SYSKEYDOWN, VK_MENU},
                                            {WM_SYSKEYDOWN, 'X'}};
  // Compares the full list in order, so an extra or repeated key press fails as well.
  EXPECT_EQ(seen.keys, want);

  // A composition: composing while it runs, and the box repaints at its end.
  ASSERT_NE(box.m_pIME, nullptr);
  SendMessageA(box.m_hWnd, WM_IME_STARTCOMPOSITION, 0, 0);
  EXPECT_EQ(IsEditImeComposing(&box), 1);
  // Clears any repaint still due, so that a WM_PAINT found below stems from the end of the
  // composition.
  ValidateRect(box.m_hWnd, nullptr);
  SendMessageA(box.m_hWnd, WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_EQ(IsEditImeComposing(&box), 0);
  bool repaint = false;
  // A paint message keeps coming back until the window has painted, so dispatching it is also what
  // lets this loop end.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT && m.hwnd == box.m_hWnd) repaint = true;
    DispatchMessageA(&m);
  }
  EXPECT_TRUE(repaint);
  box.Show(SW_HIDE);
  // Moves the focus to the main window before the box that may hold it is destroyed.
  mainWindow->SetFocus();
  box.Destroy();
  EXPECT_FALSE(IsWindow(box.m_hWnd));
}

}  // namespace
