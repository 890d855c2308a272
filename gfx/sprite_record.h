// Sprite records: the picture holders of the layers, the rule mask, the
// message-window images and the script buttons, and the loader that fills
// them from graphic files.
#pragma once

#include <cstdint>

#include "base/base.h"
#include "gfx/image_file.h"
#include "platform/win.h"

class CArc;

// The animation state of one track of a multi-part (kind 2) picture.
struct TrackState {
  uint16_t count;     // cells of the track's animation
  uint16_t position;  // index of the current cell in it
  int32_t mode;       // 1 animating, 0 resting
  uint16_t blink;     // blink countdown
  uint16_t reserved;
  int32_t x, y, w, h;  // the track's rectangle within the whole picture
};
static_assert(sizeof(TrackState) == 28, "track states are 28 bytes");

// Zero-filled when created; every block it points to is an engine heap block
// (EngineAlloc). Code that replaces a block also sets its size field.
struct SpriteRecord {
  int16_t x;  // left edge on the 800x600 screen
  int16_t y;
  int16_t width;       // picture width
  int16_t height;      // kinds 8, 24, 32, -8: all cells stacked; kinds 1, 3: one frame
  int8_t cells;        // cell count minus one
  int8_t kind;         // -8, 1, 2, 3, 8, 24, 32; 0 before the first load
  int8_t blend;        // 0 alpha x opacity, 1 additive, 2 black, 3 white silhouette
  int8_t cell;         // current cell
  BYTE* palette;       // 256 entries B, G, R, reserved (kinds 8, -8)
  BYTE* pixels;        // kinds 1, 3, 24, 32: 32-bit pixels; 8, -8: one index a pixel
  BYTE* alpha;         // kind -8: one alpha byte a pixel
  char name[16];       // the loaded picture's name; empty: the record shows nothing
  int8_t spriteClass;  // 0 normal, > 0 system (2 takes the window opacity), < 0 never composed
  int8_t anchor;       // 0 left edge, 1 centre, 2 right edge
  BYTE* animTable;     // copy of the file's animation table (kinds 1, 2, 3)
  uint16_t frames;
  uint16_t tracks;
  uint16_t animation;        // kinds 1, 3: current animation
  uint16_t position;         // index of the current cell within it
  TrackState** trackStates;  // kind 2: tracks pointers, then -1
  BYTE** frameImages;        // kind 2: frames, then resting images of tracks 1.., then -1
  // Sizes of the blocks above: readers check them before use.
  DWORD pixelBytes;
  DWORD alphaBytes;
  DWORD animTableBytes;
  DWORD* frameBytes;  // kind 2: the bytes of each frame image
};

// The end mark of record lists and of the frame-image and track-state arrays.
template <class T>
inline T* ListEnd() {
  return reinterpret_cast<T*>(static_cast<intptr_t>(-1));
}
template <class T>
inline bool IsListEnd(const T* p) {
  return p == ListEnd<T>();
}

// A record table ended by -1 grown to `count` records: the records it has
// stay in their places and `make` () gives each new one. False, with the
// table as it was (the records made meanwhile given to `release`), when
// memory runs out; a table that is long enough already stays as it is.
template <class T, class Make, class Release>
bool GrowRecordTable(T**& table, int count, Make make, Release release) {
  int have = 0;
  if (table)
    while (!IsListEnd(table[have])) have++;
  if (count <= have) return true;
  T** grown = static_cast<T**>(EngineAlloc(sizeof(T*) * ((size_t)count + 1)));
  if (!grown) return false;
  for (int i = have; i < count; i++) {
    grown[i] = make();
    if (grown[i]) continue;
    for (int k = have; k < i; k++) release(grown[k]);
    EngineFree(grown);
    return false;
  }
  for (int i = 0; i < have; i++) grown[i] = table[i];
  grown[count] = ListEnd<T>();
  EngineFree(table);
  table = grown;
  return true;
}

// The layer table of "spr": sprite 0 is the background; ended by -1.
extern SpriteRecord** g_ppSprites;
// One record (the rule mask, with an 800x600 index plane) and -1.
extern SpriteRecord** g_ppMaskSprite;

// A zero-filled record with a 1024-byte palette and zero-filled pixel and
// alpha blocks of the given sizes (0: none); null when an allocation fails.
SpriteRecord* NewSpriteRecord(DWORD pixelBytes, DWORD alphaBytes);
// Frees the record and every block it holds.
void FreeSpriteRecord(SpriteRecord* sprite);
// Frees every record of a list and the list; the pointer becomes null.
void FreeSpriteList(SpriteRecord**& list);
// At least count layers in the list: the layers there are stay, new ones
// are made as "spr" makes them. 0 when memory runs out (the list as it was).
int GrowSpriteList(SpriteRecord**& list, int count);

// Loads a picture into the record: the loose files "<program folder>\GRP\"
// name + ".abm", ".bmp", ".dat", then the archive members of those names (a
// name with a "." is looked up as it is, and unpacked when it ends in
// ".dat"). mode 6 fits an 8-bit picture to 800x600 (rule masks); filterAfter
// 1 recolours the new picture by the chosen monochrome filter; expand8 1
// turns an 8-bit picture into 32-bit pixels. 1 on success; 0 after a box
// (not found, unreadable or not a picture the record can hold), the record
// then keeps its picture.
int LoadSpriteImage(SpriteRecord* sprite, const char* name, int mode, CArc* archive, int filterAfter, int expand8);
// The decoding half of LoadSpriteImage over file data already read: 1; 0
// when the data are refused; -1 when a block cannot be allocated (the last
// error is shown). The record is unchanged after a failure. The name is not
// set here.
int DecodeSpriteImage(SpriteRecord* sprite, const BYTE* data, DWORD size, int mode, int expand8);

// Frees the frame images up to the -1 mark and their array (and sizes).
void FreeSpriteCells(SpriteRecord* sprite);
// Frees the track states up to the -1 mark and their array.
void FreeSpriteParts(SpriteRecord* sprite);
// The rectangle (x, y, w, h) of track n of a kind-2 record when n is below
// the frame count and the track count; null otherwise.
int32_t* GetSpritePart(SpriteRecord* sprite, int n);
// Entry n of the record's animation table; false when it has none there.
bool GetSpriteAnimEntry(const SpriteRecord* sprite, int n, AnimEntry* entry);

// Every sprite hidden (its name emptied), placed at 0,0 with one cell.
void HideSpriteLayers();
