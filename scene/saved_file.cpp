#include "scene/saved_file.h"

#include <algorithm>
#include <cctype>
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
// first byte of the folder's lock file, waited for when another holds it,
// but only for a few seconds: a holder that never lets go (another copy
// stopped in the middle of a save) fails the write instead. The lock belongs
// to the handle, so it ends with a process that was killed: a lock file left
// behind locks nothing. A folder whose file system takes no locks is written
// as if it were held. The lock file itself is never followed through a
// link, and never anything but a file; it is open only to those who may
// write the folder (to the user alone in a folder of the user's own), so
// that nobody else can hold it. Another user's lock file that this one may
// only read is locked through a handle for reading, which still waits for
// and excludes its owner's writes.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    const std::string path = folder + kLockFileName;
    const DWORD flags = FILE_ATTRIBUTE_ENCRYPTED | FILE_FLAG_OPEN_REPARSE_POINT;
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

// ---- what writers killed at work left -------------------------------------------------------
// A writer's new file is "NAME.<tag>.new"; writers before this one also kept
// an old file aside as "NAME.<tag>.old" while they replaced a set. What a
// writer left tells how far it came: the first file of a set takes its name
// only once every new file is whole, so while the first file's new file is
// there the set was never complete and is undone (an old file kept aside
// goes back, the new files go); once it is gone the set was complete and is
// finished (the later files' new files take their names, old ones go).

bool IsThere(const std::string& name) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(name.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

bool IsPlainFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// The tags (".<16 figures>") of the writers that left a new or old file
// beside one of the paths.
std::vector<std::string> LeftoverTags(std::span<const std::string> paths) {
  std::vector<std::string> tags;
  const size_t tagLength = ProcessTag().size();
  for (const std::string& path : paths) {
    for (const char* suffix : {".new", ".old"}) {
      const std::string pattern = path + "." + std::string(tagLength - 1, '?') + suffix;
      WIN32_FIND_DATAA found;
      HANDLE find = FindFirstFileA(pattern.c_str(), &found);
      if (find == INVALID_HANDLE_VALUE) continue;
      do {
        const std::string name = found.cFileName;
        if (name.size() < tagLength + 4) continue;
        std::string tag = name.substr(name.size() - 4 - tagLength, tagLength);
        // Only a writer's tag: names of any other form are not its files.
        if (!std::all_of(tag.begin() + 1, tag.end(), [](char c) { return isxdigit((unsigned char)c); })) continue;
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
      } while (FindNextFileA(find, &found));
      FindClose(find);
    }
  }
  return tags;
}

// Puts back what a writer's set replaced: each old file kept aside takes its
// name again and the new files go, the later files' first and the first
// file's last, so that a kill meanwhile leaves a set that is undone again.
bool UndoSet(std::span<const std::string> paths, const std::string& tag) {
  for (size_t i = paths.size(); i-- > 0;) {
    const std::string old = paths[i] + tag + ".old", next = paths[i] + tag + ".new";
    if (IsThere(old) && !MoveFileExA(old.c_str(), paths[i].c_str(), kReplace)) return false;
    // (What is no file there, a folder in the way, is never put in place.)
    if (!DeleteFileA(next.c_str()) && IsPlainFile(next)) return false;
  }
  return true;
}

// Completes a writer's set whose first file has its new content: the later
// files' new files take their names, and the old files kept aside go.
bool FinishSet(std::span<const std::string> paths, const std::string& tag) {
  bool ok = true;
  for (size_t i = 0; i < paths.size(); i++) {
    const std::string old = paths[i] + tag + ".old", next = paths[i] + tag + ".new";
    if (IsThere(next)) {
      // A link there was never a writer's new file: it goes, never followed.
      const bool placed = IsPlainFile(next) ? MoveFileExA(next.c_str(), paths[i].c_str(), kReplace)
                                            : DeleteFileA(next.c_str());
      if (!placed) {
        ok = false;
        continue;  // its old file, if any, is all there is of it
      }
    }
    if (IsThere(old)) ok = DeleteFileA(old.c_str()) && ok;
  }
  return ok;
}

// Finishes or undoes, by what their files show, the sets of these paths
// (the first file first) that writers killed at work left. The folder's
// lock is held, so no writer is at work.
void CompleteSet(std::span<const std::string> paths) {
  for (const std::string& tag : LeftoverTags(paths)) {
    if (IsThere(paths[0] + tag + ".new")) UndoSet(paths, tag);
    else FinishSet(paths, tag);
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

bool WriteSavedFile(const std::string& path, const void* data, size_t size) {
  const SavedFileImage image{path, data, size};
  return WriteSavedFiles({&image, 1});
}

bool WriteSavedFiles(std::span<const SavedFileImage> files) {
  if (files.empty()) return true;
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const SavedFileImage& file : files) paths.push_back(file.path);
  // One writer at a time replaces files of the folder.
  const FolderLock lock(FolderOf(paths[0]));
  if (!lock.Held()) return false;
  CompleteSet(paths);
  const std::string& tag = ProcessTag();
  // Nothing takes a name before every new file is whole on the disk, and
  // the later files' old contents are put aside.
  bool ok = true;
  for (size_t i = 0; ok && i < files.size(); i++) ok = WriteNewFile(files[i]) == Written::kYes;
  for (size_t i = 1; ok && i < files.size(); i++) {
    ok = MoveFileExA(paths[i].c_str(), (paths[i] + tag + ".old").c_str(), kReplace) ||
         GetLastError() == ERROR_FILE_NOT_FOUND;  // a file that had no old content
  }
  // The first file's rename completes the set.
  ok = ok && MoveFileExA(NewSavedFileName(paths[0]).c_str(), paths[0].c_str(), kReplace);
  if (!ok) {
    UndoSet(paths, tag);
    return false;
  }
  // The later files follow it (a file that cannot is put in place when the
  // set is completed next), and the old ones go.
  return FinishSet(paths, tag);
}

void CompleteSavedFileSets(std::span<const std::vector<std::string>> sets) {
  if (sets.empty() || sets[0].empty()) return;
  // A look without the lock first: only a folder where something was left
  // (or a writer is at work) is worth the wait for it.
  const std::string folder = FolderOf(sets[0][0]);
  const size_t tagLength = ProcessTag().size();
  bool left = false;
  for (const char* suffix : {".new", ".old"}) {
    const std::string pattern = folder + "*." + std::string(tagLength - 1, '?') + suffix;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    FindClose(find);
    left = true;
  }
  if (!left) return;
  const FolderLock lock(folder);
  if (!lock.Held()) return;
  for (const std::vector<std::string>& set : sets)
    if (!set.empty()) CompleteSet(set);
}

NewSavedFile WriteNewSavedFile(const std::string& path, const void* data, size_t size, const std::string& lockFolder) {
  const FolderLock lock(lockFolder);
  if (!lock.Held()) return NewSavedFile::kNotCreated;
  CompleteSet({&path, 1});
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
