// Entry points of the graphics subsystem that are called already and not
// built yet: each leaves this file for its own when it is.
#include "gfx/sprite_draw.h"
#include "gfx/sprites.h"
