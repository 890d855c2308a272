// The CG gallery, its viewer and the scene replay: the list files' counts
// kept to what the files hold, seen and locked cells, paging, the viewer
// stepping through an item's seen pictures and leaving, a missing picture,
// the replay's answer in `reg` and its remembered page, and the arrow moves.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/key_manager.h"
#include "scene/scene.h"
#include "screens/cg_mode.h"
#include "screens/config.h"
#include "screens/h_mode.h"
#include "screens_fixture.h"
#include "script/frame.h"
#include "script/lists.h"

namespace {

using plat::Key;
using screens_test::Near;
using screens_test::ScreenTest;
using screens_test::Step;

constexpr uint32_t kBack = 0x203040, kBack1 = 0x402010, kLocked = 0x808080;
constexpr uint32_t kPageNormal = 0x00C000, kPageHover = 0x0000C0, kPagePressed = 0xC00000;
constexpr uint32_t kPicture1 = 0xC08040, kPicture3 = 0x40A0E0;

// The colour of sheet cell k of page p.
uint32_t Cell(int page, int k) { return (uint32_t)(0x30 + 0x10 * k) << 16 | (uint32_t)(0x40 + 0x60 * page) << 8 | 0x20; }

uint32_t Darkened(uint32_t c, int level = 128) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int s = (int)(c >> shift & 0xFF);
    out |= (uint32_t)(s + ((0 - s) * level >> 8)) << shift;
  }
  return out;
}

imagegen::Bytes Solid(int w, int h, uint32_t colour, bool abm) {
  imagegen::Picture p(w, h, 0xFF000000u | colour);
  return abm ? imagegen::WriteAbm32(p) : imagegen::WriteBmp24(p);
}

imagegen::Bytes Sheet(int page) {
  imagegen::Picture p(480, 360);
  for (int y = 0; y < 360; y++)
    for (int x = 0; x < 480; x++) p.At(x, y) = 0xFF000000u | Cell(page, (y / 120) * 3 + x / 160);
  return imagegen::WriteBmp24(p);
}

// The chip: page tabs normal, hover and pressed in three colours; the
// return button's looks the same.
imagegen::Bytes Chip() {
  imagegen::Picture p(376, 288);
  for (int y = 192; y < 288; y++)
    for (int x = 0; x < 320; x++) p.At(x, y) = 0xFF000000u | (y >= 256 ? kPageNormal : y >= 224 ? kPageHover : kPagePressed);
  for (int y = 120; y < 192; y++)
    for (int x = 216; x < 288; x++) p.At(x, y) = 0xFF000000u | kPageNormal;
  return imagegen::WriteAbm32(p);
}

// The logged UTF-8 text of a literal (engine literals are CP932 here).
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct ListEntry {
  std::string name;
  int32_t number;  // group id (CG) or scene number (replay)
};

void PutWord(std::string& s, int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

std::string CgList(const std::vector<ListEntry>& entries, int32_t n, int32_t g) {
  std::string s;
  for (const ListEntry& e : entries) {
    std::string name = e.name;
    name.resize(32, '\0');
    s += name;
    PutWord(s, 0);
    PutWord(s, e.number);
    PutWord(s, 0);
    PutWord(s, 0);
  }
  PutWord(s, n);
  PutWord(s, g);
  return s;
}

std::string HmList(const std::vector<ListEntry>& entries, int32_t count) {
  std::string s;
  for (const ListEntry& e : entries) {
    std::string name = e.name;
    name.resize(32, '\0');
    s += name;
    PutWord(s, 0);
    PutWord(s, 0);
    PutWord(s, 0);
    PutWord(s, e.number);
  }
  PutWord(s, count);
  return s;
}

class Gallery : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    engine->m_pathRunning.Assign((gameDir + "/kiv").c_str());
    for (const char* prefix : {"cgm", "hm"}) {
      std::string p = prefix;
      PutPicture(p + (p == "cgm" ? "_bk0.bmp" : "_bk0.bmp"), Solid(800, 600, kBack, false));
      PutPicture(p + "_bk1.bmp", Solid(800, 600, kBack1, false));
      PutPicture(p + "_cp.abm", Chip());
      PutPicture(p + "_no.abm", Solid(160, 120, kLocked, true));
      PutPicture(p + "000.bmp", Sheet(0));
      PutPicture(p + "001.bmp", Sheet(1));
      PutPicture(p + "100.bmp", Sheet(1));
    }
    PutPicture("p1.bmp", Solid(800, 600, kPicture1, false));
    PutPicture("p3.abm", Solid(800, 600, kPicture3, true));
    // Album 0: item 0 of three pictures, items 1 to 9 of one each (two pages).
    std::vector<ListEntry> cg = {{"p1", 5}, {"p2", 5}, {"p3", 5}};
    for (int i = 1; i <= 9; i++) {
      const std::string number = std::to_string(i);
      cg.push_back({"x" + number, 100 + i});
    }
    PutList("cglist00.dat", CgList(cg, (int)cg.size(), 10));
    std::vector<ListEntry> hm;
    for (int i = 0; i < 10; i++) {
      const std::string number = std::to_string(i);
      hm.push_back({"hs" + number, 40 + i});
    }
    PutList("hmlist00.dat", HmList(hm, 10));
    ListClear(&g_pGlobalVarList);
    if (!ListFind(g_ScriptFrame.variables, "reg")) ListAppend("reg", &g_ScriptFrame.variables, '%', nullptr, nullptr);
    SwallowClosesFromHere();
  }
  void TearDown() override {
    ListClear(&g_pGlobalVarList);
    unlink((gameDir + "/cglist00.dat").c_str());
    unlink((gameDir + "/cglist01.dat").c_str());
    unlink((gameDir + "/hmlist00.dat").c_str());
    ScreenTest::TearDown();
  }
  static void PutList(const std::string& name, const std::string& bytes) {
    std::ofstream(gameDir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  static void Unlock(const char* name) {
    const int32_t one = 1;
    ListAppend(name, &g_pGlobalVarList, '%', &one, nullptr);
  }
  static int Reg() {
    NamedValue* reg = ListFind(g_ScriptFrame.variables, "reg");
    return reg && reg->tag == '%' ? *static_cast<int32_t*>(reg->value) : -999;
  }
  // Runs a screen through its runner with the test's steps; one still open
  // after 20 s is closed, so that a fault fails the test.
  void RunWith(void (CKivBase::*runner)(), std::vector<Step> steps) {
    steps.push_back(Step{20000, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }});
    Drive(steps);
    (engine->*runner)();
    ended = Elapsed();
    StopDriving();
  }
  static std::vector<Step> Click(DWORD at, int x, int y, int button = 0) {
    return {{at,
             [=] {
               MoveTo(x, y);
               SetButton(button, true);
             }},
            {at + 60, [button] { SetButton(button, false); }}};
  }
  static std::vector<Step> Tap(DWORD at, Key key) {
    return {{at, [key] { SetKey(key, true); }}, {at + 60, [key] { SetKey(key, false); }}};
  }
  static std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  // Cell k's centre on the screen.
  static int CellX(int k) { return g_aGalleryButtons[21 + k].x + 80; }
  static int CellY(int k) { return g_aGalleryButtons[21 + k].y + 60; }
  DWORD ended = 0;
};

TEST_F(Gallery, ListCountsAreKeptToWhatTheFilesHold) {
  // A CG list that claims 100 entries and 50 items holds 3 entries, 2 items.
  PutList("cglist00.dat", CgList({{"a", 1}, {"b", 1}, {"c", 2}}, 100, 50));
  CCGMode& cg = engine->m_CGMode;
  ASSERT_EQ(cg.LoadList(), 1);
  EXPECT_EQ(cg.m_nEntries, 3);
  EXPECT_EQ(cg.m_nGroups, 2);
  EXPECT_EQ(cg.FindGroupStart(1), 2);
  EXPECT_EQ(cg.FindGroupStart(2), -1);
  cg.FreeList();

  // Only the count word's lowest byte counts: 300 is 44, but never more
  // entries than the file holds.
  CHMode& hm = engine->m_HMode;
  std::vector<ListEntry> many(44, {"s", 1});
  PutList("hmlist00.dat", HmList(many, 300));
  ASSERT_EQ(hm.LoadList(), 1);
  EXPECT_EQ(hm.m_nEntries, 44);
  PutList("hmlist00.dat", HmList({{"s", 1}, {"t", 2}}, 300));
  ASSERT_EQ(hm.LoadList(), 1);
  EXPECT_EQ(hm.m_nEntries, 2);
  hm.FreeList();

  // No list at all: the message, and the gallery does not open.
  unlink((gameDir + "/cglist00.dat").c_str());
  RunWith(&CKivBase::RunCGMode, {});
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         U8(u8"box メッセージ | cglist.datのファイルデータ取得に失敗しました。 -> IDOK")}));
}

TEST_F(Gallery, AnItemIsARunOfOneGroupIdInTheListLoadedLast) {
  CCGMode& cg = engine->m_CGMode;
  // Group 1 comes back after group 2: a new item. The count word (10) is
  // kept to the 4 items there are.
  PutList("cglist00.dat", CgList({{"a", 1}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 1}, {"f", 3}}, 6, 10));
  ASSERT_EQ(cg.LoadList(), 1);
  EXPECT_EQ(cg.m_nGroups, 4);
  std::vector<int> starts;
  for (int g = -1; g <= 4; g++) starts.push_back(cg.FindGroupStart(g));
  EXPECT_EQ(starts, (std::vector<int>{-1, 0, 2, 3, 5, -1}));

  // A shorter list read after it has only its own items; none once freed.
  PutList("cglist00.dat", CgList({{"x", 7}, {"y", 7}}, 2, 1));
  ASSERT_EQ(cg.LoadList(), 1);
  EXPECT_EQ(cg.FindGroupStart(0), 0);
  EXPECT_EQ(cg.FindGroupStart(1), -1);
  cg.FreeList();
  EXPECT_EQ(cg.FindGroupStart(0), -1);
}

TEST_F(Gallery, CgPageShowsSeenAndLockedCellsAndPages) {
  Unlock("P1");  // the name matches in any letter case
  Unlock("p3");
  uint32_t seen = 0, locked = 0, currentTab = 0, otherTab = 0, page1Cell = 0, emptyCell = 0;
  int counts[3] = {}, offeredEmpty = 1;
  RunWith(&CKivBase::RunCGMode,
          Join({{{1000,
                  [&] {
                    seen = DisplayPx(CellX(0) - 70, CellY(0) + 50);
                    locked = DisplayPx(CellX(1), CellY(1));
                    currentTab = DisplayPx(245 + 16, 36);
                    otherTab = DisplayPx(293 + 16, 36);
                    CCGMode& cg = engine->m_CGMode;
                    counts[0] = cg.m_abAnySeen[0];
                    counts[1] = cg.m_anSeen[0];
                    counts[2] = cg.m_anTotal[0];
                  }}},
                Click(1100, 293 + 16, 36),
                {{1600,
                  [&] {
                    page1Cell = DisplayPx(CellX(0), CellY(0));
                    emptyCell = DisplayPx(CellX(1), CellY(1));
                    offeredEmpty = engine->m_CGMode.IsOffered(22);
                  }}},
                Click(1700, 400, 300, 1)}));
  EXPECT_EQ(engine->m_CGMode.m_nResult, 0);
  EXPECT_LT(ended, 3000u);
  EXPECT_TRUE(Near(seen, Darkened(Cell(0, 0)))) << std::hex << seen;
  EXPECT_TRUE(Near(locked, Darkened(kLocked))) << std::hex << locked;
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 2);
  EXPECT_EQ(counts[2], 3);
  EXPECT_TRUE(Near(currentTab, kPagePressed)) << std::hex << currentTab;
  EXPECT_TRUE(Near(otherTab, kPageNormal)) << std::hex << otherTab;
  // Page 2 holds item 9 (locked) alone; the other cells are empty and not
  // offered.
  EXPECT_TRUE(Near(page1Cell, Darkened(kLocked))) << std::hex << page1Cell;
  EXPECT_EQ(emptyCell, kBack);
  EXPECT_EQ(offeredEmpty, 0);
}

TEST_F(Gallery, ViewerShowsTheSeenPicturesOfTheItemThenTheGallery) {
  // Of the item's three pictures the first and the third are seen.
  Unlock("p1");
  Unlock("p3");
  uint32_t first = 0, third = 0, back = 0, afterCancel = 0, picture = 0;
  RunWith(&CKivBase::RunCGMode,
          Join({Click(800, CellX(0), CellY(0)),
                {{2000, [&] { first = DisplayPx(400, 300); }}},
                Tap(2100, Key::Return),
                {{3000, [&] { third = DisplayPx(400, 300); }}},
                Tap(3100, Key::Return),
                {{4000, [&] { back = DisplayPx(CellX(0) - 70, CellY(0) + 50); }}},
                // Again, and left with cancel.
                Click(4100, CellX(0), CellY(0)),
                {{5300, [&] { picture = DisplayPx(400, 300); }}},
                Tap(5400, Key::Space),
                {{6400, [&] { afterCancel = DisplayPx(CellX(1), CellY(1)); }}},
                Tap(6500, Key::Space)}));
  EXPECT_EQ(engine->m_CGMode.m_nResult, 0);
  EXPECT_LT(ended, 8000u);
  EXPECT_EQ(first, kPicture1);
  EXPECT_EQ(third, kPicture3);
  EXPECT_EQ(picture, kPicture1);
  // Back on the page, the chosen cell under the pointer (hover tint).
  EXPECT_TRUE(Near(back, Darkened(Cell(0, 0), 64))) << std::hex << back;
  EXPECT_TRUE(Near(afterCancel, Darkened(kLocked))) << std::hex << afterCancel;
}

TEST_F(Gallery, ViewerOfAMissingPictureEndsTheGallery) {
  Unlock("x1");  // item 1: "x1" has no picture file
  RunWith(&CKivBase::RunCGMode, Click(800, CellX(1), CellY(1)));
  EXPECT_EQ(engine->m_CGMode.m_nResult, -1);
  EXPECT_LT(ended, 3000u);
}

TEST_F(Gallery, ReplayAnswersTheSceneNumberAndRemembersItsPage) {
  Unlock("hs9");  // entry 9: page 2, slot 0, scene 49
  g_nMessageMode = MM_SKIP;
  RunWith(&CKivBase::RunHMode, Join({Click(800, 293 + 16, 36), Click(1300, CellX(1), CellY(1)),  // locked: nothing
                                     Click(1700, CellX(0), CellY(0))}));
  EXPECT_EQ(engine->m_HMode.m_nResult, 0);
  EXPECT_EQ(Reg(), 49);
  EXPECT_EQ(engine->m_HMode.m_nCurrentPage, 1);
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
  EXPECT_LT(ended, 3000u);

  // Reopened on page 2; leaving with cancel answers -1 and forgets the page.
  uint32_t cell = 0;
  RunWith(&CKivBase::RunHMode,
          Join({{{800, [&] { cell = DisplayPx(CellX(0), CellY(0)); }}}, Click(900, 400, 300, 1)}));
  // (the pointer is still on the cell: the hover tint)
  EXPECT_TRUE(Near(cell, Darkened(Cell(1, 0), 64))) << std::hex << cell;
  EXPECT_EQ(Reg(), -1);
  EXPECT_EQ(engine->m_HMode.m_nCurrentPage, -1);
}

TEST_F(Gallery, ViewerPansATallPictureFromTheEndTheTableGives) {
  // 800x1200: the top half one colour, the bottom half another.
  imagegen::Picture tall(800, 1200);
  for (int y = 0; y < 1200; y++)
    for (int x = 0; x < 800; x++) tall.At(x, y) = 0xFF000000u | (y < 600 ? kPicture1 : kPicture3);
  PutPicture("tall.bmp", imagegen::WriteBmp24(tall));
  Unlock("tall");
  struct Case {
    int group, effectCut;
    uint32_t start, end;
  } cases[] = {
      {5, 0, kPicture3, kPicture1},  // in the table: from the bottom up
      {9, 0, kPicture1, kPicture3},  // not in it: from the top down
      {5, 1, kPicture1, kPicture1},  // effects cut: at the end at once
  };
  for (const Case& c : cases) {
    PutList("cglist00.dat", CgList({{"tall", c.group}}, 1, 1));
    g_bEffectCut = c.effectCut;
    uint32_t start = 0, end = 0;
    // The pan takes 150 steps of 33 ms.
    RunWith(&CKivBase::RunCGMode, Join({Click(800, CellX(0), CellY(0)),
                                        {{1400, [&] { start = DisplayPx(400, 300); }}},
                                        {{7000, [&] { end = DisplayPx(400, 300); }}},
                                        Tap(7100, Key::Space), Tap(8000, Key::Space)}));
    EXPECT_EQ(start, c.start) << c.group << " " << c.effectCut;
    EXPECT_EQ(end, c.end) << c.group << " " << c.effectCut;
    EXPECT_EQ(engine->m_CGMode.m_nResult, 0);
    EXPECT_EQ(engine->m_CGMode.m_nPanMode, 0);  // reset after every view
  }
}

// A gallery of its own that records what it presents after a time: when,
// and the middle of the picture.
struct RecordingGallery : CCGMode {
  DWORD from = 0xFFFFFFFFu;
  struct Shown {
    DWORD at;
    uint32_t middle;
  };
  std::vector<Shown> shown;
  void Present(int x, int y, int w, int h, int sx, int sy, HDC dc) override {
    const DWORD now = GetProgramTime();
    if (m_nResult != -1 && now >= from) shown.push_back({now, ScreenTest::DisplayPx(400, 300)});
    CCGMode::Present(x, y, w, h, sx, sy, dc);
  }
};

TEST_F(Gallery, TheViewerOfAStillPictureWaitsForInputAnAnimatedOneStepsOn) {
  // Item 1: two frames of the screen's size shown in turn.
  imagegen::Picture f0(800, 600, 0xFF000000u | kPicture1), f1(800, 600, 0xFF000000u | kPicture3);
  PutPicture("x1.abm", imagegen::WriteAbmAnim(3, {f0, f1}, 1, {{0, {0, 1}}}));
  Unlock("p1");
  Unlock("x1");
  for (int item : {0, 1}) {
    SCOPED_TRACE(item);
    RecordingGallery gallery;
    gallery.m_pTables = &engine->m_MulTable[0][0];
    gallery.m_dwStepTime = 33;
    // The viewer open and its picture in place, the player lets it be for
    // two seconds (the close ends it then).
    Drive(Join({{{0, [] { SwallowClosesFromHere(); }}},
                Click(800, CellX(item), CellY(item)),
                {{2000, [&] {
                    gallery.from = GetProgramTime();
                    GoQuiet();
                    PostAfter(2000, WM_CLOSE);
                  }}}}));
    EXPECT_EQ(gallery.Execute(&mainWindow->m_HookList, mainWindow->m_hWnd, engine->DisplayDesc(), engine->BaseDesc(),
                              engine->PreviousDesc(), g_app.m_pKeyManager),
              -1);
    const DWORD quiet = GetProgramTime() - gallery.from;
    StopDriving();
    mainWindow->m_HookList.Remove(&gallery);
    ASSERT_GE(quiet, 2000u);
    if (item == 0) {
      // The still picture is not drawn again.
      EXPECT_TRUE(gallery.shown.empty()) << gallery.shown.size() << " presents";
      continue;
    }
    // The animation goes on a frame a step, each step its 33 ms after the
    // one before.
    ASSERT_GE(gallery.shown.size(), quiet / 33 - 2);
    EXPECT_LE(gallery.shown.size(), quiet / 33 + 1);
    for (size_t i = 1; i < gallery.shown.size(); i++) {
      EXPECT_EQ(gallery.shown[i].at - gallery.shown[i - 1].at, 33u) << i;
      EXPECT_NE(Near(gallery.shown[i].middle, kPicture1), Near(gallery.shown[i - 1].middle, kPicture1)) << i;
    }
  }
}

TEST(GalleryNeighbours, ArrowMovesFollowTheTable) {
  ButtonInfo b[kGalleryButtons];
  memcpy(b, g_aGalleryButtons, sizeof b);
  for (int i = 21; i < 30; i++) b[i].state = i < 26 ? 1 : 0;  // five items on the page
  struct Case {
    int key, hovered, pageCount, replay, want;
  } cases[] = {
      {KEY_LEFT, kNoButton, 1, 0, 21},  // nothing hovered: the first thumbnail
      {KEY_DOWN, 22, 1, 0, 25},         {KEY_DOWN, 23, 1, 0, 20},  // 26 has no item: return
      {KEY_DOWN, 27, 1, 0, 20},         {KEY_LEFT, 24, 1, 0, -1},  {KEY_RIGHT, 23, 1, 0, -1},
      {KEY_UP, 22, 1, 0, -1},           {KEY_UP, 22, 2, 0, 11},    // the current page (page 1)
      {KEY_UP, 22, 1, 1, 11},           // the replay always goes up to the page
      {KEY_UP, 20, 1, 0, 24},           // return: the lowest of 27, 24, 21 with an item
      {KEY_RIGHT, 11, 2, 0, -1},        {KEY_LEFT, 11, 2, 0, 10},  {KEY_DOWN, 12, 3, 0, 21},
      {KEY_DOWN, 1, 2, 0, -1},          {KEY_UP, 1, 2, 0, 0},      {KEY_RIGHT, 0, 2, 0, 21},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GalleryNeighbour(c.key, c.hovered, b, 0, 2, 1, c.pageCount, c.replay), c.want)
        << c.key << " from " << c.hovered;
}

}  // namespace
