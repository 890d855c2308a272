// HuffmanDecode beside the plain bit-by-bit decoder on the same blocks:
// a full-screen 24-bit picture (codes of about 8 bits, some longer than the
// first table) and script text. Bytes per second are output bytes; after the
// runs a table gives how many times faster than the plain decoder it is.
#include "gfx/huffman.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "tests/gfx/huffman_reference.h"
#include "tools/kvatool/huff_pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 800x600 BGR: gradients, a checker of soft squares and a little noise.
Bytes Picture() {
  Bytes d;
  d.reserve(800 * 600 * 3);
  std::mt19937 rng(1);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      int checker = ((x / 50 + y / 50) & 1) ? 60 : 0;
      d.push_back(static_cast<uint8_t>(x * 255 / 800 / 2 + checker + (rng() & 7)));
      d.push_back(static_cast<uint8_t>(y * 255 / 600 / 2 + 40 + (rng() & 7)));
      d.push_back(static_cast<uint8_t>((x + y) * 255 / 1400 + (rng() & 3)));
    }
  return d;
}

// CP932 script lines with CR LF.
Bytes Script() {
  static const char* kLines[] = {
      "\x81\x75\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x81\x42\x81\x76\r\n",
      "^wnd 0,1\r\n",
      "\x8d\xa1\x93\xfa\x82\xcd\x82\xa2\x82\xa2\x93\x56\x8b\x43\x82\xbe\x81\x42\r\n",
      "^se \"se01\",0\r\n",
      "$name = \"\x97\x52\x8e\x71\"\r\n",
      "\x82\xbb\x82\xea\x82\xc5\x82\xe0\x81\x41\x8e\x84\x82\xcd\x95\xe0\x82\xab\x91\xb1\x82\xaf\x82\xbd\x81\x42\r\n",
  };
  std::string s;
  std::mt19937 rng(2);
  while (s.size() < 1 << 20) s += kLines[rng() % 6];
  return Bytes(s.begin(), s.end());
}

const Bytes& Data(int which) {
  static const Bytes picture = Picture();
  static const Bytes script = Script();
  return which == 0 ? picture : script;
}

void Run(benchmark::State& state, bool reference) {
  const Bytes& data = Data(static_cast<int>(state.range(0)));
  Bytes block = kvatool::HuffPack(data);
  Bytes out(data.size());
  for (auto _ : state) {
    int n = reference ? huffref::Decode(block.data(), block.size(), out.data(), out.size())
                      : HuffmanDecode(block.data(), block.size(), out.data(), out.size());
    if (n != static_cast<int>(data.size())) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != data) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
  state.SetLabel(state.range(0) == 0 ? "picture 800x600x3" : "script 1 MB");
}

void BM_HuffmanReference(benchmark::State& state) { Run(state, true); }
void BM_HuffmanDecode(benchmark::State& state) { Run(state, false); }

// Each data kind: the plain decoder, then HuffmanDecode, one after the other.
BENCHMARK(BM_HuffmanReference)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanDecode)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanReference)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanDecode)->Arg(1)->Unit(benchmark::kMillisecond);

// Each kind's speed-up over the plain decoder, from the best times.
void PrintRatios(const bench::BestTimeReporter& times) {
  printf("\n%-22s %12s %12s %10s\n", "block", "plain ms", "decode ms", "speed-up");
  for (const char* kind : {"0", "1"}) {
    double ref = times.Best(std::string("BM_HuffmanReference/") + kind);
    double dec = times.Best(std::string("BM_HuffmanDecode/") + kind);
    if (ref == 0 || dec == 0) continue;
    printf("%-22s %12.3f %12.3f %9.1fx\n", kind[0] == '0' ? "picture 800x600x3" : "script 1 MB", ref / 1e6, dec / 1e6,
           ref / dec);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunAndPrintBestTimes(argc, argv, PrintRatios); }
