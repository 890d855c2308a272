// Entry points of the interpreter that are called already and not built yet:
// each leaves this file for its own when it is.
#include "script/line_step.h"
#include "script/loader.h"
#include "script/script.h"

void RunGlobalDeclaration(const char*) {}

// The persistent global variables arrive with the persistent files.
const char* FindGlobalVariable(const char*, int* outValue) {
  *outValue = 0;
  return nullptr;
}

// Branches of the line step.
void RunEmptyLine(ScriptFrame*) {}
void RunStringAssignment(ScriptFrame*, const char*) {}
void RunIntAssignment(ScriptFrame*, const char*) {}
void RunControlKeyword(ScriptFrame*, const char*) {}
void RunTextLine(ScriptFrame*, const char*) {}
void RunChoiceLine(ScriptFrame*, const char*) {}
void StartMacroCall(ScriptFrame*, NamedValue*) {}
void ParseArgList(char**, const char**, int32_t*) {}

// Macro definitions: until they are built, a macro's body stays in the
// script as ordinary lines.
void DefineMacro(const char*, const char**) {}

// Stand-in until the expressions are built (they bring the constants).
void AppendPredefinedConstants() {}
