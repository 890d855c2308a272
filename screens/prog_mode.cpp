#include "screens/prog_mode.h"

IProgMode::IProgMode()
    : m_hWnd(nullptr),
      m_bRunning(0),
      m_nResult(-1),
      m_nPointerX(0),
      m_nPointerY(0),
      m_bCloseRequested(0),
      m_bPresentScaled(1),
      m_pHookList(nullptr),
      m_pKeyManager(nullptr),
      m_Display{nullptr, nullptr, 0, 0, 0},
      m_pTables(nullptr),
      m_dwLastPump(0) {}

IProgMode::~IProgMode() {}

LRESULT IProgMode::OnMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
int IProgMode::Run() { return m_nResult; }
void IProgMode::Present() {}
void IProgMode::Loop() {}
int IProgMode::Load() { return 0; }
void IProgMode::Frame() {}
void IProgMode::OnDecide() {}
void IProgMode::OnCancel() {}
void IProgMode::OnUp() {}
void IProgMode::OnDown() {}
void IProgMode::OnLeft() {}
void IProgMode::OnRight() {}
void IProgMode::OnSkip() {}
