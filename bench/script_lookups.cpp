// The searches of a long script: the read-already mark of a block the
// script enters (MarkTextRead), the line a jump goes to and the macro a
// command word names, in lists of 1,000, 10,000 and 100,000 entries, each
// beside the plain walk of the same list to the same entry. After the runs a
// table gives the cost of one search at each size: the indexed searches stay
// flat while the walk grows with the list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "scene/scene.h"
#include "script/frame.h"
#include "script/lists.h"

namespace {

const int kSizes[] = {1000, 10000, 100000};

// The walk every search was before the index: name by name from the head.
NamedValue* Walk(NamedValueList list, const char* name) {
  for (NamedValue* node = list; node; node = node->next)
    if (node->name[0] == name[0] && strcmp(node->name, name) == 0) return node;
  return nullptr;
}

// The names searched for, spread over the whole list.
std::vector<std::string> Picks(const std::vector<std::string>& names) {
  std::vector<std::string> picks;
  std::mt19937 rng(3);
  for (int i = 0; i < 256; i++) picks.push_back(names[rng() % names.size()]);
  return picks;
}

// A list of `size` entries of one kind: the read marks of blocks of one
// section ("START,START,if<n>"), the lines of a script ("<n>") or macros
// ("m<n>"). Returns the names.
enum Kind { kMarks, kLines, kMacros };
std::vector<std::string> Fill(Kind kind, int size) {
  ListClear(&g_pReadMarkList);
  ListClear(&g_pLineList);
  ListClear(&g_pMacroList);
  g_ScriptFrame.readMark = nullptr;
  std::vector<std::string> names;
  static const char* const kFormats[] = {"START,START,if%d", "%d", "m%d"};
  for (int i = 0; i < size; i++) {
    int32_t line = i + 1;
    char name[32];
    snprintf(name, sizeof name, kFormats[kind], line);
    names.push_back(name);
    switch (kind) {
      case kMarks:
        ListAppend(name, &g_pReadMarkList, '%', &line, nullptr);
        break;
      case kLines:
        ListAppend(name, &g_pLineList, '$', "%x = 1", nullptr);
        break;
      case kMacros:
        ListAppend(name, &g_pMacroList, '*', nullptr, nullptr);
        break;
    }
  }
  return names;
}

NamedValueList ListOf(Kind kind) {
  return kind == kMarks ? g_pReadMarkList : kind == kLines ? g_pLineList : g_pMacroList;
}

const char* const kKindNames[] = {"read mark", "jump line", "macro"};

// The program's search: a block change of MarkTextRead for the marks (the
// frame enters block after block it has read before), ListFind for the rest.
void BM_Indexed(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::vector<std::string> names = Fill(kind, static_cast<int>(state.range(1)));
  const std::vector<std::string> picks = Picks(names);
  strcpy(g_ScriptFrame.fileName, "START");
  strcpy(g_ScriptFrame.labelName, "START");
  size_t i = 0;
  for (auto _ : state) {
    const std::string& name = picks[i++ % picks.size()];
    if (kind == kMarks) {
      strcpy(g_ScriptFrame.blockTag, name.c_str() + strlen("START,START,"));
      MarkTextRead();
      benchmark::DoNotOptimize(g_ScriptFrame.readMark);
    } else {
      benchmark::DoNotOptimize(ListFind(ListOf(kind), name.c_str()));
    }
  }
  state.SetLabel(kKindNames[kind]);
}

void BM_Walk(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::vector<std::string> names = Fill(kind, static_cast<int>(state.range(1)));
  const std::vector<std::string> picks = Picks(names);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Walk(ListOf(kind), picks[i++ % picks.size()].c_str()));
  state.SetLabel(kKindNames[kind]);
}

// The walks of every list, then the searches of the same lists.
void Args(benchmark::internal::Benchmark* b) {
  for (int kind = 0; kind < 3; kind++)
    for (int size : kSizes) b->Args({kind, size});
}
BENCHMARK(BM_Walk)->Apply(Args);
BENCHMARK(BM_Indexed)->Apply(Args);

void PrintTable(const bench::BestTimeReporter& times) {
  printf("\n%-10s %8s %14s %14s %8s\n", "search", "entries", "indexed ns", "walk ns", "x");
  for (int kind = 0; kind < 3; kind++) {
    for (int size : kSizes) {
      char indexedName[48], walkName[48];
      snprintf(indexedName, sizeof indexedName, "BM_Indexed/%d/%d", kind, size);
      snprintf(walkName, sizeof walkName, "BM_Walk/%d/%d", kind, size);
      const double indexed = times.Best(indexedName);
      const double walk = times.Best(walkName);
      if (indexed == 0 || walk == 0) continue;
      printf("%-10s %8d %14.1f %14.1f %8.1f\n", kKindNames[kind], size, indexed, walk, walk / indexed);
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunAndPrintBestTimes(argc, argv, PrintTable); }
