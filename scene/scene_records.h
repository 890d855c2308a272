// The record tables that the script's window, button and gauge commands fill
// and the scene draws: made when first needed (the choice items, the backlog
// view's window and buttons) or by a command with a count (script buttons,
// gauges), and all freed at shutdown.
#pragma once

#include "scene/gauge.h"
#include "scene/message_window.h"

// The backlog view's window: one record, then -1 (null until it is made).
extern MsgWindowRecord** g_ppLogWindow;

// The fifteen choice records (g_apChoices), zero-filled; 0 when memory runs out.
int EnsureChoiceRecords();
// The backlog view's window with its start-up values (x 0, y 0, 800 x 600,
// text origin 30, 24, lineGap 3, columns 24, lines 20, tint 32 % black) and
// its five buttons; 0 when memory runs out.
int EnsureLogRecords();
// The backlog view's window, or null when it is not made.
MsgWindowRecord* LogWindow();

// Replaces the script buttons by count zero-filled ones (hidden, a 1-byte
// pixel block, a 1024-byte palette); count 0 or less leaves an empty table.
// 0 when memory runs out (then there are none).
int CreateScriptButtons(int count);
// At least count script buttons: the buttons there are stay, new ones are
// made as "btn" makes them. 0 when memory runs out (then the table is as it was).
int GrowScriptButtons(int count);
void FreeScriptButtons();
// Script button n, or null when n is not one of them.
ButtonRecord* ScriptButton(int n);
// 1 when at least one script button exists.
int AnyScriptButton();

// Replaces the gauges by count zero-filled ones; 0 when memory runs out.
int CreateGauges(int count);
// At least count gauges, the gauges there are kept; 0 when memory runs out.
int GrowGauges(int count);
void FreeGauges();
GaugeRecord* Gauge(int n);
int GaugeCount();
// Every gauge hidden.
void HideGauges();

// Everything above, the message windows with their images and buttons, and
// the choice records, freed (shutdown).
void FreeWindowRecords();
