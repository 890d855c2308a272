// The layer operations of the sprite commands, also used by the layer
// motions: showing and hiding sprites, the test for animated layers, and
// the monochrome filter of every layer.
#pragma once

// The x values of "chon" that name a place instead of a column.
constexpr int kSpriteLeft = 65520;    // "LEFT": 200
constexpr int kSpriteCenter = 65521;  // "CENTER": 400
constexpr int kSpriteRight = 65522;   // "RIGHT": 599
constexpr int kSpriteKeepX = 65523;   // "NON": the sprite's own x

// Loads a picture into a layer and places it (x moved by the layer's
// anchor); a class-3 layer is hidden instead. Nothing for a number outside
// the layer table.
void ShowSprite(int sprite, int x, const char* image, int y, int cell, int cells);
// Hides a layer (its picture stays loaded); -1 hides every normal layer
// from 1 on.
void HideSprite(int sprite);
// For a layer number: 1 when it is shown with an animated or multi-part
// picture. -1: any such layer; -2, -3, -4: any shown layer of kind 2, 1, 3.
int IsLayerShown(int code);
// FilterSpriteLayer over every layer.
void FilterAllSpriteLayers(int type);
