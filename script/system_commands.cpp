// The system commands: the window caption, the script mode, quitting,
// pauses and timed waits, the return to the title, the menu screens and the
// shell, the message font, the save, load and skip permissions, and the
// value commands that answer in `reg`.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/base.h"
#include "base/globals.h"
#include "base/path.h"
#include "gfx/anti_font.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "screens/config.h"
#include "script/command_args.h"
#include "script/commands.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/system.h"
#include "script/tokens.h"
#include "script/width_text.h"

char g_szMemo[kMemoSize];

namespace {

const char kDebug[] = "デバッグ";

CKivBase* Engine() { return g_app.m_pEngine; }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Equal texts, ASCII letters without regard to case; the second byte of a
// two-byte character is compared exactly.
bool SameTextNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    if (IsSjisLeadByte(static_cast<unsigned char>(*a)) && a[1]) {
      if (a[0] != b[0] || a[1] != b[1]) return false;
      a++, b++;
      continue;
    }
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  return *a == *b;
}

void ShowDebugBox(const std::string& text) { ShowScriptBox(text.c_str(), kDebug); }

// ---- "float" 11: the shell's "open" -------------------------------------------------
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++)
    if (FoldAscii(*text) != *prefix) return false;
  return true;
}

// "http://" or "https://" and an address after it, with no control byte.
bool IsWebAddress(const char* text) {
  const size_t scheme = StartsWithNoCase(text, "http://") ? 7 : StartsWithNoCase(text, "https://") ? 8 : 0;
  if (scheme == 0 || !text[scheme]) return false;
  for (const char* p = text; *p; p++)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  return true;
}

// A document by its name: an extension (as the shell reads it) that names no
// program or script (a name without one may be a program as well).
bool IsDocumentName(const char* name) {
  static const char* const kPrograms[] = {"exe", "com", "bat",     "cmd",      "pif", "scr", "lnk", "url",
                                          "vbs", "vbe", "js",      "jse",      "wsf", "wsh", "msi", "msp",
                                          "msc", "cpl", "hta",     "ps1",      "jar", "reg", "sh",  "bash",
                                          "run", "bin", "desktop", "appimage", "so",  "dll"};
  const char* dot = PathFindExtensionA(name);
  if (!*dot) return false;
  for (const char* program : kPrograms) {
    const char *a = dot + 1, *b = program;
    while (*a && *b && FoldAscii(*a) == *b) a++, b++;
    if (!*a && !*b) return false;
  }
  return true;
}

// Opens a web address, or a document that lies in the game's folder. Any
// other text (another scheme, a path, a program) is refused: a script, or a
// saved game that jumps into one, must not be able to start programs.
void OpenWithShell(const char* text) {
  if (IsWebAddress(text)) {
    ShellExecuteA(g_hWnd, "open", text, nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  char path[1400];
  if (IsDocumentName(text) && MakeGamePath(path, sizeof path, g_szBaseDir, text)) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ShellExecuteA(g_hWnd, "open", path, nullptr, g_szBaseDir, SW_SHOWNORMAL);
      return;
    }
  }
  ShowDebugBox(std::string("float 11 で「 ") + text + " 」は開けません。");
}

// ---- "rand" ----------------------------------------------------------------------------
// Seeded from the clock once, at the first "rand": reseeding at every call
// would give one value to every call of the same millisecond (a dice roll in
// a loop).
uint32_t g_nRandomState = 0;
bool g_bRandomSeeded = false;

int NextRandom() {
  g_nRandomState = g_nRandomState * 214013u + 2531011u;
  return static_cast<int>((g_nRandomState >> 16) & 0x7FFF);
}

}  // namespace

void MakeWindowCaption(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  if (!g_szMemo[0]) {
    CopyCut(buffer, size, g_szWindowTitle);
    return;
  }
  const std::string caption = std::string(g_szWindowTitle) + " － " + g_szMemo;
  CopyCut(buffer, size, caption.c_str());
}

// ---- caption and mode ------------------------------------------------------------------

void CmdTitle() {
  CopyCut(g_szWindowTitle, sizeof g_szWindowTitle, ArgText(0));
  g_szMemo[0] = 0;
  SetWindowTextA(g_hWnd, g_szWindowTitle);
}

void CmdMemo() {
  CopyCut(g_szMemo, sizeof g_szMemo, ArgText(0));
  char caption[sizeof g_szWindowTitle + kMemoSize + 8];
  MakeWindowCaption(caption, sizeof caption);
  char current[sizeof caption];
  current[0] = 0;
  if (GetWindowTextA(g_hWnd, current, sizeof current) <= 0) current[0] = 0;
  if (!SameTextNoCase(caption, current)) SetWindowTextA(g_hWnd, caption);
}

void CmdMode() { g_nScriptMode = ArgInt(0); }

// ---- quitting, pauses, waits, the title ---------------------------------------------

void CmdExit() { PostMessageA(g_hWnd, WM_CLOSE, 0, 0); }

void CmdPause() {
  if (g_nMessageMode == MM_LOCKED || g_nMessageMode == MM_NORMAL) g_nWaitState = PND_PAUSE;
}

void CmdWait() {
  // A wait of no time, or of a negative one, is over at once.
  const int32_t ms = ArgInt(0);
  if (ms <= 0) return;
  g_dwWaitStart = GetProgramTime();
  g_dwWaitDuration = static_cast<DWORD>(ms);
  g_nWaitState = PND_TIMER;
}

void CmdBackTitle() {
  StopStoryForTitle();
  EnterTitleScript();
  if (CKivBase* engine = Engine()) engine->SyncPatchMenu();
}

// ---- menu screens and the shell ----------------------------------------------------------

void CmdFloat() {
  CKivBase* engine = Engine();
  if (!engine) return;
  switch (ArgInt(0)) {
    case 1:
      OpenSaveMenu();
      break;
    case 2:
      OpenLoadMenu();
      break;
    case 3:
      engine->RunCGMode();
      break;
    case 4:
      engine->RunHMode();
      break;
    case 5:
      engine->RunBGMMode();
      break;
    case 6:
      engine->RunEndMode();
      break;
    case 7:
      engine->QuickSave();
      break;
    case 8:
      engine->LoadQuickSlot();
      break;
    case 9:
      engine->RunConfigMode();
      break;
    case 11:
      OpenWithShell(ArgText(1));
      break;
    default:
      break;
  }
}

// ---- the message font ----------------------------------------------------------------

void CmdFnt() {
  const int32_t size = ArgInt(0);
  if (size < 1) {
    // No glyph has a size of nothing; the font stays.
    ShowDebugBox("fntコマンドの引数が不正です。");
    return;
  }
  const COLORREF colour = static_cast<COLORREF>(ArgInt(1));
  const int32_t offset = ArgInt(2);
  // The colour keeps to its 24 bits, so that it cannot change the offset.
  const COLORREF shadow = (static_cast<COLORREF>(offset & 0xFF) << 24) | (static_cast<COLORREF>(ArgInt(3)) & 0xFFFFFF);
  if (size == g_nFontSize && colour == g_crText && (offset == 0 || shadow == g_crShadow)) return;
  ReleaseMessageFont();
  g_nFontSize = size;
  g_crText = colour;
  if (offset != 0) g_crShadow = shadow;
  VsSetFont(g_szFontFace, g_pVsScreen, size);
  // The advance measured for the new font; without a screen to measure on,
  // a glyph is as wide as it is high.
  g_nGlyphWidth = g_pVsScreen && g_AntiFont.m_bInit && g_AntiFont.m_nCellWidth > 0 ? g_AntiFont.m_nCellWidth : size;
}

// ---- permissions ---------------------------------------------------------------------

void CmdSaveEnable() {
  if (g_nScriptMode == 0 && Engine()) Engine()->m_bSaveAllowed = 1;
}
void CmdSaveDisable() {
  if (g_nScriptMode == 0 && Engine()) Engine()->m_bSaveAllowed = 0;
}
void CmdLoadEnable() {
  if (g_nScriptMode == 0 && Engine()) Engine()->m_bLoadAllowed = 1;
}
void CmdLoadDisable() {
  if (g_nScriptMode == 0 && Engine()) Engine()->m_bLoadAllowed = 0;
}
void CmdSkipEnable() { g_nMessageMode = MM_NORMAL; }
void CmdSkipDisable() { g_nMessageMode = MM_LOCKED; }

// ---- values in reg -------------------------------------------------------------------------

namespace {

// The 0-based index of the largest (sign 1) or smallest (sign -1) argument,
// the first one winning ties.
int32_t IndexOfExtreme(int sign) {
  int32_t best = 0;
  for (int i = 1; i < kArgSlotCount && ArgType(i) != kArgEmpty; i++) {
    const double v = ArgNumber(i), b = ArgNumber(best);
    if (sign > 0 ? v > b : v < b) best = i;
  }
  return best;
}

}  // namespace

void CmdMax() { SetResultVariable(IndexOfExtreme(1)); }
void CmdMin() { SetResultVariable(IndexOfExtreme(-1)); }

void CmdNum() {
  // Anything but a string counts as the full-width zero.
  const char* text = ArgType(0) == kArgString ? ArgText(0) : "０";
  char half[kArgSlotSize];
  if (IsSjisLeadByte(static_cast<unsigned char>(text[0]))) {
    ToHalfWidth(text, half, sizeof half);
    text = half;
  }
  SetResultVariable(ParseIntLiteral(text));
}

void CmdStr() {
  char text[64];
  switch (ArgType(0)) {
    case kArgInt:
      snprintf(text, sizeof text, "%d", ArgInt(0));
      break;
    case kArgFloat:
      FloatToText(text, sizeof text, ArgNumber(0));
      break;
    default:
      snprintf(text, sizeof text, "0");
      break;
  }
  char full[2 * sizeof text];
  ToFullWidth(text, full, sizeof full);
  SetRegText(full);
}

void CmdRand() {
  if (ArgType(0) != kArgInt) {
    ShowDebugBox("randコマンドの引数が不正です。");
    return;
  }
  const int32_t n = ArgInt(0);
  if (n <= 0) {
    // No number lies below 0: reg := 0 rather than a division by nothing.
    SetResultVariable(0);
    ShowDebugBox("randコマンドの引数が不正です。");
    return;
  }
  if (!g_bRandomSeeded) {
    g_nRandomState = GetProgramTime();
    g_bRandomSeeded = true;
  }
  SetResultVariable(NextRandom() % n);
}

void CmdClrBacklog() {
  ClearBacklog();
  ResetCurrentWindowCursor();
  if (g_pszPageText) g_pszPageText[0] = 0;
  // The window's text goes with the page, as "cls" clears it: the next
  // message starts on a clean window, not over the old text.
  MsgWindowRecord* w = CurrentWindow();
  if (w && w->shown == kWindowShown) ShowMessageWindow(w, 1, 1);
}
