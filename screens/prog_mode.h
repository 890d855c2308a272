// The base of every menu screen: a window hook with its own screen loop.
#pragma once

#include "app/thread.h"
#include "app/window.h"
#include "platform/win.h"

class CKeyManager;
struct SurfaceDesc;

struct ProgModeSurface {
  HDC hDC;
  void* pBits;
  int nWidth;
  int nHeight;
  int nBpp;
};

class IProgMode : public IWinHook {
 public:
  IProgMode();
  ~IProgMode() override;
  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual int Run();
  virtual void Present();
  virtual void Loop();
  virtual int Load();
  virtual void Frame();
  virtual void OnDecide();
  virtual void OnCancel();
  virtual void OnUp();
  virtual void OnDown();
  virtual void OnLeft();
  virtual void OnRight();
  virtual void OnSkip();

  HWND m_hWnd;
  int m_bRunning;
  int m_nResult;
  int m_nPointerX;
  int m_nPointerY;
  int m_bCloseRequested;
  int m_bPresentScaled;
  CWinHookList* m_pHookList;
  CKeyManager* m_pKeyManager;
  ProgModeSurface m_Display;
  CCriticalSection m_Lock;
  const BYTE* m_pTables;
  DWORD m_dwLastPump;
};
