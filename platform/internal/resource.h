// The program's compiled-in resources. res/ provides the table; the layer's
// FindResourceA, LoadMenuA, DialogBoxParamA, LoadIconA and LoadBitmapA read it.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

namespace plat {

// A menu template: a flat list in order; a popup opens a level, an entry
// with kMenuEnd closes one. Texts are UTF-8.
struct MenuItemTemplate {
  enum Kind { kPopup, kItem, kSeparator, kEnd } kind;
  UINT id;
  const char* text;
  UINT flags;  // MF_GRAYED, MF_CHECKED
};

// A dialog template in dialog units; texts are UTF-8.
struct DialogItemTemplate {
  enum Kind { kStatic, kDefPushButton, kPushButton, kIcon, kEdit } kind;
  int id;
  const char* text;  // for kIcon: the icon resource name as text, or null
  int iconId;        // for kIcon
  int x, y, cx, cy;
};
struct DialogTemplate {
  const char* title;
  const char* fontFace;
  int fontPoints;
  int x, y, cx, cy;
  DWORD style;
  const DialogItemTemplate* items;
  int itemCount;
};

// One resource: type and name are each an integer id (when the text is
// null) or a text compared without letter case.
struct ResourceEntry {
  WORD typeId;
  const char* typeName;
  WORD nameId;
  const char* nameText;
  const void* data;  // RT_MENU: MenuItemTemplate[], RT_DIALOG: DialogTemplate, else file bytes
  size_t size;       // bytes, or the number of menu template entries
};

}  // namespace plat

// Defined by res/ when it is linked in.
extern "C" const plat::ResourceEntry* KivResourceTable(size_t* count) __attribute__((weak));
