// Where the fuzz targets keep the files they write in every run: a folder in
// memory (/dev/shm) when there is one, so that a run's writes, flushes and
// write-through cost no disk; /tmp otherwise.
//
// The files are written and read with plain system calls: a stdio stream
// allocates a buffer at every open, and under AddressSanitizer every such
// block is a new one (freed blocks wait in quarantine), which cost the small
// targets more than their readers did.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
inline void WriteScratchFile(const std::string& path, const void* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) abort();
  const char* p = static_cast<const char*>(data);
  while (size) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) abort();
    p += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

// The whole file into *bytes (a std::string or a byte vector), whose
// capacity is kept from call to call.
template <class Bytes>
void ReadScratchFile(const std::string& path, Bytes* bytes) {
  bytes->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) abort();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) abort();
    if (n == 0) break;
    bytes->insert(bytes->end(), buf, buf + n);
    // A read of a regular file gives less than it was asked for only at
    // the file's end: no further read to be told so.
    if ((size_t)n < sizeof buf) break;
  }
  close(fd);
}
