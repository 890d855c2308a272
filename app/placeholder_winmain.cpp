// Stand-in until the application frame exists.
#include "platform/win.h"

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
