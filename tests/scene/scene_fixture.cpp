/*
 * Builds the engine and its main window once for the whole run and puts them back into a known
 * state before each scene test. SetUpTestSuite makes what lasts (window, engine object, screens,
 * buffers, background sprite). SetUp then resets the script and message globals, repaints the
 * screens and makes a fresh message window. Tests drive the result with StartMessage, Pointer and
 * Passes, and check it by reading pixels or log lines. Nearly all state sits in engine globals
 * that the tests share.
 */
#include "scene_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/window.h"
#include "base/globals.h"
#include "gfx/anti_font.h"
#include "gfx/image_file.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"
#include "platform/internal/backend.h"
#include "platform/internal/log.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "support/headless.h"
#include "support/main_window.h"

namespace plat::user {
EventSink* TheSink();
}

namespace scene_test {

// One opaque colour per cell, so a single pixel read from an icon or button tells which cell was
// drawn.
const uint32_t kLineCells[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
const uint32_t kPageCells[4] = {0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFFFFFFFF};
const uint32_t kButtonCells[3] = {0xFF204060, 0xFF40A0E0, 0xFFE06020};

// Also serves as the mark that the world exists: SetUpTestSuite returns early when it is set, and
// the final teardown does nothing when it is null.
CKivBase* SceneTest::engine = nullptr;
CWindow* SceneTest::mainWindow = nullptr;

uint32_t ScenePixel(int x, int y) {
  // Sea blue below a sky; every pixel of a row differs from its neighbours.
  const uint32_t r = (uint32_t)(x * 255 / 799);
  // Green climbs to 160 + 74 = 234 at y = 299 and drops to 80 at y = 300, which makes the horizon.
  const uint32_t g = y < 300 ? 160u + (uint32_t)(y / 4) : 80u;
  // Blue falls from 255 in the top row to 55 in the bottom one, so it stays within its byte and
  // never spills into green.
  const uint32_t b = (uint32_t)(255 - y * 200 / 599);
  return r << 16 | g << 8 | b;
}

// The callback's y runs down the whole stack of cells, so y / cellHeight is the cell number. The
// pixel block is newly allocated and belongs to the record; whatever pointer the record held
// before is overwritten, not freed.
void MakeImage(SpriteRecord* image, const char* name, int width, int cellHeight, int cells,
               const std::function<uint32_t(int x, int y)>& pixel) {
  image->kind = kKindRle32;
  image->width = (int16_t)width;
  image->height = (int16_t)(cellHeight * cells);
  // Holds the index of the last cell, not the count: four cells are stored as 3, and a single
  // picture as 0.
  image->cells = (int8_t)(cells - 1);
  image->pixelBytes = (DWORD)(width * cellHeight * cells * 4);
  image->pixels = static_cast<BYTE*>(EngineAlloc(image->pixelBytes));
  uint32_t* px = reinterpret_cast<uint32_t*>(image->pixels);
  for (int y = 0; y < cellHeight * cells; y++)
    for (int x = 0; x < width; x++) px[y * width + x] = pixel(x, y);
  snprintf(image->name, sizeof image->name, "%s", name);
}

namespace {

// The world is made once for the whole run (a window class registers once)
// and taken down after the last test.
class SceneWorld : public ::testing::Environment {
 public:
  void TearDown() override {
    if (SceneTest::engine) SceneTest::DestroyWorld();
  }
};
// GoogleTest takes ownership of the environment. Registering it from a static initializer gets it
// in place before the tests run.
const auto* g_world = ::testing::AddGlobalTestEnvironment(new SceneWorld);

}  // namespace

// GoogleTest calls this for each suite built on the fixture; suites after the first find the
// engine set and reuse the world.
void SceneTest::SetUpTestSuite() {
  if (engine) return;
  ASSERT_TRUE(kiv_test::StartHeadless());
  mainWindow = kiv_test::OpenMainWindow("KIVSCENETEST");
  ASSERT_NE(mainWindow, nullptr);
  ShowWindow(mainWindow->m_hWnd, SW_SHOWNORMAL);
  // The focus arrives with the first pump: the window is then the active one.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  ASSERT_EQ(GetActiveWindow(), mainWindow->m_hWnd);
  engine = new CKivBase();
  engine->m_hWnd = mainWindow->m_hWnd;
  g_app.m_pEngine = engine;
  g_nDisplayMode = 0;

  g_hdcWindow = GetDC(mainWindow->m_hWnd);
  ASSERT_TRUE(VsCreateScreens());
  VsSetFont("ＭＳ ゴシック", g_pVsScreen, 20);

  // These two come from calloc and go back through free in DestroyWorld, unlike the sprite blocks,
  // which use the engine's allocator.
  g_pOutputBuffer = static_cast<char*>(calloc(kOutputBufferSize, 1));
  g_pszPageText = static_cast<char*>(calloc(kPageTextSize, 1));

  // The background sprite holds the scene picture, so that rebuilding the
  // scene gives it back.
  g_ppSprites = static_cast<SpriteRecord**>(EngineAlloc(2 * sizeof(SpriteRecord*)));
  g_ppSprites[0] = NewSpriteRecord(800 * 600 * 4, 0);
  // Sprite lists are walked up to this marker rather than by a count, so it must follow the last
  // record.
  g_ppSprites[1] = ListEnd<SpriteRecord>();
  SpriteRecord* bg = g_ppSprites[0];
  // Whatever the kind's name suggests, each pixel takes four bytes here, which is why the block is
  // 800 * 600 * 4.
  bg->kind = kKindBgr24;
  bg->width = 800;
  bg->height = 600;
  uint32_t* px = reinterpret_cast<uint32_t*>(bg->pixels);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) px[y * 800 + x] = ScenePixel(x, y);
}

// Empty because the world must outlive the suite; SceneWorld takes it down at the end.
void SceneTest::TearDownTestSuite() {}

void SceneTest::DestroyWorld() {
  FreeMessageWindows();
  FreeSpriteList(g_ppSprites);
  free(g_pOutputBuffer);
  free(g_pszPageText);
  g_pOutputBuffer = g_pszPageText = nullptr;
  // Both cursors point into the output buffer just freed, so they must not survive it.
  g_ScriptFrame.outCursor = g_ScriptFrame.typeCursor = nullptr;
  ListClear(&g_ScriptFrame.variables);
  ReleaseMessageFont();
  g_pVsCurrent = nullptr;
  for (VirtualScreen** s : {&g_pVsScreen, &g_pVsPrev, &g_pVsScene, &g_pVsNext}) {
    VsDestroy(*s);
    *s = nullptr;
  }
  g_pPixScreen = g_pPixPrev = g_pPixScene = g_pPixNext = nullptr;
  // The device context has to go back while its window still exists, hence before CloseMainWindow.
  ReleaseDC(mainWindow->m_hWnd, g_hdcWindow);
  g_hdcWindow = nullptr;
  g_app.m_pEngine = nullptr;
  delete engine;
  engine = nullptr;
  kiv_test::CloseMainWindow(mainWindow);
  mainWindow = nullptr;
}

void SceneTest::SetUp() {
  // The process id keeps test processes running side by side from writing to the same log.
  logPath = std::string(KIV_BINARY_DIR) + "/scene-test-" + std::to_string(getpid()) + ".log";
  plat::OpenLog(logPath);

  g_app.m_pEngine = engine;
  ResetEffectQueue();
  g_nWaitState = PND_NONE;
  g_nMessageMode = MM_NORMAL;
  g_nScriptMode = 1;
  g_nTextSpeed = 0;
  g_bSkipReadOnly = 0;
  g_bAutoMode = 0;
  g_bClickStopsVoice = 0;
  g_nFontSize = 20;
  g_nGlyphWidth = g_AntiFont.m_nCellWidth;
  g_crText = 0xFFFFFF;
  g_crShadow = 0;
  g_bSmoothText = 1;
  g_szSpeakerName[0] = 0;
  g_nQuoteDepth = 0;
  g_bNewPage = 0;
  g_pszPageText[0] = 0;
  g_pOutputBuffer[0] = 0;
  g_ScriptFrame.outCursor = g_ScriptFrame.typeCursor = g_pOutputBuffer;
  g_ScriptFrame.readMark = nullptr;
  g_ScriptFrame.lineNo = 1;
  ListClear(&g_ScriptFrame.variables);
  g_pfnFrameProc = AdvFrameCallback;
  g_bRunFrameProc = 1;
  engine->m_bSystemSpritesPending = 0;
  engine->m_bReadColor = 1;
  engine->m_nRbtnValue = -1;
  // The clock runs on from earlier tests, so both time stamps start from now; old ones would count
  // time that passed before this test.
  engine->m_dwLastUpdate = GetProgramTime();
  g_dwLastCharTick = GetProgramTime();

  // A scene reset hides the sprites.
  snprintf(g_ppSprites[0]->name, sizeof g_ppSprites[0]->name, "bg01");
  g_ppSprites[0]->x = g_ppSprites[0]->y = 0;
  g_ppSprites[0]->cells = g_ppSprites[0]->cell = 0;
  uint32_t* scene = reinterpret_cast<uint32_t*>(g_pPixScene);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) scene[y * 800 + x] = ScenePixel(x, y);
  // All four screens start out identical, so any difference found later was drawn by the test.
  memcpy(g_pPixScreen, g_pPixScene, 800 * 600 * 4);
  memcpy(g_pPixPrev, g_pPixScene, 800 * 600 * 4);
  memcpy(g_pPixNext, g_pPixScene, 800 * 600 * 4);
  BlitToWindow(0, 0, 800, 600, 0, 0, nullptr);

  ASSERT_EQ(CreateMessageWindows(1), 1);
  MsgWindowRecord* w = window();
  w->x = kWinX;
  w->y = kWinY;
  w->width = kWinW;
  w->height = kWinH;
  w->bgX = w->bgY = 0;
  w->bgWidth = kWinW;
  w->bgHeight = kWinH;
  w->originX = w->cursorX = kOriginX;
  w->originY = w->cursorY = kOriginY;
  w->columns = kColumns;
  w->lines = kLines;
  w->lineGap = kLineGap;
  w->charGap = 0;
  // A translucent navy frame with an opaque light border.
  MakeImage(&w->frame, "msgwnd", kWinW, kWinH, 1, [](int x, int y) -> uint32_t {
    // The border is three pixels wide: x from 0 to 2 and from 757 to 759 for a width of 760.
    bool border = x < 3 || y < 3 || x >= kWinW - 3 || y >= kWinH - 3;
    // The inner alpha 0xB0 is 176 of 255, about 69 percent, so the scene shows through the frame.
    return border ? 0xFFD0D8F0 : 0xB0101830;
  });
  MakeImage(&w->linePrompt, "lp", kIcon, kIcon, 4, [](int, int y) { return kLineCells[y / kIcon]; });
  MakeImage(&w->pagePrompt, "pp", kIcon, kIcon, 4, [](int, int y) { return kPageCells[y / kIcon]; });
  w->pagePrompt.x = kPageIconX;
  w->pagePrompt.y = kPageIconY;
  w->pagePromptAnchor = 0;
  // The first pair spells out its type because the bare braces of the second give the compiler
  // nothing to deduce from.
  for (auto [name, x] : {std::pair<const char*, int>{"automode", kAutoX}, {"calllog", kLogX}}) {
    ButtonRecord* b = AppendWindowButton(w);
    ASSERT_NE(b, nullptr);
    MakeImage(&b->image, "btn", kButtonW, kButtonH, 3, [](int, int y) { return kButtonCells[y / kButtonH]; });
    b->image.x = (int16_t)x;
    b->image.y = kButtonY;
    snprintf(b->name, sizeof b->name, "%s", name);
  }
  w->shown = kWindowHiddenByPlayer;
  // This point lies outside the message window, which starts at (20, 390), so no button begins
  // under the pointer.
  Pointer(5, 5);
}

void SceneTest::TearDown() {
  FreeMessageWindows();
  plat::OpenLog("");
  unlink(logPath.c_str());
}

void SceneTest::Pass() { engine->ProcessFrame(); }

// The clock moves before each pass, so Passes(3, 33) runs the third pass 99 ms after the call.
// With ms at 0 the clock is not advanced here.
void SceneTest::Passes(int n, int ms) {
  for (int i = 0; i < n; i++) {
    if (ms) Advance(ms);
    Pass();
  }
}

void SceneTest::Advance(int ms) { Sleep((DWORD)ms); }

// Text that does not fit the output buffer is cut off. Whatever effect was in slot 0 is replaced.
void SceneTest::StartMessage(const std::string& text) {
  snprintf(g_pOutputBuffer, kOutputBufferSize, "%s", text.c_str());
  g_ScriptFrame.outCursor = g_ScriptFrame.typeCursor = g_pOutputBuffer;
  SetEffect(kEffectMessageOutput, 0);
  g_nWaitState = PND_TEXT;
  g_bRunFrameProc = 1;
  MsgWindowRecord* w = window();
  // Only a window hidden for an effect changes state here; one that is already shown stays shown.
  if (w && w->shown == kWindowHiddenForEffect) w->shown = kWindowHiddenByPlayer;
}

void SceneTest::Pointer(int x, int y) { g_app.m_pKeyManager->m_ptCursor = POINT{x, y}; }

// The mask drops the top byte, so results compare with plain RGB values. Coordinates are not
// checked and must lie within 800 x 600.
uint32_t SceneTest::ScreenPx(int x, int y) {
  return reinterpret_cast<const uint32_t*>(g_pPixScreen)[y * 800 + x] & 0xFFFFFF;
}
uint32_t SceneTest::ScenePx(int x, int y) {
  return reinterpret_cast<const uint32_t*>(g_pPixScene)[y * 800 + x] & 0xFFFFFF;
}
uint32_t SceneTest::WindowPx(const std::vector<uint8_t>& picture, int x, int y) {
  uint32_t v;
  // Copied bytewise because a byte vector is not a uint32_t array; pixel (1, 2) starts at byte (2
  // * 800 + 1) * 4 = 6404.
  memcpy(&v, &picture[((size_t)y * 800 + x) * 4], 4);
  return v & 0xFFFFFF;
}

// The expectations record a failure but do not stop the test, so callers may still get a vector
// that is too short to index.
std::vector<uint8_t> SceneTest::CapturePicture() {
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  EXPECT_TRUE(plat::user::TheSink()->CapturePicture(false, &pixels, &w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  return pixels;
}

bool SceneTest::WriteBmp(const std::string& path, const std::vector<uint8_t>& picture) {
  if (picture.size() < 800u * 600 * 4) return false;
  std::ofstream out(path, std::ios::binary);
  auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const uint32_t imageBytes = 800 * 600 * 3;
  out.write("BM", 2);
  // The headers take 14 + 40 = 54 bytes. Rows of 800 * 3 = 2400 bytes are already a multiple of
  // four, so no padding is needed.
  put32(54 + imageBytes);
  put32(0);
  put32(54);
  put32(40);
  put32(800);
  put32(600);
  put16(1);
  put16(24);
  put32(0);
  put32(imageBytes);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  // A positive BMP height means the bottom row comes first. Writing three of each pixel's four
  // bytes leaves out the top byte and gives blue, green, red.
  for (int y = 599; y >= 0; y--)
    for (int x = 0; x < 800; x++) out.write(reinterpret_cast<const char*>(&picture[((size_t)y * 800 + x) * 4]), 3);
  return (bool)out;
}

// Rereads the log from its start on each call, so the list grows during a test; compare sizes to
// find new boxes.
std::vector<std::string> SceneTest::Boxes() {
  std::vector<std::string> lines;
  std::ifstream in(logPath);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("box ", 0) == 0) lines.push_back(line);
  return lines;
}

std::vector<uint32_t> SceneTest::ScreenCopy() {
  const uint32_t* p = reinterpret_cast<const uint32_t*>(g_pPixScreen);
  return std::vector<uint32_t>(p, p + 800 * 600);
}

// Needs a full-screen copy such as ScreenCopy returns, since the rectangle's screen coordinates
// index it directly. The top byte is ignored on both sides.
int SceneTest::ChangedPixels(const std::vector<uint32_t>& before, int x, int y, int w, int h) {
  int n = 0;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++)
      if ((before[j * 800 + i] & 0xFFFFFF) != ScreenPx(i, j)) n++;
  return n;
}

}  // namespace scene_test
