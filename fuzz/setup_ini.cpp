// The profile-string reader on an arbitrary "setup.ini": the sections it
// lists, the keys of one of them, one key's value and number, into buffers
// of exactly their size and of a cut size (so that a write or read past one
// is caught); then the installation settings read from it as start-up
// reads them, against an empty registry store.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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
void CheckCut(const std::vector<char>& buffer, DWORD n, std::string_view whole) {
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

// Of a list result, the name numbered by the remainder of *pick by the
// number of names, which then divides *pick (so that a second list is
// picked from independently); "" from an empty list.
std::string Pick(const std::vector<char>& buffer, DWORD n, size_t* pick) {
  size_t count = 0;
  for (size_t i = 0; i < n; i += strnlen(&buffer[i], n - i) + 1) count++;
  if (count == 0) return std::string();
  size_t i = 0;
  for (size_t skip = *pick % count; skip; skip--) i += strnlen(&buffer[i], n - i) + 1;
  *pick /= count;
  return std::string(&buffer[i], strnlen(&buffer[i], n - i));
}

// The result of one query into all of *buffer. The bytes a result can reach
// are set to 0x7f first: all of a cut buffer; of the large one, which is one
// block for the whole process, the first `reach` bytes (setting all 64 KB at
// every query, or a new block each time, cost more than the reader). A
// result said to go past them is a fault.
DWORD Query(const char* section, const char* key, std::vector<char>* buffer, size_t reach, const char* file) {
  reach = std::min(reach, buffer->size());
  memset(buffer->data(), 0x7f, reach);
  const DWORD n = GetPrivateProfileStringA(section, key, "dflt", buffer->data(), (DWORD)buffer->size(), file);
  if (reach < buffer->size() && n + 2 > reach) abort();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  WriteScratchFile(game.ini, data, size);
  const char* file = game.ini.c_str();

  // The reader reads the whole file at every call, so each kind of query
  // is made once: the section list, whole and cut; the key list of one
  // section; one key's value, whole and cut, and number. Which section and
  // key follows from the input's length (not from its remainder by 7, which
  // is the cut size), so that mutations reach every one; with none listed,
  // the name is "", and the lookup gives the default.
  // Every result is names of the file's lines, each with a NUL, and one NUL
  // more, or a value of a line, or "dflt" and its NUL.
  const size_t reach = 2 * size + 8;
  size_t pick = size / 7;
  static std::vector<char> large(65536), setting(4096);
  std::vector<char> cut(1 + size % 7);
  DWORD n = Query(nullptr, nullptr, &large, reach, file);
  CheckList(large, n);
  const std::string section = Pick(large, n, &pick);
  CheckList(cut, Query(nullptr, nullptr, &cut, cut.size(), file));
  n = Query(section.c_str(), nullptr, &large, reach, file);
  CheckList(large, n);
  const std::string key = Pick(large, n, &pick);
  n = Query(section.c_str(), key.c_str(), &large, reach, file);
  CheckString(large, n);
  CheckCut(cut, Query(section.c_str(), key.c_str(), &cut, cut.size(), file), std::string_view(large.data(), n));
  GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, file);
  n = Query("Reg", "SubKey", &setting, reach, file);
  CheckString(setting, n);

  // Start-up's reading: with no values in the store, the running program is
  // the installed one.
  if (SetupPathsFromRunningPath(game.engine, game.running.c_str()) != 1 || game.engine->m_bRelaunch != 0) abort();
  if (game.engine->m_bVoiceLocal != 1) abort();
  if (strcmp(game.engine->m_pathInstalled.GetFull(), game.engine->m_pathRunning.GetFull()) != 0) abort();
  plat::kern::ForgetRegistryState();
  return 0;
}
