// Writing a file of the folder "save" whole: the settings, the persistent
// globals, the read marks, saved games and their thumbnails.
#pragma once

#include <cstddef>
#include <span>
#include <string>

// Makes `size` bytes the whole content of the file at `path`, in one step:
// they are written, locked, into a new file beside it (no sharing,
// write-through), flushed, and that file then takes the old one's name. A
// kill or a power loss at any moment leaves the old file or the new one,
// whole. The new file is always made afresh: whatever lies at its name (one
// a kill left, a link) is removed first, never written through. False when
// a step fails; the old file is then untouched and no new file is left.
bool WriteSavedFile(const std::string& path, const void* data, size_t size);

// One file of a set that is replaced together.
struct SavedFileImage {
  const std::string& path;
  const void* data;
  size_t size;
};

// Makes the files whole together, each as WriteSavedFile does: first every
// new file is written and flushed; only then do they take their names, the
// later ones first, each old one kept aside as "<name>.old", and the first
// file last, whose rename completes the set. False when any step fails:
// every old file is then as it was and no new file is left. (A kill between
// the renames leaves the first file's old content with a later file's old
// or new one, or without it.)
bool WriteSavedFiles(std::span<const SavedFileImage> files);
