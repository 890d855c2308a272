// The kinsoku rule as a table of lines and where they break, and the layout
// of strings drawn without pacing (escapes, brackets, the wrap to the top).
#include <string>

#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

TEST(Kinsoku, WhereALineBreaks) {
  struct Case {
    const char* what;
    int column;  // after the item just drawn, in a line of 10
    const char* next;
    int breaks;
  } cases[] = {
      {"opening bracket at the last column", 9, "「あ", 1},
      {"opening bracket before it", 8, "「あ", 0},
      {"plain character at the last column", 9, "あ", 0},
      {"line full", 10, "あ", 1},
      {"full stop hangs past the line", 10, "。あ", 0},
      {"a second full stop breaks first", 11, "。", 1},
      {"closing bracket hangs", 10, "」", 0},
      {"々 hangs (in both sets)", 10, "々あ", 0},
      {"っ hangs when the next may start a line", 10, "っあ", 0},
      {"っ before 。 starts the next line", 10, "っ。", 1},
      {"っ before a new line hangs", 10, "っ\\n", 0},
      {"ー hangs alone", 10, "ーか", 0},
      {"small katakana ャ", 10, "ャか", 0},
      {"new line escape does the break", 10, "\\nあ", 0},
      {"capital new line escape", 10, "\\Nあ", 0},
      {"the text ends", 10, "", 0},
      {"an @ escape at the full line", 10, "@5", 0},
      {"an @ escape past it", 11, "@5", 1},
      {"@n is not the backslash form", 11, "@n", 1},
      {"a hanging character already past the line", 11, "」", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KinsokuBreak(c.column, 10, reinterpret_cast<const BYTE*>(c.next)), c.breaks) << c.what;
}

class WindowString : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    window()->columns = 10;
    window()->lines = 3;
  }
};

TEST_F(WindowString, LayoutOfEscapesAndBreaks) {
  struct Case {
    const char* text;
    int column, line;
  } cases[] = {
      {"あいうえおかきくけ「こ", 2, 1},     // the bracket moves to the next line
      {"あいうえおかきくけこ。", 11, 0},    // the full stop hangs
      {"あいうえおかきくけこ。。", 1, 1},   // a second one breaks first
      {"あい\\nう", 1, 1},                  // new line
      {"あ\\cvoice01い", 2, 0},             // the voice name is skipped
      {"あ\\c12345678901234567xい", 3, 0},  // at most 16 bytes of it: "7x" is a cell
      {"あ\\pい\\fう\\iえ", 4, 0},          // prompts and ends draw nothing
      {"あ\\zyい", 3, 0},                   // an unknown letter prints with the byte after it
      {"あ\\5い", 3, 0},                    // a picture glyph is a cell
      {"あ[名前]い", 2, 0},                 // a name inside a page is not text
      {"\\n\\n\\nあ", 1, 0},                // past the last line: the top again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MsgWindowRecord* w = window();
    w->cursorX = w->originX;
    w->cursorY = w->originY;
    w->column = w->line = 0;
    DrawWindowString(c.text, w);
    EXPECT_EQ(w->column, c.column);
    EXPECT_EQ(w->line, c.line);
    EXPECT_EQ(w->cursorY, w->originY + w->line * (g_nFontSize + w->lineGap));
    EXPECT_EQ(w->cursorX, w->originX + w->column * g_nGlyphWidth);
  }
}

}  // namespace
}  // namespace scene_test
