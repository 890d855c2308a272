// Display settings: the modes the backend offers and switching between them.
#include <cstring>

#include "platform/internal/desktop.h"
#include "platform/user/user_internal.h"

using namespace plat;

namespace {

// Translates between DEVMODEA and the backend's modes. EnumDisplaySettingsA reports the desktop or
// one listed mode through FillMode, and ChangeDisplaySettingsA switches only to a listed one.
// FillMode keeps a dmSize set by the caller and clears the rest.
void FillMode(LPDEVMODEA mode, int width, int height, int bits, int refresh) {
  WORD size = mode->dmSize ? mode->dmSize : (WORD)sizeof(DEVMODEA);
  memset(mode, 0, sizeof(DEVMODEA));
  mode->dmSize = size;
  mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  mode->dmBitsPerPel = (DWORD)bits;
  mode->dmPelsWidth = (DWORD)width;
  mode->dmPelsHeight = (DWORD)height;
  mode->dmDisplayFrequency = (DWORD)refresh;
}

}  // namespace

LONG ChangeDisplaySettingsA(LPDEVMODEA mode, DWORD flags) {
  if (!HasBackend()) return DISP_CHANGE_FAILED;
  Backend& b = GetBackend();
  // Without a mode or any size field, this asks for the desktop's own mode again.
  if (!mode || !(mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT))) {
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    return b.SetDisplayMode(0, 0, 0) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
  }
  DesktopInfo now = GetDesktopInfo();
  int width = (mode->dmFields & DM_PELSWIDTH) ? (int)mode->dmPelsWidth : now.width;
  int height = (mode->dmFields & DM_PELSHEIGHT) ? (int)mode->dmPelsHeight : now.height;
  // 0 lets any depth match: 640 x 480 without a depth accepts a listed 640 x 480 at 32 bits.
  int bits = (mode->dmFields & DM_BITSPERPEL) ? (int)mode->dmBitsPerPel : 0;
  bool listed = false;
  for (const Backend::Mode& m : b.DisplayModes())
    listed |= m.width == width && m.height == height && (bits == 0 || m.bits == bits);
  if (!listed) return DISP_CHANGE_BADMODE;
  // A test ends after the check, before anything is switched.
  if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
  return b.SetDisplayMode(width, height, bits) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

BOOL EnumDisplaySettingsA(LPCSTR, DWORD index, LPDEVMODEA mode) {
  if (!mode || !HasBackend()) return FALSE;
  if (index == ENUM_CURRENT_SETTINGS || index == ENUM_REGISTRY_SETTINGS) {
    DesktopInfo d = GetDesktopInfo();
    FillMode(mode, d.width, d.height, d.bits, d.refresh);
    return TRUE;
  }
  std::vector<Backend::Mode> modes = GetBackend().DisplayModes();
  // Callers count up from 0 until this FALSE.
  if (index >= modes.size()) return FALSE;
  const Backend::Mode& m = modes[index];
  FillMode(mode, m.width, m.height, m.bits, m.refresh);
  return TRUE;
}
