// Entry points of the scene runtime that the engine frame already calls and
// that are not built yet: each leaves this file for its own when it is.
#include "gfx/sprite_record.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "sound/sound.h"

// Only its first step is built: the sound fades and ducking.
void UpdateFrame() { SoundUpdateFades(); }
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
// The sprite part is built; the script buttons and the gauges join it when they are.
void HideSceneLayers() { HideSpriteLayers(); }
int IsVoicePlaying() { return 0; }
void FinishPageStartAtOnce() {}
// Until the settings file exists the live settings are the defaults.
void LoadSystemData() { ApplyConfigRecord(g_ConfigDefault); }
void LoadGlobalVars() {}
void LoadReadFlags() {}
void SaveSystemData() {}
void ScanSaveSlots() {}
