#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs one of them (or
# all, a while each): scripts/fuzz.sh [TARGET] [SECONDS]
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_FUZZ=ON \
  -DKIV_TESTS=OFF -DKIV_BENCH=OFF >/dev/null
targets=$(cd fuzz && ls *.cpp | grep -v replay_main | sed 's/\.cpp$//')
[ $# -ge 1 ] && targets=$1
seconds=${2:-60}
for t in $targets; do
  cmake --build build-fuzz --target "fuzz_$t"
  mkdir -p "build-fuzz/corpus/$t"
  # The engine's heaps may hold up to 2 GiB, as the 32-bit program's could,
  # before a script's or a file's count fails; with the sanitizer's redzones
  # and libFuzzer's own memory a run may then reach about 3 GB.
  ./build-fuzz/fuzz/"fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=4096 "build-fuzz/corpus/$t" "fuzz/corpus/$t"
done
