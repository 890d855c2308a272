// Writing a file of the folder "save" whole: the settings, the persistent
// globals, the read marks, saved games and their thumbnails, and the
// pictures exported into "save\bmp".
//
// Several copies of the program may write into one folder at once (two
// users of one game folder, two machines on a shared one): each writer's
// new and old files have names of its own, and the step that replaces a
// folder's files is taken by one writer at a time, under the lock of the
// lock file "save.lock" in the folder. The others wait their turn, for a
// few seconds at most: a write whose turn does not come fails. The lock
// ends with its writer, also with one that was killed, so a lock file left
// behind never holds anyone up.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// Makes `size` bytes the whole content of the file at `path`, in one step:
// they are written, locked, into a new file beside it (no sharing,
// write-through), flushed, and that file then takes the old one's name. A
// kill or a power loss at any moment leaves the old file or the new one,
// whole. The new file is always made afresh: whatever lies at its name (a
// link) is removed first, never written through, and what killed writers
// left beside the file is finished or undone first (see WriteSavedFiles).
// False when a step fails (the folder's lock file cannot be opened, say);
// the old file is then untouched and no new file is left.
bool WriteSavedFile(const std::string& path, const void* data, size_t size);

// One file of a set that is replaced together.
struct SavedFileImage {
  const std::string& path;
  const void* data;
  size_t size;
};

// Makes the files, which lie in one folder, whole together, each as
// WriteSavedFile does: first every new file is written and flushed and the
// later files' old contents are put aside ("NAME.<tag>.old"); only then does
// the first file's new file take its name, which completes the set; the
// later files' new files follow and the old ones go. The folder's lock is
// held throughout, so another writer never sees or makes half a set. A kill
// at any moment leaves what tells how far the set came: the first file's new
// file still there (the set is undone when it is completed next: the old
// contents go back, the new files go) or gone (it is finished: the later new
// files take their names). False when a step fails: before the first file's
// rename every old file is then as it was and no new file is left; after it
// (a later file that cannot take its name) the set is finished when it is
// completed next.
bool WriteSavedFiles(std::span<const SavedFileImage> files);

// Completes what writers killed at work left of these sets of files (each as
// given to WriteSavedFiles, the first file first; all in one folder):
// finished or undone by what its files show, so that each set is its old
// files or its new files, whole. Nothing left beside the files: nothing is
// done, not even the wait for the folder's lock. The start and each listing
// of the saved games do this.
void CompleteSavedFileSets(std::span<const std::vector<std::string>> sets);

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

// The name of this writer's new file for `path`: the path, a dot and 16
// hexadecimal figures of the writer's own (its tag), then ".new".
std::string NewSavedFileName(const std::string& path);
