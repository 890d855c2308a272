// Entry points that the message output calls and that other parts own: the
// sprite drawing of the graphics subsystem, the choices, script buttons,
// backlog and auto mode of the scene runtime, and the saved games.
#pragma once

#include "platform/win.h"

struct SpriteRecord;
struct ButtonRecord;
struct MsgWindowRecord;
struct VirtualScreen;

// ---- sprite drawing ---------------------------------------------------------------
// The scene's fill colour ("fill").
extern COLORREF g_crBackground;
// One cell of a sprite at (x, y) on a screen.
void DrawSprite(SpriteRecord* sprite, int x, int y, VirtualScreen* target, int cell, int cellsMinusOne, int opacity,
                int redirect, int advance);
// One cell (rows srcRow .. srcRow + cellHeight - 1, columns from srcX) of a
// kind -8, 8 or 32 image into an 800x600 32-bit pixel block.
void DrawSpriteCell(SpriteRecord* image, int srcX, int srcRow, int width, int cellHeight, int x, int y, BYTE* dst,
                    int opacity);
// The weather and overlay layers over a screen.
void DrawWeatherOverlay(VirtualScreen* screen, int advance);
// A button's area restored (selectors as DrawMessageWindow's) and one of its
// cells drawn.
void RedrawButtonSprite(ButtonRecord* button, int x, int y, int cell, int cellsMinusOne, int destination, int source);

// ---- choices and script buttons ------------------------------------------------------
void SelectChoice();
void HighlightChoiceItem(int item);
// The items of the pending choice (a window the player hid comes back with
// its page first, whose reprint brings the items along).
void DrawChoiceItems(MsgWindowRecord* w, int present, int source);
// 1 while a choice waits, also under the backlog view: a reprint of the
// page draws its items.
int ChoiceItemsPending();
// 1 when a script button was hit (pressOnly: only its pressed look).
int HandleBtnsetClick(int pressOnly);
// reg := value as an integer.
void SetResultVariable(int value);

// ---- backlog -----------------------------------------------------------------------
// Appends a message (or a chosen item) to the backlog as a new entry.
void AddMessageToLog(const char* text);
// Input actions 1024 and 2048: the backlog view opened at (or moved to) its
// first page, and its newest page.
void ShowLogFirstPage();
void ShowLogNewestPage();
// 1 when a backlog button was hit (pressOnly: only its pressed look).
int HandleLogButton(int pressOnly);
void LogHitTestVoice(int x, int y);
void ReplayLogVoice();
void LeaveLog();
// The backlog page at the view's position drawn again.
void RedrawMessageText();
// The voice name of the newest backlog entry, "" when the backlog is empty.
const char* NewestLogVoiceName();

// ---- auto mode ---------------------------------------------------------------------
// The voice stops when the click-stops-voice setting is on.
void StopVoiceOnClick();

// ---- saved games -------------------------------------------------------------------
// Slots 0 to 99 are the save screen's, 100 the quick-save slot. SaveGame
// writes the running game (with a thumbnail of width x height 32-bit pixels
// when pixels is given); LoadGame puts a saved game back, asking the player
// first when confirm is 1. Both return 1 on success and 0 otherwise.
constexpr int kQuickSaveSlot = 100;
int SaveGame(int slot, const void* pixels, int width, int height);
// The comment stored with the next saved game (at most 31 bytes).
extern char g_szSaveComment[32];
int LoadGame(int slot, int confirm);
