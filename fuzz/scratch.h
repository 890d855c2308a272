// Where the fuzz targets keep the files they write in every run: a folder in
// memory (/dev/shm) when there is one, so that a run's writes, flushes and
// write-through cost no disk; /tmp otherwise.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

inline std::string ScratchBase() { return access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp"; }

// A new folder "kiv_fuzz_NAME_XXXXXX" there.
inline std::string MakeScratchDir(const char* name) {
  std::string pattern = ScratchBase() + "/kiv_fuzz_" + name + "_XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  return pattern;
}
