// Entry points of the sound subsystem that are called already and not built
// yet: each leaves this file for its own when it is.
#include "sound/sound.h"

void StopAvi() {}
// No AVI device yet: every AVI fails to open.
UINT g_nAviDevice = 0;
DWORD PlayAvi(const char*, UINT*, HWND) { return 1; }
