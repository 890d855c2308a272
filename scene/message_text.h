// Message text: the font settings, the page text, the typewriter's state,
// the glyph output with the already-read colour, the kinsoku line breaking,
// the speaker name, and the routines that draw or reprint text without
// pacing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win.h"

class CDrawRect;
struct MsgWindowRecord;

// ---- settings and state ------------------------------------------------------------
extern int g_nFontSize;    // pixels
extern int g_nGlyphWidth;  // the advance of one glyph of the message font
extern COLORREF g_crText;
extern COLORREF g_crShadow;  // low 24 bits the colour, top byte the offset in pixels (0: no shadow)
extern int g_bSmoothText;    // 1 anti-aliased glyphs, 0 TextOutA
constexpr COLORREF kReadTextColour = 0xFFC0C0;
constexpr size_t kSpeakerNameSize = 256;
extern char g_szSpeakerName[kSpeakerNameSize];
extern int g_bNewPage;
extern DWORD g_dwLastCharTick;
extern DWORD g_dwPromptAnimStart;
// g_pszPageText (scene.h) holds this many bytes with its NUL.
constexpr size_t kPageTextSize = 65536;
// The backlog's saved wait state (restored when the view closes).
extern uint32_t g_nSavedWaitState;

// The slot-0 parameter of a message (code 75) that the typewriter sets when
// the message has ended: the slot keeps its code for the recomposition of
// animated layers, but nothing is typed again. A new message line and
// SetEffect write the slot afresh and clear it.
constexpr int kTextEndedParam = 9;

// ---- page text -------------------------------------------------------------------------
// Appends count bytes to g_pszPageText, cut (never inside a two-byte
// character) where the page text is full.
void AppendPageText(const char* text, size_t count);
// The page replaced by a stored one (a loaded game's), whose glyphs take
// the colour of now when the page is reprinted.
void SetPageText(const char* text);
// The page holds something to show: more than line breaks.
bool PageHoldsText();
// The page emptied and both typewriter positions at the buffer start.
void ClearPageText();
// The window's text cleared with its cursor left where it stands: the page
// then holds what the window holds, no text, only the line breaks down to
// the cursor's line, so that a reprint puts what follows where it was
// typed. At the text origin the page is empty.
void ClearPageTextToCursor(const MsgWindowRecord* w);

// ---- the typewriter (frame procedures) ------------------------------------------------------
// 1 while slot 0 holds a message that has not ended.
int TypewriterMidMessage();
// The release of a line prompt (a click, auto mode, skipping): the rest of
// the message types on (PND_TEXT) after a prompt inside the message, else
// the script goes on (PND_NONE).
void ReleaseLinePrompt();
// One typewriter step while an effect recomposes the scene.
void ContinueTextDuringEffect();
// n times 15 ms of pumping window messages; 0 as soon as the program quits.
int WaitFrames(int n);
// After a saved game was read: the queue cleared, the current window's text
// cursor at its origin (shown 2), PND_NONE.
void ResetActiveWindow();
// The current script line lies below the read-already mark of its block.
int IsCurrentLineRead();

// ---- glyphs, line breaking, strings --------------------------------------------------------
// Two bytes of text at (x, y) of the presented screen: the shadow first, then
// the text colour (or the already-read colour).
void DrawTextGlyph(int x, int y, const BYTE* bytes);
// The same at the window's position plus its text cursor.
void DrawWindowGlyph(MsgWindowRecord* w, const BYTE* bytes);
// 1 when the line breaks before the next item: column and columns after the
// item just drawn, next the text after it (NUL-terminated).
int KinsokuBreak(int column, int columns, const BYTE* next);
// The kinsoku rule applied to the window after an item.
void ApplyLineBreakRule(MsgWindowRecord* w, const BYTE* next);
// The line of the page the window's cursor stands on (from 0; -1 above the
// first, where a name in the plate leaves it).
int CursorRow(const MsgWindowRecord* w);
// The cursor at the start of the next line, wrapping to the top after the
// last line.
void WindowNewLine(MsgWindowRecord* w);
// Draws a string from the window's cursor with the escapes' layout and the
// line breaking; no pacing, no prompts, no sound.
void DrawWindowString(const char* text, MsgWindowRecord* w);
// A speaker name into the name plate (inPlate 1) or between brackets at the
// cursor; its rectangle goes into acc, or is presented when acc is null.
void DrawSpeakerName(const char* name, MsgWindowRecord* w, CDrawRect* acc, int resetY, int inPlate);
// A speaker's name where the typewriter meets it in a page: into the plate
// (an earlier speaker's name leaves it in the middle of a page) or between
// brackets at the cursor; the speech goes on at the start of the next line.
// At the page's top (midPage false) the name stands on the first line.
void DrawPageSpeaker(const char* name, MsgWindowRecord* w, CDrawRect* acc, bool midPage);
// Reprints a page (null: g_pszPageText) into the current window (the first
// one when none is current); present 1 presents the window.
void PrintMessageText(const char* text, int present);
// A rectangle of the presented screen within the window restored as a
// reprint shows it: from the scene screen, with the frame image's part, and
// the glyphs of the page that reach into it drawn again within it (a prompt
// icon or its erasing leaves the text as it was typed).
void RestoreWindowAreaWithPage(MsgWindowRecord* w, int x, int y, int width, int height);
// The window shown (again) with its page reprinted, its cursor left where
// it stood: where the text being typed goes on. A window the player hid
// comes back with its page, one hidden for an effect with the empty page
// that effect left.
void ShowWindowWithPage(MsgWindowRecord* w, int present);
