// imm family: the input method.
#pragma once

#include "platform/gdi.h"
#include "platform/wintypes.h"

// Allows (TRUE) or forbids (FALSE) text input through the input method for
// the window; with the sdl backend this starts or stops text input. While a
// window allows it, its characters come from the input method (the text
// input of the backend, headless the scenario's "text"), not from the
// translation of its key presses.
BOOL WINNLSEnableIME(HWND window, BOOL enable);

// The input context of a window: one per window, valid while the window
// lives; null for an unknown window.
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
// The input method switched on (TRUE) or off for the context's window.
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetOpenStatus(HIMC context);
// The font of the composition text (kept; the backend's input method draws
// its own composition).
BOOL ImmSetCompositionFontA(HIMC context, LPLOGFONTA font);

// WM_IME_COMPOSITION lParam: what changed
#define GCS_COMPSTR 0x0008
#define GCS_CURSORPOS 0x0080

// WM_IME_NOTIFY wParam
#define IMN_CLOSESTATUSWINDOW 0x0001
#define IMN_OPENSTATUSWINDOW 0x0002
