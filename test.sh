#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test with CTest; then builds the threaded parts with ThreadSanitizer and runs
# their tests. The exit code is the verdict.
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh test
jobs=$(nproc)

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON -DKIV_TESTS=ON -DKIV_BENCH=ON >/dev/null
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
ctest --test-dir build-test --output-on-failure -j "$jobs" "$@"

# Code with threads: the platform's kernel, user, sound and media families,
# the application frame and the sound channels, once more under
# ThreadSanitizer. Each target's whole output goes to its log; a passing
# target prints one line, a failing one everything it wrote. Every target
# runs; the script fails at the end when any of them failed.
tsan_targets=(test_platform_kernel test_platform_user test_base test_app test_sound test_platform_dsound test_platform_media)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_TSAN=ON -DKIV_TESTS=ON -DKIV_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
mkdir -p build-tsan/logs
failed=()
n=0
for t in "${tsan_targets[@]}"; do
  n=$((n + 1))
  log=build-tsan/logs/$t.log
  start=$SECONDS
  if ./build-tsan/tests/$t >"$log" 2>&1; then
    verdict=Passed
  else
    cat "$log"
    verdict="***Failed"
    failed+=("$t")
  fi
  printf 'ThreadSanitizer %d/%d: %-22s %-9s %4d sec   log: %s\n' \
    "$n" "${#tsan_targets[@]}" "$t" "$verdict" $((SECONDS - start)) "$log"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "ThreadSanitizer: ${#failed[@]} of ${#tsan_targets[@]} targets failed: ${failed[*]}"
  exit 1
fi
