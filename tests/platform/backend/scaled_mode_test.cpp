// A display mode the display cannot take, shown scaled as a monitor set to it
// shows it: where its picture lies on displays of several sizes, and the
// pointer's way in and out.
#include <gtest/gtest.h>

#include "platform/backend/backends.h"

namespace {

using plat::Backend;
using plat::ScaledMode;

struct Display {
  int width, height;
  RECT place;  // where the 800x600 picture lies
};
const Display kDisplays[] = {
    {800, 600, {0, 0, 800, 600}},          // the mode itself: nothing scaled
    {1024, 768, {0, 0, 1024, 768}},        // 4:3, larger
    {1280, 1024, {0, 32, 1280, 992}},      // 5:4: bars above and below
    {1366, 768, {171, 0, 1195, 768}},      // 16:9 and odd: bars left and right
    {1920, 1080, {240, 0, 1680, 1080}},    // 16:9
    {3840, 2160, {480, 0, 3360, 2160}},    // 16:9, 3.6 times
    {1280, 800, {107, 0, 1173, 800}},      // 16:10, a width not a whole number of pixels
};

std::string Name(const Display& d) { return std::to_string(d.width) + "x" + std::to_string(d.height); }

TEST(ScaledMode, ThePictureFillsTheDisplayCentredWithItsAspectKept) {
  for (const Display& d : kDisplays) {
    SCOPED_TRACE(Name(d));
    const ScaledMode m = ScaledMode::Fit(800, 600, d.width, d.height);
    ASSERT_TRUE(m.Active());
    EXPECT_EQ(m.place.left, d.place.left);
    EXPECT_EQ(m.place.top, d.place.top);
    EXPECT_EQ(m.place.right, d.place.right);
    EXPECT_EQ(m.place.bottom, d.place.bottom);
    // It touches two opposite edges, and the bars beside it are equal (the
    // far one a pixel wider where the margin is odd).
    const int left = m.place.left, right = d.width - m.place.right;
    const int top = m.place.top, bottom = d.height - m.place.bottom;
    EXPECT_TRUE((left == 0 && right == 0) || (top == 0 && bottom == 0));
    EXPECT_TRUE(right == left || right == left + 1);
    EXPECT_TRUE(bottom == top || bottom == top + 1);
    // The whole picture goes out to that place.
    const RECT all = m.Out(RECT{0, 0, 800, 600});
    EXPECT_EQ(all.left, m.place.left);
    EXPECT_EQ(all.top, m.place.top);
    EXPECT_EQ(all.right, m.place.right);
    EXPECT_EQ(all.bottom, m.place.bottom);
  }
}

TEST(ScaledMode, EveryPointOfTheModeGoesOutAndComesBackTheSame) {
  for (const Display& d : kDisplays) {
    SCOPED_TRACE(Name(d));
    const ScaledMode m = ScaledMode::Fit(800, 600, d.width, d.height);
    // The first point of the mode that fails, if any.
    std::string failed;
    for (int y = 0; y < 600 && failed.empty(); y++)
      for (int x = 0; x < 800 && failed.empty(); x++) {
        const POINT out = m.Out(x, y);
        // On the picture, among the display pixels that show the mode's one.
        const RECT shows = m.Out(RECT{x, y, x + 1, y + 1});
        const bool placed = out.x >= m.place.left && out.x < m.place.right && out.y >= m.place.top &&
                            out.y < m.place.bottom && out.x >= shows.left && out.x < shows.right &&
                            out.y >= shows.top && out.y < shows.bottom;
        const POINT in = m.In(out.x, out.y);
        if (!placed || in.x != x || in.y != y)
          failed = std::to_string(x) + "," + std::to_string(y) + " out " + std::to_string(out.x) + "," +
                   std::to_string(out.y) + " in " + std::to_string(in.x) + "," + std::to_string(in.y);
      }
    EXPECT_EQ(failed, "");
  }
}

TEST(ScaledMode, ThePointerComesInOnThePictureAndInTheBarsAtItsEdge) {
  for (const Display& d : kDisplays) {
    SCOPED_TRACE(Name(d));
    const ScaledMode m = ScaledMode::Fit(800, 600, d.width, d.height);
    const struct {
      int x, y;     // on the display
      LONG gx, gy;  // in the mode
    } cases[] = {
        {m.place.left, m.place.top, 0, 0},                  // the picture's corners
        {m.place.right - 1, m.place.bottom - 1, 799, 599},
        {m.place.right - 1, m.place.top, 799, 0},
        {m.place.left, m.place.bottom - 1, 0, 599},
        {(m.place.left + m.place.right) / 2, (m.place.top + m.place.bottom) / 2, 400, 300},  // the middle
        {0, 0, 0, 0},                                        // the display's corners, in a bar or not
        {d.width - 1, d.height - 1, 799, 599},
        {-5, d.height + 5, 0, 599},                          // beyond the display
        {m.place.left - 1, m.place.top - 1, 0, 0},           // just outside the picture
        {m.place.right, m.place.bottom, 799, 599},
    };
    for (const auto& c : cases) {
      const POINT in = m.In(c.x, c.y);
      EXPECT_EQ(in.x, c.gx) << c.x << "," << c.y;
      EXPECT_EQ(in.y, c.gy) << c.x << "," << c.y;
    }
  }
}

TEST(ScaledMode, RectanglesGoOutCoveringEveryPixelThatShowsThem) {
  // The input method's area: a comment box and odd rectangles.
  const RECT rects[] = {{282, 292, 518, 312}, {0, 0, 1, 1}, {799, 599, 800, 600}, {13, 7, 14, 601}};
  for (const Display& d : kDisplays) {
    SCOPED_TRACE(Name(d));
    const ScaledMode m = ScaledMode::Fit(800, 600, d.width, d.height);
    for (const RECT& r : rects) {
      const RECT out = m.Out(r);
      // Every display pixel that comes in inside r lies inside out, and the
      // pixels just outside out come in outside r.
      for (int y = out.top - 1; y <= out.bottom; y++)
        for (int x = out.left - 1; x <= out.right; x++) {
          if (x < m.place.left || x >= m.place.right || y < m.place.top || y >= m.place.bottom) continue;
          const POINT in = m.In(x, y);
          const bool inR = in.x >= r.left && in.x < r.right && in.y >= r.top && in.y < r.bottom;
          const bool inOut = x >= out.left && x < out.right && y >= out.top && y < out.bottom;
          ASSERT_EQ(inR, inOut) << x << "," << y;
        }
    }
  }
}

TEST(ScaledMode, WithoutAScaledModePointsStayAsTheyAre) {
  const ScaledMode none;
  EXPECT_FALSE(none.Active());
  EXPECT_EQ(none.In(-3, 700).x, -3);
  EXPECT_EQ(none.In(-3, 700).y, 700);
  EXPECT_EQ(none.Out(900, -1).x, 900);
  EXPECT_EQ(none.Out(RECT{1, 2, 3, 4}).bottom, 4);
  EXPECT_FALSE(ScaledMode::Fit(800, 600, 0, 768).Active());
}

TEST(ScaledMode, The800x600ModeIsOfferedWhereTheDisplayListsNoneAndIsLargeEnough) {
  const struct {
    const char* name;
    int width, height;
    std::vector<Backend::Mode> listed;
    bool added;
  } cases[] = {
      {"only its own mode", 1280, 1024, {{1280, 1024, 32, 60}}, true},
      {"its modes without 800x600", 1920, 1080, {{1920, 1080, 32, 60}, {1024, 768, 32, 60}}, true},
      {"800x600 at another depth", 1280, 1024, {{1280, 1024, 32, 60}, {800, 600, 16, 60}}, true},
      {"800x600 listed", 1280, 1024, {{1280, 1024, 32, 60}, {800, 600, 32, 75}}, false},
      {"a display too small", 640, 480, {{640, 480, 32, 60}}, false},
      {"a display too low", 1024, 576, {{1024, 576, 32, 60}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Backend::Mode> modes = c.listed;
    plat::AddScaledModes(&modes, c.width, c.height, 32, 60);
    ASSERT_EQ(modes.size(), c.listed.size() + (c.added ? 1 : 0));
    if (c.added) {
      EXPECT_EQ(modes.back().width, 800);
      EXPECT_EQ(modes.back().height, 600);
      EXPECT_EQ(modes.back().bits, 32);
    }
    EXPECT_EQ(plat::OffersScaled(800, 600, c.width, c.height), c.width >= 800 && c.height >= 600);
  }
  EXPECT_FALSE(plat::OffersScaled(1024, 768, 1920, 1080));
}

}  // namespace
