// Where the fuzz targets keep the files they write in every run: a folder in
// memory (/dev/shm) when there is one, so that a run's writes, flushes and
// write-through cost no disk; /tmp otherwise.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string ScratchBase() { return access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp"; }

// A new folder "kiv_fuzz_NAME_XXXXXX" there.
inline std::string MakeScratchDir(const char* name) {
  std::string pattern = ScratchBase() + "/kiv_fuzz_" + name + "_XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  return pattern;
}

// The bytes as the whole file (made or emptied first).
inline void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}
