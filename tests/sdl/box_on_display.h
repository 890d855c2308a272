// A message box of the layer as a player sees it, read back from the display
// through a connection of its own (apart from the SDL headers, whose names
// the display's client library would clash with).
#pragma once

// Waits until a shown top-level window titled `caption` holds a box's
// caption strip (its blue, (60, 90, 150), over a few thousand pixels); false
// when none has shown after `seconds`.
bool WaitForBoxOnTheDisplay(const char* caption, int seconds);
