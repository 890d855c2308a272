// The interpreter's context: the main script frame, which lives for the whole
// run, and the frames of running macros hanging from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/lists.h"

constexpr int kFileNameSize = 16;   // a script's name without extension, NUL included
constexpr int kLabelNameSize = 32;  // a file label, NUL included
constexpr int kBlockTagSize = 32;   // a block tag, NUL included

struct ScriptFrame {
  // "top" at the bottom, then loop and call entries. A "jsb" entry holds the
  // caller's label and line; a "gsb" entry its file, label, line and block
  // tag, then 1 or 0: whether that file's text lines were joined when it was
  // read (^ret reads it again so).
  NamedValueList controlStack;
  // Script variables. A lookup by the line step searches the running frame's
  // list first, then the main frame's.
  NamedValueList variables;
  char fileName[kFileNameSize];  // the running script file, without extension
  int32_t lineNo;                // number of the line last run
  char* typeCursor;  // start of the message text not yet appended to the page text
  char* outCursor;   // write position in the output buffer while a line is expanded
  // The line last run; the line step moves on to its next node. Null once the
  // script has ended: no line runs until a script is loaded.
  NamedValue* curLine;
  void* readMark;      // read-already entry of the current block
  ScriptFrame* child;  // running macro frame, null when none
  // The fields below are used on the main frame only, also while a macro runs.
  NamedValueList labels;       // '%' file labels of the loaded file: line numbers
  NamedValueList localLabels;  // '%' local labels of the current section
  NamedValueList constants;    // '%' named constants
  char labelName[kLabelNameSize];  // the current section's file label
  // Empty at a section start; a local label's name; "^if"/"^sw" and a line
  // number inside a condition or switch block.
  char blockTag[kBlockTagSize];
};

extern ScriptFrame g_ScriptFrame;

// 0, 1, 2 or 3: how text lines are joined and advanced.
extern int g_nScriptMode;

// The variable of that name: the running frame's first, then the main frame's.
NamedValue* FindFrameVariable(ScriptFrame* frame, const char* name);

// A modal box on the main window, for script misuse ("デバッグ" and the like);
// beside it, a line on the standard error stream (base/report.h) with the
// script line, what was expected and the paths tried.
void ShowScriptBox(const char* text, const char* caption, const char* expected = nullptr,
                   const std::vector<std::string>& tried = {});
