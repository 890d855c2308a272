// Writing a file of the folder "save" whole: the settings, the persistent
// globals, the read marks, saved games and their thumbnails, and the
// pictures exported into "save\bmp".
//
// Several copies of the program may write into one folder at once (two
// users of one game folder, two machines on a shared one): each writer's
// new and old files have names of its own, and the step that replaces a
// folder's files is taken by one writer at a time, under the lock of the
// lock file "save.lock" in the folder. The others wait their turn. The lock
// ends with its writer, also with one that was killed, so a lock file left
// behind never holds anyone up.
#pragma once

#include <cstddef>
#include <span>
#include <string>

// Makes `size` bytes the whole content of the file at `path`, in one step:
// they are written, locked, into a new file beside it (no sharing,
// write-through), flushed, and that file then takes the old one's name. A
// kill or a power loss at any moment leaves the old file or the new one,
// whole. The new file is always made afresh: whatever lies at its name (a
// link) is removed first, never written through, and new and old files that
// killed writers left beside the file are removed. False when a step fails
// (the folder's lock file cannot be opened, say); the old file is then
// untouched and no new file is left.
bool WriteSavedFile(const std::string& path, const void* data, size_t size);

// One file of a set that is replaced together.
struct SavedFileImage {
  const std::string& path;
  const void* data;
  size_t size;
};

// Makes the files, which lie in one folder, whole together, each as
// WriteSavedFile does: first every new file is written and flushed; only then
// do they take their names, the later ones first, each old one kept aside
// until the set is complete, and the first file last, whose rename completes
// the set. The folder's lock is held throughout, so another writer never
// sees or makes half a set. False when any step fails: every old file is
// then as it was and no new file is left. (A kill between the renames leaves
// the first file's old content with a later file's old or new one, or
// without it.)
bool WriteSavedFiles(std::span<const SavedFileImage> files);

// Makes the file at `path`, which is not there yet, whole, as WriteSavedFile
// does, under the lock of the folder `lockFolder` (ending with a separator);
// the new file takes the name only when it is still free, so a file that is
// there is never replaced.
enum class NewSavedFile {
  kWritten,
  kThere,       // a file of that name was there first: it is kept
  kNotCreated,  // the new file (or the lock file) could not be made
  kNotWritten,  // the bytes could not be written, flushed or given the name
};
NewSavedFile WriteNewSavedFile(const std::string& path, const void* data, size_t size, const std::string& lockFolder);

// The names of this writer's new file and kept-aside old file for `path`:
// the path, a dot and a part of the writer's own, then ".new" or ".old".
std::string NewSavedFileName(const std::string& path);
std::string OldSavedFileName(const std::string& path);
