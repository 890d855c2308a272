#include "scene/saved_file.h"

#include "platform/win.h"

namespace {

// The new content's file, in the same folder so that the rename stays on
// one file system. One left by a kill is simply made again next time.
std::string NewFileName(const std::string& path) {
  std::string next;
  next.reserve(path.size() + 4);
  next.append(path).append(".new");
  return next;
}

}  // namespace

bool WriteSavedFile(const std::string& path, const void* data, size_t size) {
  const std::string next = NewFileName(path);
  HANDLE file = CreateFileA(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD bytes = (DWORD)size;
  if (!LockFile(file, 0, 0, bytes, 0)) {
    CloseHandle(file);
    DeleteFileA(next.c_str());
    return false;
  }
  // The new file was made empty, so the bytes are written from its start
  // and end where it ends.
  DWORD written = 0;
  bool ok = (bytes == 0 || (WriteFile(file, data, bytes, &written, nullptr) && written == bytes)) &&
            FlushFileBuffers(file);
  // Closing the handle ends its lock with it.
  CloseHandle(file);
  // Only a whole new file replaces the old one.
  ok = ok && MoveFileExA(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(next.c_str());
  return ok;
}
