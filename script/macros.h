// Macros: their definitions and the frames that run their bodies.
#pragma once

#include "script/frame.h"

// Macro frames nest at most this deep; a deeper call does nothing.
constexpr int kMaxMacroDepth = 64;

// True for a macro's frame, false for the main frame.
inline bool IsMacroFrame(const ScriptFrame* frame) { return frame != &g_ScriptFrame; }
// The first body line of the macro a frame runs (the main frame: g_pLineList).
NamedValue* FrameLines(ScriptFrame* frame);
// Ends a macro frame (and any frame it called) and frees it; its caller goes
// on with the line after the call.
void EndMacroFrame(ScriptFrame* frame);
