/*
 * Defines the scene state that other code shares through extern declarations, with its start-up
 * values.
 */
#include "scene/gauge.h"
#include "scene/scene.h"

uint32_t g_nWaitState = PND_NONE;
int g_nMessageMode = MM_NORMAL;
// Static storage is zeroed, so every slot starts with code 0, empty.
EffectSlot g_EffectQueue[8];
char* g_pszPageText = nullptr;
DWORD g_dwWaitStart = 0;
DWORD g_dwWaitDuration = 0;
int g_bAutoMode = 0;
int g_bAutoNoDeadline = 0;
int g_nQuoteDepth = 0;
int g_nPageChars = 0;
char g_szPendingVoice[32];
int g_nCurWindow = -1;
int g_bContentFlag = 0;
// Null counts as an empty table.
GaugeRecord** g_ppGauges = nullptr;
