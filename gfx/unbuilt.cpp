// Entry points of the graphics subsystem that are called already and not
// built yet: each leaves this file for its own when it is.
#include "gfx/sprites.h"

void ResetSpriteLayerSettings() {}
void SetMonoFilter(int) {}
void LoadMessageWindowImages(CKivBase*) {}
void ReleaseMessageWindowImages(CKivBase*) {}
void InitAntiFont(HDC, HWND) {}
int RasterWave(CBuffer*, int, int) { return 1; }
int BandWave(CBuffer*, int, int) { return 1; }
void BuildFontList() {}
void FreeFontList() {}
void ReleaseMessageFont() {}
void AllocateSceneRecords() {}
void FreeSceneRecords() {}
