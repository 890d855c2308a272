// Argument values and variable writes for the command handlers.
#include "script/command_args.h"

#include <cstring>

#include "base/base.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/tokens.h"

namespace {

// Gives command handlers typed reads of the shared argument slots and lets them write script
// variables. Reads go through ArgType, which treats an index out of range as kArgEmpty, so a wrong
// index or kind yields 0 or "" and the slot is not touched. Writes look the name up in the main
// frame, then append a node or replace its value.
bool ValidIndex(int index) { return index >= 0 && index < kArgSlotCount; }

}  // namespace

int32_t ArgType(int index) { return ValidIndex(index) ? g_ArgTypes[index] : kArgEmpty; }

int32_t ArgInt(int index) {
  switch (ArgType(index)) {
    case kArgInt: {
      int32_t v;
      memcpy(&v, g_ArgSlots[index], sizeof v);
      return v;
    }
    case kArgFloat: {
      float f;
      memcpy(&f, g_ArgSlots[index], sizeof f);
      return TruncateToInt(f);
    }
    default:
      return 0;
  }
}

double ArgNumber(int index) {
  if (ArgType(index) == kArgFloat) {
    float f;
    memcpy(&f, g_ArgSlots[index], sizeof f);
    return f;
  }
  return ArgInt(index);
}

const char* ArgText(int index) { return ArgType(index) == kArgString ? g_ArgSlots[index] : ""; }

void StoreVariable(NamedValue* node, char tag, const void* value) {
  if (!node || (tag != '%' && tag != '!' && tag != '$')) return;
  const size_t bytes = tag == '$' ? strlen(static_cast<const char*>(value)) + 1 : 4;
  if (node->tag == tag && tag != '$' && node->value) {
    memcpy(node->value, value, bytes);
    return;
  }
  // The new cell is filled before the old value is released, so a failed allocation leaves the
  // variable unchanged and the new text may come from the old cell.
  void* cell = EngineAlloc(bytes);
  if (!cell) return;
  memcpy(cell, value, bytes);
  // The old tag says how the old value is freed, so this comes before the tag is replaced.
  if (node->tag == '*')
    ListClear(&node->sub);
  else
    EngineFree(node->value);
  node->value = cell;
  node->tag = tag;
}

void SetMainVariable(const char* name, char tag, const void* value) {
  NamedValue* node = ListFind(g_ScriptFrame.variables, name);
  if (!node) {
    ListAppend(name, &g_ScriptFrame.variables, tag, value, nullptr);
    return;
  }
  StoreVariable(node, tag, value);
}

void SetRegText(const char* text) { SetMainVariable("reg", '$', text ? text : ""); }
