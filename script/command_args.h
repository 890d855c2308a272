// What the handlers of the commands with parsed arguments share: the values
// of the argument slots, and the script variables they write.
#pragma once

#include <cstdint>

#include "script/lists.h"

// The argument as an integer: an integer as it is, a float truncated
// (saturated to the 32-bit range), anything else 0.
int32_t ArgInt(int index);
// The argument as a number for comparisons: an integer or a float, else 0.
double ArgNumber(int index);
// The text of a string argument; any other argument gives "".
const char* ArgText(int index);
// The type code of the argument (kArgEmpty past the last one).
int32_t ArgType(int index);

// The variable takes the value and its kind ('%' an int32_t, '!' a float,
// '$' a text): a fresh cell when the kind changes (a sub-list it held is
// freed), the text always in a fresh cell.
void StoreVariable(NamedValue* node, char tag, const void* value);
// The main frame's variable of that name takes the value, appended when it
// is missing.
void SetMainVariable(const char* name, char tag, const void* value);
// `reg` := a text (integers go to `reg` through SetResultVariable).
void SetRegText(const char* text);
