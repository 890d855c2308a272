// The profile-string reader on an arbitrary "setup.ini": the sections it
// lists, the keys of each, each key's value and number, into buffers of
// exactly their size and of a cut size (so that a write or read past one is
// caught); then the installation settings read from it as start-up
// reads them, against an empty registry store.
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

struct Game {
  std::string dir, ini, running;
  CKivBase* engine = nullptr;
  Game() {
    dir = MakeScratchDir("setup");
    ini = dir + "/setup.ini";
    running = dir + "/kiv";
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    // Never the player's own store; nothing is written to it here.
    s.registryFile = dir + "/registry.ini";
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    FILE* f = fopen(running.c_str(), "wb");
    if (!f) abort();
    fclose(f);
    engine = new CKivBase();
  }
  ~Game() {
    unlink(ini.c_str());
    unlink(running.c_str());
    rmdir(dir.c_str());
  }
};

// A string result: n bytes before a NUL, inside the buffer.
void CheckString(const std::vector<char>& buffer, DWORD n) {
  if (buffer.empty()) {
    if (n != 0) abort();
    return;
  }
  if (n >= buffer.size() || buffer[n] != 0) abort();
}

// A value cut to a short buffer: the start of the whole value, cut between
// two characters, never after the first byte of a two-byte one.
void CheckCut(const std::vector<char>& buffer, DWORD n, const std::string& whole) {
  CheckString(buffer, n);
  if (n > whole.size() || memcmp(buffer.data(), whole.data(), n) != 0) abort();
  if (n == whole.size()) return;
  size_t i = 0;
  while (i < n) i += plat::IsCp932Lead((uint8_t)whole[i]) ? 2 : 1;
  if (i != n) abort();
}

// A list result: names each ended by a NUL and one NUL more (two for an
// empty list), all inside the buffer; cut short, two NULs end it.
void CheckList(const std::vector<char>& buffer, DWORD n) {
  if (buffer.size() < 2) {
    if (n != 0) abort();
    return;
  }
  if (n > buffer.size() - 1 || buffer[n] != 0) abort();
  const bool ended = buffer[n == 0 ? 1 : n - 1] == 0;
  const bool cut = n == buffer.size() - 2 && buffer[n + 1] == 0;
  if (!ended && !cut) abort();
}

std::vector<std::string> Names(const std::vector<char>& buffer, DWORD n) {
  std::vector<std::string> names;
  for (size_t i = 0; i < n;) {
    size_t len = strnlen(&buffer[i], n - i);
    names.emplace_back(&buffer[i], len);
    i += len + 1;
  }
  return names;
}

// The result of one query with a buffer of `size` bytes.
DWORD Query(const char* section, const char* key, size_t size, std::vector<char>* buffer, const char* file) {
  buffer->assign(size, '\x7f');
  return GetPrivateProfileStringA(section, key, "dflt", size ? buffer->data() : nullptr, (DWORD)size, file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  WriteScratchFile(game.ini, data, size);
  const char* file = game.ini.c_str();

  // The reader reads the whole file at every call: a few sections and keys,
  // and one cut size (from the file's length) for each kind of result.
  const size_t cut = 1 + size % 7;
  std::vector<char> buffer;
  DWORD n = Query(nullptr, nullptr, 65536, &buffer, file);
  CheckList(buffer, n);
  std::vector<std::string> sections = Names(buffer, n);
  CheckList(buffer, Query(nullptr, nullptr, cut, &buffer, file));
  if (sections.size() > 4) sections.resize(4);
  for (const std::string& section : sections) {
    n = Query(section.c_str(), nullptr, 65536, &buffer, file);
    CheckList(buffer, n);
    std::vector<std::string> keys = Names(buffer, n);
    if (keys.size() > 4) keys.resize(4);
    for (const std::string& key : keys) {
      n = Query(section.c_str(), key.c_str(), 65536, &buffer, file);
      CheckString(buffer, n);
      const std::string whole(buffer.data(), n);
      CheckCut(buffer, Query(section.c_str(), key.c_str(), cut, &buffer, file), whole);
      GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, file);
    }
  }
  n = Query("Reg", "SubKey", 4096, &buffer, file);
  CheckString(buffer, n);

  // Start-up's reading: with no values in the store, the running program is
  // the installed one.
  if (SetupPathsFromRunningPath(game.engine, game.running.c_str()) != 1 || game.engine->m_bRelaunch != 0) abort();
  if (game.engine->m_bVoiceLocal != 1) abort();
  if (strcmp(game.engine->m_pathInstalled.GetFull(), game.engine->m_pathRunning.GetFull()) != 0) abort();
  plat::kern::ForgetRegistryState();
  return 0;
}
