// Message windows and their buttons: the records the "wnd", "btn" and "wbl"
// commands fill, how a window is drawn, restored, hidden and shown, how its
// buttons follow the pointer and run their functions, and the rebuild of the
// scene with or without the windows.
#pragma once

#include <cstdint>

#include "gfx/sprite_record.h"
#include "platform/win.h"

class CDrawRect;
struct VirtualScreen;

// A clickable image: a window button (three cells stacked vertically: 0
// normal, 1 hover, 2 pressed), a script button or a backlog button.
// Zero-filled when made; every block it points to is an engine heap block.
struct ButtonRecord {
  ButtonRecord* next;  // the next window button of the same window; null at the end
  // The picture: position (relative to the window for window buttons, to
  // the screen for the others), size, cell count minus one, kind, pixels;
  // its name is the loaded picture's.
  SpriteRecord image;
  uint8_t shown;
  char name[32];             // a window button's function ("savemenu", "automode", ...)
  uint8_t state;             // 0 normal, 1 hover, 2 pressed, 3 off (ignored by hit tests)
  uint8_t pressLatch;        // 2 while a window button's function runs
  SpriteRecord* hoverImage;  // one cell drawn while hovered, position relative to the window; may be null
  int16_t captionX;          // a script button's caption offset
  int16_t captionY;
  char caption[256];
  // A script button as the scene screen got it when it was last drawn
  // there: the rectangle, the scene's pixels under it before, and the
  // rectangle just after (32-bit rows); null when it was not drawn there.
  RECT sceneArea;
  BYTE* sceneUnder;
  BYTE* sceneDrawn;
};

// The shown states of a window.
constexpr uint8_t kWindowHiddenByPlayer = 0;
constexpr uint8_t kWindowShown = 1;
constexpr uint8_t kWindowHiddenForEffect = 2;

// One message window. Zero-filled when made, shown 2.
struct MsgWindowRecord {
  uint8_t tintColor[3];  // the backlog view's window only
  int16_t x, y, width, height;
  uint8_t tintPercent;       // the backlog view's window only
  uint8_t shown;             // 0 hidden by the player, 1 shown, 2 hidden for a reset or an effect
  int16_t cursorX, cursorY;  // the text cursor, relative to the window
  int8_t column, line;
  int8_t charGap, lineGap;  // added to g_nGlyphWidth per character and to g_nFontSize per line
  int8_t columns, lines;
  int16_t originX, originY;             // the text origin, relative to the window
  uint8_t bgColor[3];                   // red, green, blue: stored, not drawn
  int16_t bgX, bgY, bgWidth, bgHeight;  // restored from the scene whenever the window is redrawn
  uint8_t opacity;                      // stored, not drawn
  SpriteRecord frame;                   // position relative to the window
  SpriteRecord pagePrompt;              // square cells stacked vertically
  int8_t pagePromptAnchor;              // -1: the icon follows the text cursor; 0: its own position
  SpriteRecord linePrompt;              // always at the text cursor
  ButtonRecord* buttons;                // the first window button, null when none
};

// The windows (ended by -1) and the current one (g_nCurWindow, scene.h).
extern MsgWindowRecord** g_ppMsgWindows;
// The script buttons (ended by -1), the five backlog buttons.
extern ButtonRecord** g_ppButtons;
extern ButtonRecord** g_ppLogButtons;
constexpr int kLogButtons = 5;

// One choice item: position and size relative to the current window.
struct ChoiceRecord {
  int16_t x, y, w, h;
  char text[256];
};
constexpr int kMaxChoices = 15;
extern ChoiceRecord* g_apChoices[kMaxChoices + 1];  // null where none is made
extern int g_nChoiceCount;
extern int g_nCurChoice;  // the highlighted item, -1 none

// ---- records ----------------------------------------------------------------------
// Window n, or null when n is not one of the windows.
MsgWindowRecord* MessageWindow(int n);
// The current window, or null when none is (or g_nCurWindow is out of range).
MsgWindowRecord* CurrentWindow();
// Replaces the windows by count zero-filled ones (shown 2) and makes window
// 0 current; 0 when memory runs out (then there are none).
int CreateMessageWindows(int count);
// Frees every window with its images and buttons; no window is current.
void FreeMessageWindows();
// A zero-filled button appended to the window's chain; null when memory runs out.
ButtonRecord* AppendWindowButton(MsgWindowRecord* w);
// Frees every button of the window (images, hover images, records).
void FreeWindowButtons(MsgWindowRecord* w);
// Frees the blocks of an image record and zeroes it.
void ReleaseImageRecord(SpriteRecord* image);
// Frees a button's image blocks and its hover image (not the record).
void ReleaseButtonImages(ButtonRecord* b);
// 1 when the record holds a picture.
int ImageLoaded(const SpriteRecord& image);
// height / (cells + 1).
int ImageCellHeight(const SpriteRecord& image);
// Script buttons: every one hidden, off (state 3), caption empty.
void HideScriptButtons();

// ---- drawing ----------------------------------------------------------------------
// The screen of a selector: 0 g_pVsPrev, 1 g_pVsScene, 2 g_pVsNext, 3
// g_pVsScreen. Sources outside 0, 2, 3 are the scene screen; destinations
// outside 0, 1, 2 the presented screen.
VirtualScreen* SourceScreen(int selector);
VirtualScreen* DestinationScreen(int selector);
// Presents a rectangle of the presented screen (cut to the screen), or
// gathers it into acc when one is given.
void PresentArea(int x, int y, int width, int height, CDrawRect* acc = nullptr);
// The window's rectangle presented (or gathered).
void PresentWindow(const MsgWindowRecord* w, CDrawRect* acc = nullptr);
// Draws the window onto the presented screen from a source (rebuilding the
// scene first when system sprites are pending); present 1 presents it (the
// whole screen after a rebuild).
void ShowMessageWindow(MsgWindowRecord* w, int source, int present);
// Background rectangle from the source, frame image, buttons, name plate.
void DrawMessageWindow(int source, MsgWindowRecord* w, int destination);
// The rectangle (inclusive corners) of all that DrawMessageWindow draws of
// the window: the background rectangle, the frame image, the buttons with
// their hover images, the name plate.
RECT WindowDrawnArea(const MsgWindowRecord* w);
// The name plate at window x + 17, y + 32: restored from src (none: the
// scene screen while a raster effect runs, else the previous picture), then
// the name-window image blended there.
void DrawNamePlate(MsgWindowRecord* w, BYTE* dst, const BYTE* src);
// The name plate's size: the name-cell image's when it is loaded, else the
// name-window image's, else 142 x 32.
void NamePlateSize(int* width, int* height);
// Copies a rectangle (screen coordinates) of the current window from the
// scene screen to dst at (dstX, dstY), cut to the window's frame image when
// it has one, whose part under it is drawn again.
void RestoreWindowArea(int x, int y, int width, int height, BYTE* dst, int dstX, int dstY);
// The same for a given window and source screen.
void RestoreWindowAreaFrom(MsgWindowRecord* w, int x, int y, int width, int height, BYTE* dst, const BYTE* src,
                           int dstX, int dstY);
// The window's buttons drawn onto dst (each over its area restored from src):
// the one under the pointer hovered while the main window is active and the
// pointer lies in the game area. present 1 presents each button's rectangle.
void DrawWindowButtons(MsgWindowRecord* w, BYTE* dst, const BYTE* src, int present);
// The hover of every pass: the window's buttons drawn onto the presented
// screen as DrawWindowButtons does and presented, but only when a button's
// look differs from what this drew last time or something else was put on
// the window over a button since then.
void HoverWindowButtons(MsgWindowRecord* w);
// Rebuilds the scene screens from the sprites: withoutWindows 1 leaves the
// system sprites pending and shows the scene without windows; 0 draws them,
// shows the windows hidden by the player again and reprints the page.
void RedrawScene(int withoutWindows);

// ---- buttons and input ---------------------------------------------------------------
// 1 when the pointer is on one of the current window's buttons; with act 1
// the button is pressed (pressOnly 1: only its look) and its function runs.
int HandleWindowButton(int act, int pressOnly);
// A click while the player has hidden the windows shows them again and is
// used up (1); mode is unused.
int ShowWindowsOnClick(int mode, int clickKind);
// The pointer's game position into *y and *x when hWnd is the active
// window (else 0); in the full-screen modes the menu bar follows the pointer
// into the top band.
int TrackMenuBar(HWND hWnd, int* y, int* x);
int OpenSaveMenu();
int OpenLoadMenu();
int QuickLoad();
// The right click in PND_BTN: the "rbtn" value into reg, and PND_NONE.
void ReturnRbtnValue();
