// The line step: runs the next stored line of a script frame, choosing what
// the line is by its first byte, and the command dispatch.
#pragma once

#include <cstdint>

#include "script/frame.h"

// Argument slots of the commands of code 0x80 and above: ten buffers of 256
// bytes and their type codes.
constexpr int kArgSlotCount = 10;
constexpr int kArgSlotSize = 256;
enum ArgType : int32_t {
  kArgEmpty = 0,
  kArgFloat = 33,   // '!': the slot's first word read as a 32-bit float
  kArgString = 36,  // '$': the slot's NUL-terminated text
  kArgInt = 37,     // '%': the slot's first word
};
extern char* g_ArgSlots[kArgSlotCount];
extern int32_t g_ArgTypes[kArgSlotCount];

// The code of the command being run (-1 for a word that is no command).
extern int32_t g_nCommandCode;

// Longest command word.
constexpr int kCommandWordMax = 32;

// For a handler whose arguments depend on the first one: a line that gave
// the command being run fewer than the `needed` arguments of its `form`
// (what the author's report gives as expected) is reported.
void ReportMissingArguments(int needed, const char* form);

// Runs the next line of the frame. A frame with no next line (the script has
// ended or run past its last line) runs nothing and ends the batch.
void ExecScriptLine(ScriptFrame* frame);

// Reads a command word of letters, figures and "_" (at most kCommandWordMax
// bytes; `word` holds kCommandWordMax + 1) and returns its code, or -1. For a
// known word it sets the engine's sprite-change flags as the word requires
// and tells whether the command ends the batch.
int ScanCommandKeyword(const char** cursor, char* word, int* yielding);

// The branches of the line step that their own files provide.
void RunEmptyLine(ScriptFrame* frame);  // script mode 2 only
void RunStringAssignment(ScriptFrame* frame, const char* text);
void RunIntAssignment(ScriptFrame* frame, const char* text);
void RunControlKeyword(ScriptFrame* frame, const char* text);
void RunTextLine(ScriptFrame* frame, const char* text);
void RunChoiceLine(ScriptFrame* frame, const char* text);
void StartMacroCall(ScriptFrame* frame, NamedValue* macro);
// Fills the argument slots from the list at *cursor ("(" ... ")"): false
// when the list ended at an argument at fault (a named constant not defined,
// or of no value kind), after its box; the arguments after it stay empty.
bool ParseArgList(char** slots, const char** cursor, int32_t* types);
