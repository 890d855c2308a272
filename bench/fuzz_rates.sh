#!/usr/bin/env bash
# The rate of each fuzz target (executions a second, and the minutes to a
# million), each run from its seed corpus into an empty folder, pinned to
# one core; before and after them a target that does nothing (fuzz_null.c,
# the per-run cost of libFuzzer and the sanitizers), measured in the same
# run, so that a slow machine shows as a slow baseline.
#
# Usage: bench/fuzz_rates.sh BUILD_DIR [CORE] [SECONDS] [TARGET...]
#   BUILD_DIR  the fuzz build (scripts/fuzz.sh makes build-fuzz)
#   CORE       the core every run is pinned to (default 1)
#   SECONDS    the length of each run (default 30)
#   TARGET     the targets to measure (default all in BUILD_DIR/fuzz)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
core=${2:-1}
seconds=${3:-30}
shift $(($# < 3 ? $# : 3))
work=$(mktemp -d /tmp/kiv-fuzz-rates.XXXXXX)
trap 'rm -rf "$work"' EXIT

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

clang -O1 -g -fsanitize=fuzzer,address,undefined "$here/fuzz_null.c" -o "$work/fuzz_null"
mkdir -p "$work/null-seed" && printf x > "$work/null-seed/x"

rate() {  # binary seed-corpus -> executions a second
  local out="$work/out.$RANDOM"
  mkdir -p "$out"
  taskset -c "$core" "$1" -max_total_time="$seconds" -print_final_stats=1 "$out" "$2" 2>&1 |
    awk '/stat::average_exec_per_sec/ {print $2}'
  rm -rf "$out"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), pinned to core $core, $seconds s each"
printf '%-16s %10s %12s\n' target "exec/s" "min to 1M"
row() { awk -v n="$1" -v r="$2" 'BEGIN { printf "%-16s %10d %12.1f\n", n, r, (r > 0 ? 1e6 / r / 60 : 0) }'; }
row "(null, before)" "$(rate "$work/fuzz_null" "$work/null-seed")"
for t in "${targets[@]}"; do
  row "$t" "$(rate "$build/fuzz/fuzz_$t" "$here/../fuzz/corpus/$t")"
done
row "(null, after)" "$(rate "$work/fuzz_null" "$work/null-seed")"
echo "machine: load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
