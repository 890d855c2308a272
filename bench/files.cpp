// The file calls beside the system calls they come down to, on the same
// files: opening and reading a file, asking for a file that is not there
// (in a folder of 40 entries), reading one value of a setup file,
// opening a registry key as a new process does (the store read and parsed),
// and replacing a settings file whole (the saved-file writer: a new file
// beside it, flushed and renamed over it; in a folder in memory).
// Every name is given as the program gives it (a Windows name below the
// folder, spelt as on disk). After the runs a table gives each call's time
// as a multiple of its system calls' time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ratios.h"
#include "platform/internal/env.h"
#include "platform/kernel.h"
#include "platform/kernel/internal.h"
#include "scene/saved_file.h"

namespace {

struct Folder {
  std::string linux, windows;  // the same folder as each side names it
  // A new folder "kiv-bench-files.XXXXXX" in `base`.
  explicit Folder(const std::string& base) {
    std::string pattern = base + "/kiv-bench-files.XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    linux = pattern;
    windows = linux;
    for (char& c : windows)
      if (c == '/') c = '\\';
    Write("data.bin", std::string(4096, 'x'));
    Write("setup.ini", "; installer\r\n[Reg]\r\nSubKey=TidewalkLumora\r\nInstType=1\r\n[Path]\r\nExe=kiv\r\n");
    for (int i = 0; i < 37; i++) Write("save" + std::to_string(i) + ".dat", "s");
    // A store of three keys, of 3, 8 and 24 values of each kind.
    std::string store = "; kiv registry store\n";
    const char* const kinds[] = {"sz:C:\\Games\\Tidewalk\\", "dword:1", "hex:01,ff,20,7f", "expand_sz:%25TEMP%25"};
    int values[] = {3, 8, 24};
    for (int k = 0; k < 3; k++) {
      const std::string key = k ? "Other" + std::to_string(k) : "TidewalkLumora";
      store += "\n[HKEY_CURRENT_USER\\Software\\Tavik\\" + key + "]\n";
      for (int v = 0; v < values[k]; v++) store += "Value" + std::to_string(v) + "=" + kinds[v % 4] + "\n";
    }
    Write("registry.ini", store);
    plat::DriverSettings settings = plat::Settings();
    settings.registryFile = linux + "/registry.ini";
    plat::OverrideSettings(settings);
  }
  ~Folder() {
    std::string command = "rm -rf '" + linux + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", linux.c_str());
  }
  void Write(const std::string& name, const std::string& text) const {
    FILE* f = fopen((linux + "/" + name).c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) abort();
    fclose(f);
  }
};

const Folder& TheFolder() {
  static Folder folder("/tmp");
  return folder;
}

// The same in memory (/dev/shm) where there is such a folder: there a
// flush costs nothing, and the replacement's own work shows beside its
// system calls (on a disk the two flushes are nearly all of its time).
const Folder& TheMemoryFolder() {
  static Folder folder(access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp");
  return folder;
}

// stat, open, read to the end, close: what a look-up and a whole read cost.
size_t ReadRaw(const std::string& path, char* buffer, size_t size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) abort();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) abort();
  size_t total = 0;
  for (ssize_t n; (n = read(fd, buffer + total, size - total)) > 0;) total += (size_t)n;
  close(fd);
  return total;
}

void BM_raw_read(benchmark::State& state) {
  const std::string path = TheFolder().linux + "/data.bin";
  char buffer[8192];
  for (auto _ : state) benchmark::DoNotOptimize(ReadRaw(path, buffer, sizeof buffer));
}

void BM_CreateFileA_read(benchmark::State& state) {
  const std::string name = TheFolder().windows + "\\data.bin";
  char buffer[8192];
  for (auto _ : state) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    if (h == INVALID_HANDLE_VALUE || !ReadFile(h, buffer, sizeof buffer, &got, nullptr) || got != 4096) abort();
    CloseHandle(h);
  }
}

void BM_raw_missing(benchmark::State& state) {
  const std::string path = TheFolder().linux + "/save99.dat";
  struct stat st;
  for (auto _ : state) benchmark::DoNotOptimize(stat(path.c_str(), &st));
}

// Not there in any letter case: the folder is read once to be sure.
void BM_GetFileAttributesA_missing(benchmark::State& state) {
  const std::string name = TheFolder().windows + "\\save99.dat";
  for (auto _ : state)
    if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) abort();
}

void BM_raw_profile(benchmark::State& state) {
  const std::string path = TheFolder().linux + "/setup.ini";
  char buffer[8192];
  for (auto _ : state) benchmark::DoNotOptimize(ReadRaw(path, buffer, sizeof buffer));
}

void BM_GetPrivateProfileStringA(benchmark::State& state) {
  const std::string name = TheFolder().windows + "\\setup.ini";
  char value[256];
  for (auto _ : state)
    if (GetPrivateProfileStringA("Path", "Exe", "", value, sizeof value, name.c_str()) != 3) abort();
}

void BM_raw_registry(benchmark::State& state) {
  const std::string path = TheFolder().linux + "/registry.ini";
  char buffer[8192];
  for (auto _ : state) benchmark::DoNotOptimize(ReadRaw(path, buffer, sizeof buffer));
}

void BM_RegOpenKeyExA(benchmark::State& state) {
  TheFolder();
  for (auto _ : state) {
    plat::kern::ForgetRegistryState();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tavik\\TidewalkLumora", 0, KEY_READ, &key) != ERROR_SUCCESS)
      abort();
    RegCloseKey(key);
  }
}

// A new file beside the old one, locked, written, flushed, closed and
// renamed over it, then its folder flushed: what a whole-file replacement
// costs at the least.
void ReplaceRaw(const std::string& folder, const std::string& path, const std::string& next, const char* data,
                size_t size) {
  int fd = open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_DSYNC | O_CLOEXEC, 0666);
  if (fd < 0) abort();
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_len = (off_t)size;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0 || write(fd, data, size) != (ssize_t)size || fsync(fd) != 0) abort();
  close(fd);
  if (rename(next.c_str(), path.c_str()) != 0) abort();
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) abort();
  close(dir);
}

// The size of the settings file.
const std::string kSettings(1292, 's');

void BM_raw_replace(benchmark::State& state) {
  const std::string& folder = TheMemoryFolder().linux;
  const std::string path = folder + "/system.dat", next = path + ".new";
  for (auto _ : state) ReplaceRaw(folder, path, next, kSettings.data(), kSettings.size());
}

void BM_WriteSavedFile(benchmark::State& state) {
  const std::string name = TheMemoryFolder().windows + "\\system.dat";
  for (auto _ : state)
    if (!WriteSavedFile(name, kSettings.data(), kSettings.size())) abort();
}

// Each call right after its system calls.
BENCHMARK(BM_raw_read);
BENCHMARK(BM_CreateFileA_read);
BENCHMARK(BM_raw_missing);
BENCHMARK(BM_GetFileAttributesA_missing);
BENCHMARK(BM_raw_profile);
BENCHMARK(BM_GetPrivateProfileStringA);
BENCHMARK(BM_raw_registry);
BENCHMARK(BM_RegOpenKeyExA);
BENCHMARK(BM_raw_replace);
BENCHMARK(BM_WriteSavedFile);

// Each call's time as a multiple of its system calls', from the best times.
void PrintRatios(const bench::BestTimeReporter& times) {
  printf("\n%-28s %10s %10s %8s\n", "call", "call us", "system us", "x");
  const char* pairs[][2] = {{"BM_CreateFileA_read", "BM_raw_read"},
                            {"BM_GetFileAttributesA_missing", "BM_raw_missing"},
                            {"BM_GetPrivateProfileStringA", "BM_raw_profile"},
                            {"BM_RegOpenKeyExA", "BM_raw_registry"},
                            {"BM_WriteSavedFile", "BM_raw_replace"}};
  for (const auto& p : pairs) {
    double call = times.Best(p[0]), raw = times.Best(p[1]);
    if (call == 0 || raw == 0) continue;
    printf("%-28s %10.2f %10.2f %8.2f\n", p[0] + 3, call / 1e3, raw / 1e3, call / raw);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunAndPrintBestTimes(argc, argv, PrintRatios); }
