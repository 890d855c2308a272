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
# ThreadSanitizer.
tsan_targets="test_platform_kernel test_platform_user test_base test_app test_sound test_platform_dsound test_platform_media"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_TSAN=ON -DKIV_TESTS=ON -DKIV_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target $tsan_targets
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
for t in $tsan_targets; do
  echo "== $t (ThreadSanitizer)"
  ./build-tsan/tests/$t --gtest_brief=1
done
