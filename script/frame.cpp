// The main script frame and the entries that set its position.
#include "script/frame.h"

#include <cstdint>

#include "base/globals.h"
#include "base/report.h"
#include "platform/win.h"
#include "script/script.h"

ScriptFrame g_ScriptFrame;
int g_nScriptMode = 0;

NamedValue* FindFrameVariable(ScriptFrame* frame, const char* name) {
  NamedValue* node = frame ? ListFind(frame->variables, name) : nullptr;
  if (!node && frame != &g_ScriptFrame) node = ListFind(g_ScriptFrame.variables, name);
  return node;
}

void ShowScriptBox(const char* text, const char* caption, const char* expected, const std::vector<std::string>& tried) {
  ReportFault(FaultTopic::kScript, text, expected, tried);
  MessageBoxA(g_hWnd, text, caption, MB_OK);
}

void SetScriptPosition(const char* file, const char* label, const char* blockTag) {
  CopyCut(g_ScriptFrame.fileName, sizeof g_ScriptFrame.fileName, file ? file : "");
  CopyCut(g_ScriptFrame.labelName, sizeof g_ScriptFrame.labelName, label ? label : "");
  CopyCut(g_ScriptFrame.blockTag, sizeof g_ScriptFrame.blockTag, blockTag ? blockTag : "");
}

void CutControlStackToTop() {
  // The bottom node is never removed; should it be missing, it is made again
  // rather than leaving the stack empty.
  if (!ListPopTo(&g_ScriptFrame.controlStack, "top")) {
    int32_t zero = 0;
    ListAppend("top", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
  }
}
