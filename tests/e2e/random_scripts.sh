#!/usr/bin/env bash
# Random scripts against straight play, any number of new seeds:
#
#   tests/e2e/random_scripts.sh FIRST COUNT [JOBS]
#
# plays the scripts of seeds FIRST to FIRST + COUNT - 1 (tests/e2e/reshow.h
# says how), JOBS seeds at once (default 6), with the test build in
# build-test (./test.sh makes it; or cmake --build build-test --target
# test_e2e). Prints one line a seed that shows a difference, then how often
# each way of showing a prompt again and each place differed. With
# KIV_SHRINK=1 every failing script is shrunk to its smallest list of steps
# and printed as the test's table rows take it. The lines of each chunk of
# seeds stay in build-test/random-scripts/.
set -eu
cd "$(dirname "$0")/../.."
first=${1:?FIRST seed}
count=${2:?COUNT of seeds}
jobs=${3:-6}
build=build-test
[ -x "$build/tests/test_e2e" ] || { echo "no $build/tests/test_e2e: build the tests first" >&2; exit 1; }
out=$build/random-scripts
mkdir -p "$out"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export FONTCONFIG_FILE=$PWD/$build/test-fonts/fonts.conf XDG_CACHE_HOME=$PWD/$build/test-cache
# One program run at a time in each chunk: the chunks run side by side.
export KIV_RUNS_AT_ONCE=1

last=$((first + count - 1))
chunk=$(((count + jobs - 1) / jobs))
pids=()
files=()
for ((from = first; from <= last; from += chunk)); do
  to=$((from + chunk - 1))
  ((to > last)) && to=$last
  file=$out/seeds-$from-$to.txt
  files+=("$file")
  KIV_RANDOM_SEEDS=$from-$to "$build/tests/test_e2e" --gtest_filter=RandomScripts.SeedsAskedFor >"$file" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

# Each seed's line, the lines of its differences ("  - WAY: PLACE at prompt
# ... [KIND]: ..."), its script; the counts at the end.
cat "${files[@]}" | awk -v count="$count" -v shrunk="${KIV_SHRINK:-0}" '
  /^seed [0-9]+:/ { seeds++; current = $0; shown = 0; next }
  /^  - / {
    if (!shown) { print current; shown = 1; failing++ }
    print
    line = substr($0, 5)
    if (line ~ /^model: /) { model++; next }
    how = line; sub(/: .*/, "", how)
    where = line; sub(/^[^:]*: /, "", where); sub(/ at prompt.*/, "", where)
    kind = "?"; if (match(line, /\[[a-z ]+\]/)) kind = substr(line, RSTART + 1, RLENGTH - 2)
    ways[how]++; places[how ": " where]++; kinds[how ": at a " kind]++
    next
  }
  /^(script mode|    |  shrunk)/ { if (shown) print }
  END {
    printf "\n%d of %d seeds ran; %d show a difference; %d of them do not play as their model says\n",
      seeds, count, failing, model
    print "seeds with a difference, by the way of showing again:"
    for (w in ways) printf "  %-24s %4d (%.0f%%)\n", w, ways[w], 100 * ways[w] / (seeds ? seeds : 1)
    print "by place:"
    for (p in places) printf "  %-44s %4d\n", p, places[p]
    print "by the kind of prompt shown again:"
    for (k in kinds) printf "  %-44s %4d\n", k, kinds[k]
  }'
exit $status
