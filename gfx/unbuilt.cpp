// Entry points of the graphics subsystem that are called already and not
// built yet: each leaves this file for its own when it is.
#include "gfx/sprite_draw.h"
#include "gfx/sprites.h"

// The voice lip sync's mouth rule (the sound subsystem's): until it is built
// no mouth track is switched on, and one that is rests.
int LipSyncMouthRests(DWORD) { return 1; }
