// The built-in "EDIT" control and the input method: text and selection by
// whole CP932 characters, the limit, the notifications to the parent, text
// from the input method with its composition messages, and its picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/internal/backend.h"
#include "platform/win.h"

namespace plat::user {
EventSink* TheSink();
}

namespace {

std::vector<std::pair<WORD, WORD>> g_notes;  // (control id, code) of WM_COMMAND
std::vector<UINT> g_imeMessages;

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_notes.push_back({LOWORD(wp), HIWORD(wp)});
  return DefWindowProcA(hwnd, msg, wp, lp);
}

WNDPROC g_editProc = nullptr;
LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_IME_STARTCOMPOSITION || msg == WM_IME_COMPOSITION || msg == WM_IME_ENDCOMPOSITION)
    g_imeMessages.push_back(msg);
  return CallWindowProcA(g_editProc, hwnd, msg, wp, lp);
}

void Drain() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

class Edit : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = "EDITPARENT";
      ASSERT_NE(RegisterClassExA(&wc), 0);
      registered = true;
    }
    Drain();
    parent = CreateWindowExA(0, "EDITPARENT", "p", WS_POPUP | WS_CAPTION, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(parent, nullptr);
    ShowWindow(parent, SW_SHOW);
    plat::user::TheSink()->OnFocus(true);
    edit = CreateWindowExA(0, "edit", "start", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 30, 200, 20, parent,
                           (HMENU)(intptr_t)55, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    Drain();
    g_notes.clear();
    g_imeMessages.clear();
  }
  void TearDown() override {
    DestroyWindow(parent);
    Drain();
  }
  std::string Text() {
    char buffer[256] = {};
    GetWindowTextA(edit, buffer, sizeof buffer);
    return buffer;
  }
  void Chars(const std::string& bytes) {
    for (unsigned char c : bytes) SendMessageA(edit, WM_CHAR, c, 1);
  }
  HWND parent = nullptr, edit = nullptr;
};

TEST_F(Edit, TextSelectionAndTwoByteCharacters) {
  EXPECT_EQ(Text(), "start");
  SendMessageA(edit, WM_SETTEXT, 0, (LPARAM) "abc");
  // WM_SETTEXT of a single-line box notifies as typing does.
  EXPECT_EQ(g_notes, (std::vector<std::pair<WORD, WORD>>{{55, EN_UPDATE}, {55, EN_CHANGE}}));
  SendMessageA(edit, EM_SETSEL, 0, -1);
  DWORD a = 9, b = 9;
  SendMessageA(edit, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 3u);
  // Typing replaces the selection; a two-byte character comes as two bytes.
  Chars("x\x82\xa0y");
  EXPECT_EQ(Text(), "x\x82\xa0y");
  // Backspace and the caret keys take the two-byte character whole.
  Chars("\b\b");
  EXPECT_EQ(Text(), "x");
  SendMessageA(edit, WM_SETTEXT, 0, (LPARAM) "\x82\xa0\x82\xa2z");
  SendMessageA(edit, EM_SETSEL, 1, 1);  // inside a character: its start
  SendMessageA(edit, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Text(), "\x82\xa2z");
  SendMessageA(edit, WM_KEYDOWN, VK_END, 0);
  SendMessageA(edit, WM_KEYDOWN, VK_LEFT, 0);
  SendMessageA(edit, WM_KEYDOWN, VK_LEFT, 0);
  Chars("-");
  EXPECT_EQ(Text(), "-\x82\xa2z");
  // Return, Tab and Escape are not text.
  Chars("\r\t\x1b");
  EXPECT_EQ(Text(), "-\x82\xa2z");
  // EM_GETLINE: the size in the buffer's first word, no NUL.
  char line[8] = {};
  *(WORD*)line = 3;
  EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 0, (LPARAM)line), 3);
  EXPECT_EQ(std::string(line, 3), "-\x82\xa2");
}

TEST_F(Edit, LimitKeepsWholeCharacters) {
  SendMessageA(edit, WM_SETTEXT, 0, (LPARAM) "");
  SendMessageA(edit, EM_LIMITTEXT, 4, 0);
  g_notes.clear();
  Chars("abc\x82\xa0");
  EXPECT_EQ(Text(), "abc");
  EXPECT_NE(std::find(g_notes.begin(), g_notes.end(), std::pair<WORD, WORD>{55, EN_MAXTEXT}), g_notes.end());
  Chars("d");
  EXPECT_EQ(Text(), "abcd");
}

TEST_F(Edit, TextComesFromTheInputMethodOnceAndIsDrawn) {
  g_editProc = (WNDPROC)SetWindowLongPtrA(edit, GWL_WNDPROC, (LONG_PTR)SubclassProc);
  SendMessageA(edit, WM_SETTEXT, 0, (LPARAM) "");
  SetFocus(edit);
  HIMC context = ImmGetContext(edit);
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(ImmSetOpenStatus(context, TRUE));
  EXPECT_TRUE(ImmGetOpenStatus(context));
  LOGFONTA font{};
  font.lfHeight = 16;
  EXPECT_TRUE(ImmSetCompositionFontA(context, &font));
  ImmReleaseContext(edit, context);
  WINNLSEnableIME(edit, TRUE);
  plat::EventSink* sink = plat::user::TheSink();
  sink->OnTextInput("\xE3\x81\x82" "a");  // "あa" in UTF-8
  // The key of a letter typed while the input method serves the box gives
  // no second character.
  sink->OnKey(plat::Key::B, true);
  sink->OnKey(plat::Key::B, false);
  Drain();
  EXPECT_EQ(Text(), "\x82\xa0" "a");
  EXPECT_EQ(g_imeMessages, (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION}));
  g_imeMessages.clear();
  // Without the input method the keys type.
  WINNLSEnableIME(edit, FALSE);
  sink->OnKey(plat::Key::B, true);
  sink->OnKey(plat::Key::B, false);
  Drain();
  EXPECT_EQ(Text(), "\x82\xa0" "ab");

  // The picture: a white box with dark text, inside the parent's client area.
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(sink->CapturePicture(true, &pixels, &w, &h));
  ASSERT_GE(w, 220);
  auto px = [&](int x, int y) { return pixels[((size_t)y * w + x) * 4] | pixels[((size_t)y * w + x) * 4 + 1] << 8; };
  EXPECT_EQ(px(215, 48), 0xFFFF) << "the box's right end is white";
  int dark = 0;
  for (int y = 30; y < 50; y++)
    for (int x = 20; x < 60; x++) dark += px(x, y) < 0x4040;
  EXPECT_GT(dark, 10) << "the text is drawn";
  // A disabled box loses the focus (and is told so).
  EnableWindow(edit, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
}

// What the input method composes shows in the box at the caret, in place of
// the selection, underlined, while the text stays as it was; however the
// composition ends (committed, cancelled, the input method switched off for
// the box), the box shows its own text again, and holds the committed text
// in place of the selection.
TEST_F(Edit, TheCompositionShowsAtTheCaretUnderlinedUntilItEnds) {
  plat::EventSink* sink = plat::user::TheSink();
  // The longest run of dark pixels on one row of the box (20, 30, 200 x 20).
  auto longestDarkRun = [&] {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!sink->CapturePicture(true, &pixels, &w, &h) || w < 220 || h < 50) return -1;
    int longest = 0;
    for (int y = 30; y < 50; y++)
      for (int x = 20, run = 0; x < 220; x++) {
        const uint8_t* p = &pixels[((size_t)y * w + x) * 4];
        run = (p[0] < 0x40 && p[1] < 0x40 && p[2] < 0x40) ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    return longest;
  };
  const struct {
    const char* name;
    std::function<void()> end;
    const char* text;  // after it
  } endings[] = {
      {"committed", [&] { sink->OnTextInput("\xE6\xB5\xB7"); }, "a\x8a\x43" "d"},  // "海"
      {"cancelled", [&] { sink->OnTextEditing("", 0); }, "abcd"},
      {"input method off", [&] { WINNLSEnableIME(edit, FALSE); }, "abcd"},
  };
  g_editProc = (WNDPROC)SetWindowLongPtrA(edit, GWL_WNDPROC, (LONG_PTR)SubclassProc);
  for (const auto& e : endings) {
    SCOPED_TRACE(e.name);
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM) "abcd");
    SetFocus(edit);
    WINNLSEnableIME(edit, TRUE);
    SendMessageA(edit, EM_SETSEL, 1, 3);
    Drain();
    g_imeMessages.clear();
    const int plain = longestDarkRun();
    // "うみ", then "うみの" with the caret after "うみ".
    sink->OnTextEditing("\xE3\x81\x86\xE3\x81\xBF", 2);
    Drain();
    sink->OnTextEditing("\xE3\x81\x86\xE3\x81\xBF\xE3\x81\xAE", 2);
    Drain();
    EXPECT_EQ(Text(), "abcd");
    const int composing = longestDarkRun();
    EXPECT_GT(composing, plain + 20) << "the composition is underlined";
    e.end();
    Drain();
    EXPECT_EQ(Text(), e.text);
    EXPECT_LT(longestDarkRun(), plain + 10) << "no composition shows";
    EXPECT_EQ(g_imeMessages, (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION,
                                                WM_IME_ENDCOMPOSITION}));
  }
}

}  // namespace
