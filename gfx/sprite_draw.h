// Sprite drawing and the composition of the scene: one cell of a sprite
// record drawn onto one of the four screens for every picture kind and blend
// mode, the animated and multi-part pictures with their blinking and lip
// sync, and ComposeScene, which rebuilds the background-and-sprites screen
// (g_pVsNext) and the scene screen (g_pVsScene) from the layer table, the
// script buttons, the gauges, the weather and overlay layers and the system
// sprites.
//
// Everything draws into 800x600 32-bit screens and is cut at their edges;
// a cell whose rows lie outside its picture, or a record whose pixel block
// is smaller than its size says, draws nothing.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "scene/scene_entries.h"

struct SpriteRecord;
struct ButtonRecord;
struct VirtualScreen;
class CBuffer;

// Rebuilds g_pVsNext and g_pVsScene: background (or the fill colour), the
// normal sprites, the script buttons with their captions, the shown gauges
// and, with withSystem 1, the system sprites (with 0 they are left pending).
// A normal sprite after a system sprite is reported in a warning box.
void ComposeScene(int withSystem);

// The last shown normal layer of the table, the background included (the
// one whose drawing finishes the background-and-sprites screen), or null.
const SpriteRecord* LastNormalSprite();

// A layer as the last composition of the scene drew it. The layer commands
// change a record at once and the screen at the next composition (by a
// transition, mostly): until then the screen shows the layer as it stood.
struct ComposedLayer {
  bool shown;  // drawn: a normal layer or the background with a picture
  char name[16];
  int16_t x, y;
  int8_t cells, cell, spriteClass, blend, anchor;
  uint16_t animation;
};
// Layer i of g_ppSprites (0 the background) as last composed (not shown
// when the table had no layer i then); null before the first composition
// and for a system layer.
const ComposedLayer* ComposedLayerAt(int i);
// The bars of the shown gauges tinted into an 800x600 pixel block (only
// within `within`, right and bottom inclusive, when given). A gauge belongs
// to the scene: whatever rebuilds the scene screen from the layers, or puts
// the layers alone on the presented screen, draws them again.
void DrawShownGauges(BYTE* pixels, const RECT* within = nullptr);

// A script button that is shown: it has a picture and is not off (state 3).
bool ScriptButtonShown(const ButtonRecord* b);
// The shown script buttons onto a screen, each in the cell of its state (0
// normal, 1 under the pointer, 2 pressed), with its caption; true when any
// was drawn. Whatever rebuilds the scene screen draws them over the layers
// and the weather, as ComposeScene does.
bool DrawScriptButtons(VirtualScreen* target);
// A button's record of how the scene screen got it (ButtonRecord's
// sceneArea, sceneUnder, sceneDrawn) dropped.
void ForgetButtonOnScene(ButtonRecord* b);
// A script button's caption at its offset, the shadow colour first, moved by
// the shadow offset, then the text colour.
void DrawButtonCaption(const ButtonRecord* b, BYTE* pixels);

// A kind-32 picture's cell (rows srcRow.., columns srcX..) at (x, y) of an
// 800x600 pixel block, by the record's blend mode: 0 (and any other value)
// per-pixel alpha scaled by the opacity (a class-2 record by the window
// opacity), 1 saturating add, 2 and 3 black or white weighted by the alpha.
void DrawSprite32(SpriteRecord* image, int x, int y, int srcX, int srcRow, int width, int cellHeight, BYTE* dst,
                  int opacity);
// Kind 1 (frame 0 opaque, later frames over it), kind 3 (every frame with
// alpha) and kind 2 (multi-part) pictures: the current cell of the current
// animation, which then moves on.
void DrawAnimSprite(int x, int y, SpriteRecord* sprite, VirtualScreen* screen);
void DrawAnimSpriteTo(int x, int y, SpriteRecord* sprite, VirtualScreen* screen, int opacity);
void DrawPartsSprite(SpriteRecord* sprite, VirtualScreen* screen, int x, int y, int opacity);
// width x height indices (rows width bytes apart) at (x, y): index 0 is
// transparent, others take the palette's colour (the screen's own palette
// when palette is null) with the fourth byte 0.
void VsDrawIndexed(const BYTE* palette, const BYTE* indices, int x, VirtualScreen* screen, int y, int width,
                   int height);
// width x height 32-bit pixels at (x, y): added (additive 1), copied
// (opacity 255) or blended at the opacity.
void VsDrawImage(int width, VirtualScreen* screen, int x, BYTE* pixels, int y, int height, int additive, int opacity);

// The cell count of animation entry n of a frame set (0 when there is none).
int GetSpriteAnimLength(SpriteRecord* sprite, int n);
// The colour filter of a monochrome type over a frame set's or picture's
// pixels (all frames), and over every frame image of a multi-part picture.
void FilterSpriteImage(SpriteRecord* sprite, int type);
void FilterPartsImage(SpriteRecord* sprite, int type);

// The voice lip sync's mouth rule for a mouth track that is switched on:
// 1 when the mouth rests at `elapsed` milliseconds after the voice started,
// 0 when it moves.
int LipSyncMouthRests(DWORD elapsed);
