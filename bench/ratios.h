// The benchmarks' reporter: the console output, then every benchmark's best
// time (over its repetitions) as a multiple of the baselines measured last
// before it (a memcpy of one frame, "memcpy", and pixman's OVER of one
// frame, "pixman_OVER"), since the machine's load may change during a run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The console output, and each benchmark's best time (over its
// repetitions), for a table printed after the runs.
class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      double ns = r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                  benchmark::GetTimeUnitMultiplier(r.time_unit);
      double& best = m_best[r.benchmark_name()];
      if (best == 0 || ns < best) best = ns;
    }
  }
  // The best time in nanoseconds; 0 when the benchmark did not run.
  double Best(const std::string& name) const {
    auto it = m_best.find(name);
    return it == m_best.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> m_best;
};

// A benchmark program's main: runs the benchmarks named on the command
// line with a BestTimeReporter, then prints its table from their best times.
inline int RunAndPrintBestTimes(int argc, char** argv, void (*print)(const BestTimeReporter&)) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print(reporter);
  benchmark::Shutdown();
  return 0;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Row {
    std::string name;
    double ns, copy, over;  // best time, and the baselines' before it
    bool Baseline() const { return name == "memcpy" || name == "pixman_OVER"; }
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    double best = 0;
    std::string name;
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      double ns = r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                  benchmark::GetTimeUnitMultiplier(r.time_unit);
      name = r.benchmark_name();
      if (best == 0 || ns < best) best = ns;
    }
    if (best == 0) return;
    if (name == "memcpy") m_copy = best;
    if (name == "pixman_OVER") m_over = best;
    m_rows.push_back({name, best, m_copy, m_over});
  }

  // The table: ms, x memcpy, x OVER ("-" where no baseline was measured).
  void PrintTable(const char* heading) const {
    printf("\n%-30s %10s %10s %10s\n", heading, "ms", "x memcpy", "x OVER");
    auto ratio = [](double ns, double base) {
      if (base <= 0) return std::string("-");
      char s[16];
      snprintf(s, sizeof s, "%.2f", ns / base);
      return std::string(s);
    };
    for (const Row& r : m_rows)
      printf("%-30s %10.3f %10s %10s\n", r.name.c_str(), r.ns / 1e6, ratio(r.ns, r.copy).c_str(),
             ratio(r.ns, r.over).c_str());
  }

  // The row of the largest value among those the filter takes (null when none).
  const Row* Largest(const std::function<bool(const Row&)>& take, const std::function<double(const Row&)>& value) const {
    const Row* worst = nullptr;
    for (const Row& r : m_rows)
      if (!r.Baseline() && take(r) && (!worst || value(r) > value(*worst))) worst = &r;
    return worst;
  }

  // A kernel's fast path: its MMX form where it has one, else its only form
  // (a plain reference measured beside a kernel is none).
  bool FastPath(const Row& r) const {
    if (r.name.ends_with("/mmx")) return true;
    if (r.name.ends_with("/reference")) return false;
    std::string base = r.name.substr(0, r.name.find('/'));
    for (const Row& other : m_rows)
      if (other.name == base + "/mmx") return false;
    return true;
  }

  // "slowest fast path: NAME at R x OVER".
  void PrintSlowestFastPath() const {
    const Row* r = Largest([this](const Row& row) { return FastPath(row) && row.over > 0; },
                           [](const Row& row) { return row.ns / row.over; });
    if (r) printf("\nslowest fast path: %s at %.2f x OVER\n", r->name.c_str(), r->ns / r->over);
  }

 private:
  std::vector<Row> m_rows;
  double m_copy = 0, m_over = 0;
};

}  // namespace bench
