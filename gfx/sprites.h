// Sprite-table entries used by the engine frame.
#pragma once

#include "platform/win.h"

// Every sprite but the background gets its SYS, ADD and PNT settings reset to 0.
void ResetSpriteLayerSettings();
// The monochrome layer filter of "mono".
void SetMonoFilter(int on);
// The chosen monochrome filter + 1 (0: none), and the recolouring of one
// layer by a filter type.
extern int g_nMonoFilter;
struct SpriteRecord;
void FilterSpriteLayer(SpriteRecord* sprite, int type);

class CKivBase;
// The name window and the two cell images of the message windows, loaded at
// the start of the main loop; failures are ignored.
void LoadMessageWindowImages(CKivBase* engine);
// Their records released at the end.
void ReleaseMessageWindowImages(CKivBase* engine);

class CBuffer;
// The glyph renderer bound to the window's context.
void InitAntiFont(HDC referenceDc, HWND hWnd);
// One step of a raster effect over a screen (phase 0 start, 1 run, 2 stop);
// 1 when the effect has ended.
int RasterWave(CBuffer* screen, int phase, int advance);
int BandWave(CBuffer* screen, int phase, int advance);

// The installed Japanese fixed-pitch faces the settings screen offers, and
// their release at shutdown.
void BuildFontList();
void FreeFontList();
// 1 when text in the face (CP932) comes out in Japanese: without a Japanese
// font on the machine a Japanese face name ends at a Latin font or at none,
// and the text shows as empty boxes or not at all.
int FaceDrawsJapanese(const char* face);
// The message font of the presented screen selected out and deleted.
void ReleaseMessageFont();
// The records of the scene allocated at start-up (rule mask, backlog window
// and buttons, choice items) and freed at shutdown with every record list
// and the images they hold.
void AllocateSceneRecords();
void FreeSceneRecords();
