// Entry points of the graphics subsystem that are called already and not
// built yet: each leaves this file for its own when it is.
#include "gfx/sprites.h"

int g_nMonoFilter = 0;
void FilterSpriteLayer(SpriteRecord*, int) {}

void SetMonoFilter(int) {}
