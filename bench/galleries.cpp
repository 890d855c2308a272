// The CG gallery's look-ups of its items beside the baseline of one pass
// over the same list's entries (reading each entry's group id, the least a
// look-up of the items can do): the first entry of every item, and the
// layout of every page. The list is loaded once from a loose file of 300
// entries, 150 items of two pictures. After the runs a table gives each
// as a multiple of the one pass.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "bench/ratios.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "screens/cg_mode.h"

namespace {

constexpr int kEntries = 300;

struct Gallery {
  std::string dir;
  CKivBase* engine = nullptr;
  Gallery() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    char pattern[] = "/tmp/kiv-bench-galleries.XXXXXX";
    if (!mkdtemp(pattern)) abort();
    dir = pattern;
    engine = new CKivBase();
    engine->m_pathRunning.Assign((dir + "/kiv").c_str());
    g_app.m_pEngine = engine;
    // Entries of 48 bytes (name, seen, group id, two reserved words), then
    // the entry and item counts.
    std::string list;
    for (int i = 0; i < kEntries; i++) {
      CGListEntry e{};
      snprintf(e.name, sizeof e.name, "ev%03d", i);
      e.group = 100 + i / 2;
      list.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    const int32_t counts[2] = {kEntries, kEntries / 2};
    list.append(reinterpret_cast<const char*>(counts), sizeof counts);
    const std::string path = dir + "/cglist00.dat";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, list.data(), list.size()) != (ssize_t)list.size()) abort();
    close(fd);
    CCGMode& cg = engine->m_CGMode;
    if (!cg.LoadList() || cg.m_nGroups != kEntries / 2) abort();
    cg.m_nPageCount = (cg.m_nGroups + kGallerySlots - 1) / kGallerySlots;
  }
  ~Gallery() {
    engine->m_CGMode.FreeList();
    unlink((dir + "/cglist00.dat").c_str());
    rmdir(dir.c_str());
  }
};

CCGMode& TheList() {
  static Gallery gallery;
  return gallery.engine->m_CGMode;
}

void BM_one_pass(benchmark::State& state) {
  CCGMode& cg = TheList();
  for (auto _ : state) {
    int items = 0, previous = -1;
    for (int i = 0; i < cg.m_nEntries; i++) {
      const int group = cg.Entry(i)->group;
      if (i == 0 || group != previous) items++;
      previous = group;
    }
    benchmark::DoNotOptimize(items);
  }
}

void BM_FindGroupStart_every_item(benchmark::State& state) {
  CCGMode& cg = TheList();
  for (auto _ : state)
    for (int g = 0; g < cg.m_nGroups; g++) benchmark::DoNotOptimize(cg.FindGroupStart(g));
}

void BM_ScanUnlocked_every_page(benchmark::State& state) {
  CCGMode& cg = TheList();
  for (auto _ : state) {
    for (cg.m_nPage = 0; cg.m_nPage < cg.m_nPageCount; cg.m_nPage++) cg.ScanUnlocked();
    benchmark::DoNotOptimize(cg.m_anTotal);
  }
}

// Each look-up right after the baseline.
BENCHMARK(BM_one_pass);
BENCHMARK(BM_FindGroupStart_every_item);
BENCHMARK(BM_one_pass);
BENCHMARK(BM_ScanUnlocked_every_page);

// Each look-up's time as a multiple of the one pass, from the best times.
void PrintRatios(const bench::BestTimeReporter& times) {
  const double pass = times.Best("BM_one_pass");
  printf("\n%-28s %10s %10s %8s\n", "look-up", "us", "pass us", "x");
  for (const char* name : {"BM_FindGroupStart_every_item", "BM_ScanUnlocked_every_page"}) {
    const double t = times.Best(name);
    if (t == 0 || pass == 0) continue;
    printf("%-28s %10.2f %10.2f %8.2f\n", name + 3, t / 1e3, pass / 1e3, t / pass);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunAndPrintBestTimes(argc, argv, PrintRatios); }
