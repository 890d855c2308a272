// The registry store on an arbitrary store file. The first byte chooses the
// type of a value that is then set (0 text, 1 number, 2 bytes, 3 expandable
// text, else type 7), the second the length of its name, whose bytes follow
// and are also its data; the rest is the file. The installation settings
// are read from it as start-up reads them; the installation's values are
// queried with every buffer size around the one they need; then the value
// is set, which writes the whole store (unless it holds that text already),
// and the store as written must read back to the same values and write the
// same file again.
#include <sys/stat.h>
#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/kiv_base.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/internal/text.h"
#include "platform/kernel/internal.h"
#include "fuzz/scratch.h"

namespace {

constexpr char kKey[] = "Software\\Tavik\\TidewalkLumora";
const char* const kNames[] = {"Path", "InstType", "Exe", ""};

struct Game {
  std::string dir, store, running;
  CKivBase* engine = nullptr;
  Game() {
    dir = MakeScratchDir("registry");
    store = dir + "/registry.ini";
    running = dir + "/kiv";
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    s.registryFile = store;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    for (const std::string& name : {running, dir + "/setup.ini"}) {
      FILE* f = fopen(name.c_str(), "wb");
      if (!f) abort();
      if (name != running) fputs("[Reg]\r\nSubKey=TidewalkLumora\r\n", f);
      fclose(f);
    }
    engine = new CKivBase();
  }
  ~Game() {
    for (const std::string& name : {store, running, dir + "/setup.ini"}) unlink(name.c_str());
    rmdir(dir.c_str());
  }
};

struct Found {
  LONG result;
  DWORD type;
  std::string data;
  bool operator==(const Found& o) const { return result == o.result && type == o.type && data == o.data; }
};

// Result buffers of exactly the size a query is told, in one block made
// once: the bytes around the ones a query is given are poisoned, so that
// AddressSanitizer catches a write past them as it would past a block of
// that size (a new block for every query cost more than the store's
// reader). A size larger than the block gets a block of its own.
class ResultBuffer {
 public:
  ResultBuffer() { ASAN_POISON_MEMORY_REGION(bytes_, sizeof bytes_); }
  BYTE* Take(size_t size) {
    if (size > kRoom) {
      own_ = std::vector<BYTE>(size);
      return own_.data();
    }
    BYTE* start = bytes_ + kMargin;
    ASAN_POISON_MEMORY_REGION(start, given_);
    ASAN_UNPOISON_MEMORY_REGION(start, size);
    given_ = size;
    return start;
  }

 private:
  static constexpr size_t kMargin = 64, kRoom = 65536;
  alignas(64) BYTE bytes_[kMargin + kRoom + kMargin];
  size_t given_ = 0;
  std::vector<BYTE> own_;
};

// A value as a reader sees it: its size first, then buffers of exactly that
// size, one byte less and none.
void Query(HKEY key, const char* name, Found* v) {
  static ResultBuffer buffer;
  v->type = 0;
  v->data.clear();
  DWORD needed = 0;
  v->result = RegQueryValueExA(key, name, nullptr, &v->type, nullptr, &needed);
  if (v->result != ERROR_SUCCESS) return;
  BYTE* exact = buffer.Take(needed);
  DWORD size = needed;
  if (RegQueryValueExA(key, name, nullptr, nullptr, exact, &size) != ERROR_SUCCESS || size != needed) abort();
  v->data.assign((const char*)exact, needed);
  if (needed) {
    BYTE* shorter = buffer.Take(needed - 1);
    size = needed - 1;
    if (RegQueryValueExA(key, name, nullptr, nullptr, shorter, &size) != ERROR_MORE_DATA || size != needed) abort();
  }
}

// The installation's values and `extra` into *all, whose values' blocks are
// kept from run to run; none when the key is not there.
void QueryAll(const std::string& extra, std::vector<Found>* all) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    all->clear();
    return;
  }
  all->resize(std::size(kNames) + 1);
  for (size_t i = 0; i < std::size(kNames); i++) Query(key, kNames[i], &(*all)[i]);
  Query(key, extra.c_str(), &all->back());
  RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  if (size < 2) return 0;
  const uint8_t kind = data[0];
  const size_t nameLength = data[1] < size - 2 ? data[1] : size - 2;
  // The name as the calls take it: up to its first NUL.
  const std::string name(std::string((const char*)data + 2, nameLength).c_str());
  const DWORD type = kind == 0 ? REG_SZ : kind == 1 ? REG_DWORD : kind == 2 ? REG_BINARY : kind == 3 ? REG_EXPAND_SZ : 7;
  std::string value((const char*)data + 2, nameLength);
  if (type == REG_DWORD) value.resize(4);
  plat::kern::ForgetRegistryState();
  // Nor does a run keep what it read: a store larger than the last one read
  // was memory the run kept, which the fuzzer answers with a second run of
  // the input and a leak check.
  struct Forget {
    ~Forget() { plat::kern::ForgetRegistryState(); }
  } forget;
  WriteScratchFile(game.store, data + 2 + nameLength, size - 2 - nameLength);

  SetupPathsFromRunningPath(game.engine, game.running.c_str());
  static std::vector<Found> before, now, again;
  QueryAll(name, &before);

  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  LONG set = RegSetValueExA(key, name.c_str(), 0, type, (const BYTE*)value.data(), (DWORD)value.size());
  RegCloseKey(key);
  if (set != ERROR_SUCCESS) return 0;  // not written: nothing to compare
  static std::string written, rewritten;
  ReadScratchFile(game.store, &written);

  // What the program now reads is the file as written.
  QueryAll(name, &now);
  if (now.empty()) abort();  // the key a value was set in opens
  plat::kern::ForgetRegistryState();
  QueryAll(name, &again);
  if (again != now) abort();
  // The value that was set reads back as set: bytes as they were, text as
  // the same text (kept to its NUL; a character that CP932 has twice, such as
  // the NEC and the IBM spelling of one kanji, may come back in the other,
  // as Windows, which keeps text in Unicode, gives it back too).
  Found& mine = now.back();
  if (mine.result != ERROR_SUCCESS || mine.type != type) abort();
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    if (plat::Cp932ToUtf8(mine.data) != plat::Cp932ToUtf8(std::string(value.c_str()) + '\0')) abort();
  } else if (mine.data != value) {
    abort();
  }
  // The others are as they were, unless the value set is one of them.
  for (size_t i = 0; i + 1 < before.size() && i < now.size(); i++) {
    if (plat::kern::EqualsNoCaseCp932(kNames[i], name)) continue;
    if (!(before[i] == now[i])) abort();
  }
  // Written again, the store is the same file.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    abort();
  if (RegSetValueExA(key, name.c_str(), 0, type, (const BYTE*)value.data(), (DWORD)value.size()) != ERROR_SUCCESS)
    abort();
  RegCloseKey(key);
  ReadScratchFile(game.store, &rewritten);
  if (rewritten != written) abort();
  return 0;
}
