// Sprite-table entries used by the engine frame.
#pragma once

// Every sprite but the background gets its SYS, ADD and PNT settings reset to 0.
void ResetSpriteLayerSettings();
// The monochrome layer filter of "mono".
void SetMonoFilter(int on);

class CKivBase;
// The name window and the two cell images of the message windows, loaded at
// the start of the main loop; failures are ignored.
void LoadMessageWindowImages(CKivBase* engine);
// Their records released at the end.
void ReleaseMessageWindowImages(CKivBase* engine);
