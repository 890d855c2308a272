// Where the stored lines came from: the file, the line number there and the
// line as written, for the lines a game's author reads on the standard error
// stream (base/report.h). The loader tells what it reads, the line step what
// it runs; the report asks where the interpreter is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct NamedValue;
struct ScriptFrame;

// ---- the loader ----

// A load begins to read `text` (`size` bytes as read), from `file` as its
// author finds it ("txt/START.TXT"; empty for the built-in text). What is
// wrong with the file as a whole (not CP932 text, LF line ends) is noted
// here and said with the first report about the file.
void BeginScriptRead(const char* file, const char* text, size_t size);
// The stored line `no` begins at `at` in the text being read.
void NoteScriptLine(int32_t no, const char* at);
// The reader is at `at` in the text being read (null: at no line, the load
// as a whole): reports from now on are about that line. Outside a load it
// does nothing.
void NoteReadPosition(const char* at);
// The body line `no` (from 1) of the macro being defined begins at `at`.
void NoteMacroLine(int32_t no, const char* at);
// The body noted since the last call is that of an accepted macro whose
// first line is `body`; null drops it (the macro was refused).
void KeepMacroLines(const NamedValue* body);
// A fault in the markup of the text line being read is to be boxed (`kind`
// tells one kind of fault from another): true when the box is to be shown.
// It is for the first fault of each kind in a file; the later ones of that
// kind in the same file, in this load or a later one, get their lines for
// the author only. In a file that is no CP932 text (UTF-8, say) no such box
// is shown: with its first fault *fileBox receives the text of one box about
// the whole file, and is empty otherwise.
bool TakeMarkupBox(int kind, std::string* fileBox);
// The load is over: the lines noted are those of the loaded file.
void EndScriptRead();

// ---- the line step ----

// The frame has moved to its next line and runs it; reports about files
// while it runs name that line.
void NoteLineRun(ScriptFrame* frame);
// Marks the time a line runs (reports about game files name the line only then).
struct RunningLine {
  RunningLine();
  ~RunningLine();
  RunningLine(const RunningLine&) = delete;
  RunningLine& operator=(const RunningLine&) = delete;
};

// Whether the loaded lines are the built-in text that stands for a missing
// script or label.
bool RunningBuiltInText();
