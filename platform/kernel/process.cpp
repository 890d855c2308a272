// The running program: its instance handle and file name, the version it
// reports, and COM start-up.
#include <cstring>

#include "platform/kernel/internal.h"

namespace {

// The instance handle of the program (the classic image base).
const HMODULE kInstance = (HMODULE)(ULONG_PTR)0x400000;

// The program's path as the engine is shown it (CP932); false with the
// error set.
bool ProgramPath(std::string* path, std::string* name = nullptr) {
  std::shared_ptr<const plat::kern::ProgramFolder> pf = plat::kern::TheProgramFolder();
  if (!pf->known) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  *path = pf->presented;
  if (name) *name = pf->presentedName;
  return true;
}

// OSVERSIONINFOEXA: OSVERSIONINFOA followed by these.
constexpr DWORD kVersionInfoExSize = sizeof(OSVERSIONINFOA) + 8;

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (module && module != kInstance) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string path;
  if (!ProgramPath(&path)) return 0;
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    memcpy(buffer, path.data(), path.size());
    buffer[path.size()] = 0;
    return (DWORD)path.size();
  }
  // Too small: cut (not inside a two-byte character), terminated, and the
  // result is the buffer's size.
  size_t n = plat::kern::Cp932Prefix(path, size - 1);
  memcpy(buffer, path.data(), n);
  memset(buffer + n, 0, size - n);
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return kInstance;
  std::string path, base;
  if (ProgramPath(&path, &base)) {
    if (plat::kern::EqualsNoCaseCp932(name, base) || plat::kern::EqualsNoCaseCp932(name, base + ".exe"))
      return kInstance;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != kVersionInfoExSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  strcpy(info->szCSDVersion, "Service Pack 1");
  if (size == kVersionInfoExSize) {
    // Service pack 1.0, no suite, a workstation.
    unsigned char ex[8] = {1, 0, 0, 0, 0, 0, 1, 0};
    memcpy(reinterpret_cast<unsigned char*>(info) + sizeof(OSVERSIONINFOA), ex, sizeof(ex));
  }
  return TRUE;
}

HRESULT CoInitialize(LPVOID) {
  plat::kern::ThreadState* self = plat::kern::Self();
  return self->comInit++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  plat::kern::ThreadState* self = plat::kern::Self();
  if (self->comInit > 0) self->comInit--;
}
