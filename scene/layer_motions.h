// The sprite side of the per-frame effect step: layer motions (slides,
// moves with opacity, double images, shakes, quakes, squeezes, the slanted
// wipe, the rotation, the queued path moves) and, while no layer effect
// runs, the recomposition of animated layers, weather, overlay and raster
// under the message window.
#pragma once

// The running layer effect's working value: a progress 0..255, a distance
// or a step counter; 0 whenever an effect ends.
extern int g_nFxProgress;
