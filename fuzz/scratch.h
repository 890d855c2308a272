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
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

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

// A scratch file a target writes in every run, kept open and mapped: a run
// sets its length (a system call only when the length changes) and copies
// its bytes in, where opening, writing and closing took three system calls.
// Readers see the bytes as written (the mapping is shared). The file may be
// renamed meanwhile; it stays the same file.
class MappedScratchFile {
 public:
  explicit MappedScratchFile(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) abort();
  }
  ~MappedScratchFile() {
    if (map_) munmap(map_, mapped_);
    close(fd_);
  }
  MappedScratchFile(const MappedScratchFile&) = delete;
  MappedScratchFile& operator=(const MappedScratchFile&) = delete;

  // The bytes as the whole file.
  void Write(const void* data, size_t size) {
    if (size != size_ && ftruncate(fd_, static_cast<off_t>(size)) != 0) abort();
    size_ = size;
    if (size > mapped_) {
      if (map_) munmap(map_, mapped_);
      size_t bytes = 1 << 16;
      while (bytes < size) bytes *= 2;
      void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
      if (map == MAP_FAILED) abort();
      map_ = static_cast<char*>(map);
      mapped_ = bytes;
    }
    if (size) memcpy(map_, data, size);
  }

 private:
  int fd_ = -1;
  char* map_ = nullptr;
  size_t mapped_ = 0;
  size_t size_ = 0;
};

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

// A mapped scratch file at a path of its own, removed with the object at the
// program's end: the readers see every run's bytes under the same name.
class ScratchFile : public MappedScratchFile {
 public:
  explicit ScratchFile(std::string path) : MappedScratchFile(path), path_(std::move(path)) {}
  ~ScratchFile() { unlink(path_.c_str()); }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
