// Choices and script buttons: drawing, highlighting and selecting the items
// of a choice list, the script-button click, the keyboard navigation of
// both, the pointer glide to the first choice, and the result variable. The
// entries the other parts call are declared in scene/scene.h and
// scene/scene_entries.h; these are the rest.
#pragma once

#include "platform/win.h"

struct MsgWindowRecord;
struct ButtonRecord;

// The colour of the items that are not highlighted.
constexpr COLORREF kChoiceGrey = 0xC0C0C0;

// Moves the highlight of window w from item `from` to item `to` (either may
// be -1); *out (when given) receives the new item's screen rectangle, right
// and bottom inclusive.
void HighlightChoiceItem(MsgWindowRecord* w, int from, int to, RECT* out);
// Glides the pointer to the first choice when a choice list is pending.
void MovePointerIfChoice();
// The items of the list just laid out in window w that reach below the
// window's edge (where nothing of them shows) are told to the author, with
// the lines of the window's height they lack.
void ReportChoicesBeyondWindow(const MsgWindowRecord* w);
// A script button's cell with its caption (shadow first), presented.
void RedrawScriptButton(ButtonRecord* b, int cell);
// A script button's place on the presented screen shows the scene screen
// again (with the current window's part where it is shown), presented.
void EraseScriptButton(const ButtonRecord* b);
