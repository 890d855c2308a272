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
  ./build-fuzz/fuzz/"fuzz_$t" -max_total_time="$seconds" "build-fuzz/corpus/$t" "fuzz/corpus/$t"
done
