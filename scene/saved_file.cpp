#include "scene/saved_file.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "base/path.h"
#include "platform/win.h"

namespace {

constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The lock file of a folder of saved files.
constexpr char kLockFileName[] = "save.lock";

// This process's part of the names of its new and old files: a dot and 16
// hexadecimal figures drawn once. Two copies of the program writing into one
// folder (two users of one game folder, two machines on a shared one) never
// take or remove each other's files.
const std::string& ProcessTag() {
  static const std::string tag = [] {
    uint64_t bits = 0;
    try {
      std::random_device device;
      bits = (uint64_t)device() << 32 | device();
    } catch (...) {
    }
    // Without a source of randomness the clock and an address stand in.
    if (bits == 0) bits = (uint64_t)GetTickCount() << 32 ^ (uint64_t)(uintptr_t)&bits;
    char text[24];
    snprintf(text, sizeof text, ".%016llx", (unsigned long long)bits);
    return std::string(text);
  }();
  return tag;
}

std::string BesideName(const std::string& path, const char* suffix) {
  std::string name;
  name.reserve(path.size() + ProcessTag().size() + 4);
  name.append(path).append(ProcessTag()).append(suffix);
  return name;
}

// The folder of a path, with its separator at the end ("" for a bare name).
std::string FolderOf(const std::string& path) {
  CPath split(path.c_str());
  return split.GetDirectory();
}

// The lock that one writer at a time holds on a folder of saved files, among
// every copy of the program that writes there: an exclusive lock of the
// first byte of the folder's lock file, waited for when another holds it. The
// lock belongs to the handle, so it ends with a process that was killed: a
// lock file left behind locks nothing. A folder whose file system takes no
// locks is written as if it were held. The lock file itself is never
// followed through a link, and never anything but a file. Another user's
// lock file that this one may only read is locked through a handle for
// reading, which still waits for and excludes its owner's writes.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    const std::string path = folder + kLockFileName;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, flags, nullptr);
    if (file_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
      file_ = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
      held_ = true;
    } else {
      held_ = GetLastError() == ERROR_NOT_SUPPORTED;
      CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
    }
  }
  ~FolderLock() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);  // and with it the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Held() const { return held_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool held_ = false;
};

// Removes the new and old files of `path` that writers killed at work left
// (every writer's, since the folder's lock is held: no writer is at work).
void RemoveLeftovers(const std::string& path) {
  const std::string folder = FolderOf(path);
  for (const char* suffix : {".new", ".old"}) {
    const std::string pattern = path + "." + std::string(ProcessTag().size() - 1, '?') + suffix;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    // (A link is removed itself, also one to a folder; a folder stays.)
    do DeleteFileA((folder + found.cFileName).c_str());
    while (FindNextFileA(find, &found));
    FindClose(find);
  }
}

enum class Written { kYes, kNotCreated, kNotWritten };

// Writes the file's new content whole into its new file, flushed. The new
// file is created, never opened: what lies at its name (a link to a file
// elsewhere) is removed first, and a name that is taken again meanwhile
// fails the write.
Written WriteNewFile(const SavedFileImage& image) {
  const std::string next = NewSavedFileName(image.path);
  DeleteFileA(next.c_str());
  HANDLE file = CreateFileA(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Written::kNotCreated;
  const DWORD bytes = (DWORD)image.size;
  DWORD written = 0;
  // The new file is empty, so the bytes are written from its start and end
  // where it ends.
  bool ok = LockFile(file, 0, 0, bytes, 0) &&
            (bytes == 0 || (WriteFile(file, image.data, bytes, &written, nullptr) && written == bytes)) &&
            FlushFileBuffers(file);
  // Closing the handle ends its lock with it.
  CloseHandle(file);
  if (!ok) DeleteFileA(next.c_str());
  return ok ? Written::kYes : Written::kNotWritten;
}

}  // namespace

std::string NewSavedFileName(const std::string& path) { return BesideName(path, ".new"); }
std::string OldSavedFileName(const std::string& path) { return BesideName(path, ".old"); }

bool WriteSavedFile(const std::string& path, const void* data, size_t size) {
  const SavedFileImage image{path, data, size};
  return WriteSavedFiles({&image, 1});
}

bool WriteSavedFiles(std::span<const SavedFileImage> files) {
  if (files.empty()) return true;
  // One writer at a time replaces files of the folder.
  const FolderLock lock(FolderOf(files[0].path));
  if (!lock.Held()) return false;
  for (const SavedFileImage& file : files) RemoveLeftovers(file.path);
  // Nothing takes a name before every new file is whole on the disk.
  size_t written = 0;
  while (written < files.size() && WriteNewFile(files[written]) == Written::kYes) written++;
  bool ok = written == files.size();
  // The later files take their names, each old one kept aside until the
  // set is complete.
  std::vector<char> kept(files.size(), 0), placed(files.size(), 0);
  for (size_t i = files.size() - 1; ok && i > 0; i--) {
    const std::string& path = files[i].path;
    if (MoveFileExA(path.c_str(), OldSavedFileName(path).c_str(), kReplace))
      kept[i] = 1;
    else
      ok = GetLastError() == ERROR_FILE_NOT_FOUND;  // a file that had no old content
    ok = ok && MoveFileExA(NewSavedFileName(path).c_str(), path.c_str(), kReplace);
    placed[i] = ok;
  }
  // The first file's rename completes the set.
  ok = ok && MoveFileExA(NewSavedFileName(files[0].path).c_str(), files[0].path.c_str(), kReplace);
  for (size_t i = 0; i < files.size(); i++) {
    const std::string& path = files[i].path;
    if (ok) {
      if (kept[i]) DeleteFileA(OldSavedFileName(path).c_str());
      continue;
    }
    // The old content back in place, or no file where there was none.
    if (kept[i])
      MoveFileExA(OldSavedFileName(path).c_str(), path.c_str(), kReplace);
    else if (placed[i])
      DeleteFileA(path.c_str());
    if (i < written && !placed[i]) DeleteFileA(NewSavedFileName(path).c_str());
  }
  return ok;
}

NewSavedFile WriteNewSavedFile(const std::string& path, const void* data, size_t size, const std::string& lockFolder) {
  const FolderLock lock(lockFolder);
  if (!lock.Held()) return NewSavedFile::kNotCreated;
  RemoveLeftovers(path);
  const SavedFileImage image{path, data, size};
  const Written written = WriteNewFile(image);
  if (written != Written::kYes) return written == Written::kNotCreated ? NewSavedFile::kNotCreated
                                                                        : NewSavedFile::kNotWritten;
  // The name is taken only when it is free: a file that is there is kept.
  const std::string next = NewSavedFileName(path);
  if (MoveFileExA(next.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return NewSavedFile::kWritten;
  const DWORD error = GetLastError();
  DeleteFileA(next.c_str());
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? NewSavedFile::kThere : NewSavedFile::kNotWritten;
}
