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

// A value as a reader sees it: its size first, then buffers of exactly that
// size, one byte less and none.
Found Query(HKEY key, const char* name) {
  Found v{0, 0, {}};
  DWORD needed = 0;
  v.result = RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &needed);
  if (v.result != ERROR_SUCCESS) return v;
  std::vector<BYTE> exact(needed ? needed : 1);
  DWORD size = needed;
  if (RegQueryValueExA(key, name, nullptr, nullptr, exact.data(), &size) != ERROR_SUCCESS || size != needed) abort();
  v.data.assign((const char*)exact.data(), needed);
  if (needed) {
    std::vector<BYTE> shorter(needed - 1 ? needed - 1 : 1);
    size = needed - 1;
    if (RegQueryValueExA(key, name, nullptr, nullptr, shorter.data(), &size) != ERROR_MORE_DATA || size != needed)
      abort();
  }
  return v;
}

std::vector<Found> QueryAll(const std::string& extra) {
  std::vector<Found> all;
  all.reserve(std::size(kNames) + 1);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return all;
  for (const char* name : kNames) all.push_back(Query(key, name));
  all.push_back(Query(key, extra.c_str()));
  RegCloseKey(key);
  return all;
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
  std::vector<Found> before = QueryAll(name);

  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  LONG set = RegSetValueExA(key, name.c_str(), 0, type, (const BYTE*)value.data(), (DWORD)value.size());
  RegCloseKey(key);
  if (set != ERROR_SUCCESS) return 0;  // not written: nothing to compare
  static std::string written, again;
  ReadScratchFile(game.store, &written);

  // What the program now reads is the file as written.
  std::vector<Found> now = QueryAll(name);
  plat::kern::ForgetRegistryState();
  if (QueryAll(name) != now) abort();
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
  ReadScratchFile(game.store, &again);
  if (again != written) abort();
  return 0;
}
