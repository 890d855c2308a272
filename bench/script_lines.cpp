// The loader's line normaliser (ReadScriptLine over a whole text) beside one
// pass over the same bytes (strlen), on a megabyte of script lines and on
// texts of one long run, as a packed script of a few bytes may unpack to:
// four megabytes of one code byte, of two-byte characters, of blanks and of
// lone CRs. After the runs a table gives each text's normalising time as a
// multiple of its pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "script/loader.h"
#include "script/script.h"

namespace {

constexpr size_t kRun = 4 << 20;

// CP932 script lines with CR LF: text, commands, labels, comments.
std::string Script() {
  static const char* kLines[] = {
      "\x81\x75\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x81\x42\x81\x76\r\n",
      "^wnd 0,1\r\n",
      "\x8d\xa1\x93\xfa\x82\xcd\x82\xa2\x82\xa2\x93\x56\x8b\x43\x82\xbe\x81\x42\r\n",
      "  se(\"se01\", 0)   # a sound\r\n",
      "$name = \"\x97\x52\x8e\x71\"\r\n",
      ":loc\r\n",
      "[\x97\x52\x8e\x71]\x82\xbb\x82\xea\x82\xc5\x82\xe0\x81\x41\x8e\x84\x82\xcd\x95\xe0\x82\xab\x91\xb1\x82\xaf\x82\xbd\x81\x42\r\n",
  };
  std::string s;
  std::mt19937 rng(2);
  while (s.size() < 1 << 20) s += kLines[rng() % 7];
  return s;
}

std::string Pairs() {
  std::string s;
  while (s.size() < kRun) s += "\x82\xa0";
  return s;
}

const std::string& Text(int which) {
  static const std::string texts[] = {Script(), std::string(kRun, 'a'), Pairs(), std::string(kRun, ' '),
                                      std::string(kRun, '\r')};
  return texts[which];
}

const char* const kNames[] = {"script 1 MB", "4 MB of one code byte", "4 MB of two-byte characters",
                              "4 MB of blanks", "4 MB of lone CRs"};

void BM_strlen(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const char* volatile p = text.c_str();  // read anew every time
    benchmark::DoNotOptimize(strlen(p));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.SetLabel(kNames[state.range(0)]);
}

void BM_ReadScriptLine(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  static std::vector<char> line(kLineBufferSize);
  g_nScriptMode = 0;
  for (auto _ : state) {
    const char* p = text.c_str();
    size_t lines = 0;
    while (ReadScriptLine(line.data(), &p)) lines++;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.SetLabel(kNames[state.range(0)]);
}

// Each normaliser run right after its pass.
BENCHMARK(BM_strlen)->Arg(0);
BENCHMARK(BM_ReadScriptLine)->Arg(0);
BENCHMARK(BM_strlen)->Arg(1);
BENCHMARK(BM_ReadScriptLine)->Arg(1);
BENCHMARK(BM_strlen)->Arg(2);
BENCHMARK(BM_ReadScriptLine)->Arg(2);
BENCHMARK(BM_strlen)->Arg(3);
BENCHMARK(BM_ReadScriptLine)->Arg(3);
BENCHMARK(BM_strlen)->Arg(4);
BENCHMARK(BM_ReadScriptLine)->Arg(4);

void PrintRatios(const bench::BestTimeReporter& times) {
  printf("\n%-30s %12s %12s %8s\n", "text", "normalise ms", "strlen ms", "x");
  for (int i = 0; i < 5; i++) {
    double lines = times.Best("BM_ReadScriptLine/" + std::to_string(i));
    double pass = times.Best("BM_strlen/" + std::to_string(i));
    if (lines == 0 || pass == 0) continue;
    printf("%-30s %12.3f %12.3f %8.1f\n", kNames[i], lines / 1e6, pass / 1e6, lines / pass);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunAndPrintBestTimes(argc, argv, PrintRatios); }
