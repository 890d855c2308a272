#include "scene/scene.h"

uint32_t g_nWaitState = PND_NONE;
int g_nMessageMode = MM_NORMAL;
EffectSlot g_EffectQueue[8];
char* g_pszPageText = nullptr;
