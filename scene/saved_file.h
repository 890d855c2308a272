// Writing a file of the folder "save" whole: the settings, the persistent
// globals, the read marks, saved games and their thumbnails.
#pragma once

#include <cstddef>
#include <string>

// Makes `size` bytes the whole content of the file at `path`, in one step:
// they are written, locked, into a new file beside it (no sharing,
// write-through), flushed, and that file then takes the old one's name. A
// kill or a power loss at any moment leaves the old file or the new one,
// whole. False when the new file cannot be made or locked (the old one is
// then untouched) or a later step fails.
bool WriteSavedFile(const std::string& path, const void* data, size_t size);
