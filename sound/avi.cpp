// AVI files through the MCI video device, in a child window over the main
// window's whole client area, until a click, "backtitle", the return to the
// title or the shutdown stops them.
#include "app/app_base.h"
#include "sound/sound.h"

UINT g_nAviDevice = 0;

DWORD PlayAvi(const char* path, UINT* device, HWND window) {
  MCI_ANIM_OPEN_PARMSA open{};
  open.lpstrDeviceType = "avivideo";
  open.lpstrElementName = path;
  open.dwStyle = WS_CHILD;
  open.hWndParent = window;
  MCIERROR r = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_ANIM_OPEN_WS | MCI_ANIM_OPEN_PARENT,
                               (DWORD_PTR)&open);
  if (r) return r;
  *device = open.wDeviceID;
  MCI_DGV_RECT_PARMS put{};
  GetClientRect(window, &put.rc);
  r = mciSendCommandA(*device, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_WINDOW | MCI_DGV_PUT_CLIENT, (DWORD_PTR)&put);
  if (r) {
    // Closed, so that neither the device nor its window is left behind.
    mciSendCommandA(*device, MCI_CLOSE, 0, 0);
    *device = 0;
    return r;
  }
  MCI_PLAY_PARMS play{};
  play.dwCallback = (DWORD_PTR)window;
  return mciSendCommandA(*device, MCI_PLAY, MCI_NOTIFY, (DWORD_PTR)&play);
}

void StopAvi() {
  if (g_nAviDevice == 0) return;
  HWND owner = g_app.m_pWindow ? g_app.m_pWindow->m_hWnd : nullptr;
  // A failing stop keeps the device, so that the next call tries again.
  if (mciSendCommandA(g_nAviDevice, MCI_STOP, MCI_WAIT, 0) != 0) {
    MessageBoxA(owner, "AVI 再生の中断に失敗しました。", "警告", MB_OK);
    return;
  }
  if (mciSendCommandA(g_nAviDevice, MCI_CLOSE, MCI_WAIT, 0) != 0) {
    MessageBoxA(owner, "AVI デバイスのクローズに失敗しました。", "警告", MB_OK);
    return;
  }
  g_nAviDevice = 0;
}
