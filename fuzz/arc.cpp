// The archive reader on arbitrary files: open, look up every entry's name and
// a few others, read, seek and read at the file pointer.
#include "base/arc.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile file(ScratchBase() + "/kiv_fuzz_arc_" + std::to_string(getpid()) + ".kva");
  file.Write(data, size);
  const std::string& path = file.path();

  CArc arc;
  if (arc.Open(path.c_str(), 0)) {
    // Work buffers of a fixed size, as the engine's are.
    static std::vector<uint8_t> buffer(1 << 16);
    const unsigned count = arc.GetCount();
    if (static_cast<uint64_t>(count) * kKvaEntrySize + kKvaHeaderSize > size) abort();
    for (unsigned i = 0; i < count && i < 64; i++) {
      const KvaEntry* e = arc.GetEntry(static_cast<int>(i));
      if (e == nullptr) abort();
      char name[33] = {};
      memcpy(name, e->name, 32);
      int found = arc.Find(name);
      if (found < 0 || found >= static_cast<int>(count)) abort();
      int n = arc.Read(name, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n > static_cast<int>(buffer.size())) abort();
      if (arc.Seek(name) != nullptr) arc.ReadChunked(buffer.data(), 100);
      arc.GetSize(name);
    }
    for (const char* name : {"", "a", "START.SCR", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"}) {
      int found = arc.Find(name);
      if (found >= static_cast<int>(count)) abort();
      arc.Read(name, buffer.data(), 16);
    }
    arc.Close();
    arc.Reopen();
    arc.Find("a");
  }
  return 0;
}
