// Entry points of the interpreter that are called already and not built yet:
// each leaves this file for its own when it is.
#include "script/script.h"

int LoadScript(const char*, const char*) { return 0; }
void SetScriptPosition(const char*, const char*, const char*) {}
void CutControlStackToTop() {}
void RunGlobalDeclaration(const char*) {}

// The persistent global variables arrive with the persistent files.
const char* FindGlobalVariable(const char*, int* outValue) {
  *outValue = 0;
  return nullptr;
}
