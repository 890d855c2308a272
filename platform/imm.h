// imm family: the input method.
#pragma once

#include "platform/wintypes.h"

// Allows (TRUE) or forbids (FALSE) text input through the input method for
// the window; with the sdl backend this starts or stops text input.
BOOL WINNLSEnableIME(HWND window, BOOL enable);
