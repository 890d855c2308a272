#include "scene/saved_file.h"

#include <vector>

#include "platform/win.h"

namespace {

constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The new content's file, and the old content's while a set is replaced, in
// the same folder so that the renames stay on one file system.
std::string BesideName(const std::string& path, const char* suffix) {
  std::string name;
  name.reserve(path.size() + 4);
  name.append(path).append(suffix);
  return name;
}
std::string NewFileName(const std::string& path) { return BesideName(path, ".new"); }
std::string OldFileName(const std::string& path) { return BesideName(path, ".old"); }

// Writes the file's new content whole into its new file, flushed. The new
// file is created, never opened: what lies at its name, left by a kill or
// put there (a link to a file elsewhere), is removed first, and a name that
// is taken again meanwhile fails the write.
bool WriteNewFile(const SavedFileImage& image) {
  const std::string next = NewFileName(image.path);
  DeleteFileA(next.c_str());
  HANDLE file = CreateFileA(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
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
  return ok;
}

}  // namespace

bool WriteSavedFile(const std::string& path, const void* data, size_t size) {
  const SavedFileImage image{path, data, size};
  return WriteSavedFiles({&image, 1});
}

bool WriteSavedFiles(std::span<const SavedFileImage> files) {
  if (files.empty()) return true;
  // Nothing takes a name before every new file is whole on the disk.
  size_t written = 0;
  while (written < files.size() && WriteNewFile(files[written])) written++;
  bool ok = written == files.size();
  // The later files take their names, each old one kept aside until the
  // set is complete.
  std::vector<char> kept(files.size(), 0), placed(files.size(), 0);
  for (size_t i = files.size() - 1; ok && i > 0; i--) {
    const std::string& path = files[i].path;
    if (MoveFileExA(path.c_str(), OldFileName(path).c_str(), kReplace))
      kept[i] = 1;
    else
      ok = GetLastError() == ERROR_FILE_NOT_FOUND;  // a file that had no old content
    ok = ok && MoveFileExA(NewFileName(path).c_str(), path.c_str(), kReplace);
    placed[i] = ok;
  }
  // The first file's rename completes the set.
  ok = ok && MoveFileExA(NewFileName(files[0].path).c_str(), files[0].path.c_str(), kReplace);
  for (size_t i = 0; i < files.size(); i++) {
    const std::string& path = files[i].path;
    if (ok) {
      if (kept[i]) DeleteFileA(OldFileName(path).c_str());
      continue;
    }
    // The old content back in place, or no file where there was none.
    if (kept[i])
      MoveFileExA(OldFileName(path).c_str(), path.c_str(), kReplace);
    else if (placed[i])
      DeleteFileA(path.c_str());
    if (i < written && !placed[i]) DeleteFileA(NewFileName(path).c_str());
  }
  return ok;
}
