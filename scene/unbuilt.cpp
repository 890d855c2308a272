// Entry points of the scene runtime that the engine frame already calls and
// that are not built yet: each leaves this file for its own when it is.
#include "scene/scene.h"
#include "screens/config.h"

void UpdateFrame() {}
void StepMessageText() {}
void OnMouseWheel(WPARAM) {}
void OnMouseMove(HWND) {}
void ClearBacklog() {}
void ResetCurrentWindowCursor() {}
void SaveReadFlags() {}
void MarkTextRead() {}
void SelectMessageWindow(int) {}
void OnClickPress() {}
void OnClick(int) {}
void OnRightClick() {}
void OnInputAction(int) {}
void MovePointerToFirstChoice() {}
void SkipWait() {}
int AnyMsgWindowShown() { return 0; }
int AnyMsgWindowHiddenByPlayer() { return 0; }
void ResetMessageWindows() {}
void HideSceneLayers() {}
int IsVoicePlaying() { return 0; }
void FinishPageStartAtOnce() {}
// Until the settings file exists the live settings are the defaults.
void LoadSystemData() { ApplyConfigRecord(g_ConfigDefault); }
void LoadGlobalVars() {}
void LoadReadFlags() {}
void SaveSystemData() {}
void ScanSaveSlots() {}
