// shell family: opening documents, addresses and programs.
#pragma once

#include "platform/wintypes.h"

// The extension of the path's last name: the address of the last "." in it
// that at least one character follows (a leading dot counts: ".txt" has the
// extension ".txt"), or of the terminating NUL when it has none ("notes",
// "readme."). Dots of the folders on the way are not looked at. CP932 text.
// This is the one rule of what has an extension, for ShellExecuteA and for
// the engine's own checks of a name.
LPSTR PathFindExtensionA(LPCSTR path);

// Opens the target as the desktop would: an http(s) address in the browser,
// a program (a native program image named without an extension by
// PathFindExtensionA) is started directly (never through a shell), any other
// file with its associated program, whatever its content and mode bits. The result is above 32 on success, else an error
// code (2 file not found, 3 path not found, 5 access denied, 31 no
// association). The headless driver only logs "shell VERB TARGET".
HINSTANCE ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
