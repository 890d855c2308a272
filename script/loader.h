// The script loader: reads a script file, normalises its lines and builds the
// line, label and local-label lists of the main frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/lists.h"

// Size of a line buffer, NUL included: a normalised line holds at most
// kLineBufferSize - 1 bytes; the rest of an over-long line is dropped.
constexpr size_t kLineBufferSize = 65536;
// Local labels are looked for up to this line number.
constexpr int32_t kLastLocalLabelLine = 65535;

// The text that replaces a missing script file or a file without the label.
extern const char ScriptFallbackText[];

// Normalises the source line at *cursor into `buffer` (kLineBufferSize bytes)
// and moves *cursor to the start of the next line to read. Returns the
// buffer, or null when the text ends before another line begins. Comment
// lines are skipped; text lines are joined with the following source lines
// as g_nScriptMode says. Faulty text markup shows its box and cuts the line.
// *start, when given, receives where the line read begins.
char* ReadScriptLine(char* buffer, const char** cursor, const char** start = nullptr);

// LoadScript (script.h) reads the first of "<base>\txt\NAME.TXT",
// "<base>\SCR\NAME.scr" (packed) and the member "NAME.SCR" of the script
// archive (packed). A name that is empty, longer than 15 bytes or not a plain
// file name counts as missing, and so does a label longer than 31 bytes.

// Rebuilds the local labels of the section whose file label is the line
// `labelLine` (number `labelNo`): every line up to the next file label that
// begins with a single colon, at most to line kLastLocalLabelLine.
void IndexLocalLabels(NamedValue* labelLine, int32_t labelNo);

// The macro definer: called for a line that begins with "^macro", with the
// macro's name; it may consume the body's lines from *cursor, read into
// `line` (kLineBufferSize bytes, whose text the caller no longer needs).
void DefineMacro(const char* name, const char** cursor, char* line);
