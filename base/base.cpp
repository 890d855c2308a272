/*
 * Keeps the current ground and serves the clock, heap and warning boxes from it. Each call reads
 * g_pGround afresh, so SetGround takes effect at once.
 */
#include "base/base.h"

#include <cstdio>

#include "base/report.h"

// The defaults, in use before the application object exists and after it is gone.
static constinit CAppGround s_NoApp;
CAppGround* g_pGround = &s_NoApp;

void SetGround(CAppGround* ground) { g_pGround = ground ? ground : &s_NoApp; }

DWORD GetProgramTime() { return g_pGround->m_bUseTickCount ? GetTickCount() : timeGetTime(); }

void* EngineAlloc(size_t bytes) {
  return HeapAlloc(g_pGround->m_hHeap ? g_pGround->m_hHeap : GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

// The heap is looked up again here, so a block must be freed while the heap it came from is still
// in use.
void EngineFree(void* block) {
  if (block) HeapFree(g_pGround->m_hHeap ? g_pGround->m_hHeap : GetProcessHeap(), 0, block);
}

void ShowWarning(const char* text, const char* expected, const std::vector<std::string>& tried,
                 const char* reported) {
  ReportFault(FaultTopic::kFile, reported ? reported : text, expected, tried);
  HWND owner = g_pGround->GetWarningOwner();
  if (owner) {
    SetForegroundWindow(owner);
    SetFocus(owner);
  }
  MessageBoxA(owner, text, "KIV", MB_OK | MB_ICONWARNING);
}

void ShowLastError() {
  // Read first, because later calls can overwrite the thread's error code.
  DWORD code = GetLastError();
  if (!code) return;
  char text[64];
  snprintf(text, sizeof text, "LastErrorコード No.%d", (int)code);
  ShowWarning(text);
}
