#!/usr/bin/env bash
# The CPU the program takes while it waits at a message prompt with the
# pointer still, with each driver, beside an idle SDL window (idle_window)
# measured in the same run, every process pinned to one core; and the peak
# resident memory of each.
#
# Usage: bench/idle_cpu.sh BUILD_DIR [CORE] [SECONDS]
#   BUILD_DIR  a build with the program, the sample game (BUILD_DIR/game) and
#              bench/idle_window (a Release build for figures)
#   CORE       the core every measured process is pinned to (default 1)
#   SECONDS    the length of each measurement (default 20)
# Needs Xvfb, xdotool and xdpyinfo for the sdl driver and the window.
set -u
build=$(cd "$1" && pwd)
core=${2:-1}
seconds=${3:-20}
work=$(mktemp -d /tmp/kiv-idle.XXXXXX)
hz=$(getconf CLK_TCK)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

[ -x "$build/game/kiv" ] || { echo "no $build/game/kiv" >&2; exit 1; }
[ -x "$build/bench/idle_window" ] || { echo "no $build/bench/idle_window" >&2; exit 1; }

# utime + stime of a process (all its threads), in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
# CPU of the process over the measurement, in percent of one core.
measure() {  # pid [xvfb pid] -> "cpu% xvfb-cpu% peak-MB"
  local a x0 b x1
  a=$(ticks "$1")
  x0=$([ -n "${2:-}" ] && ticks "$2" || echo 0)
  sleep "$seconds"
  b=$(ticks "$1")
  x1=$([ -n "${2:-}" ] && ticks "$2" || echo 0)
  awk -v a="$a" -v b="$b" -v x0="$x0" -v x1="$x1" -v s="$seconds" -v hz="$hz" -v kb="$(peak_kb "$1")" \
    'BEGIN { printf "%6.2f %% %6.2f %% %7.1f MB", (b - a) * 100 / (s * hz), (x1 - x0) * 100 / (s * hz), kb / 1024 }'
}

game_copy() {  # name -> a fresh copy of the sample game
  local d="$work/$1"
  mkdir -p "$d"
  cp -al "$build/game/." "$d/game/" 2>/dev/null || cp -a "$build/game/." "$d/game/"
  rm -rf "$d/game/save"
  echo "$d"
}

# The way to the first message prompt of the sample game: the logo, four
# pictures of the seaside (a click each), the layers scene, the prologue's
# first page (real time, generous).
steps=(4000 3000 3000 2500 3000 6000)

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), pinned to core $core, $seconds s each"
printf '%-34s %9s %9s %10s\n' "at a message prompt" "CPU" "Xvfb CPU" "peak RSS"

# ---- headless, real clock ----
d=$(game_copy headless)
{
  for i in "${!steps[@]}"; do
    echo "wait ${steps[$i]}"
    [ "$i" -lt $((${#steps[@]} - 1)) ] && echo "click left 400 300"
  done
  echo "capture prompt.bmp"
  echo "wait $(((seconds + 5) * 1000))"
  echo "end"
} >"$d/scenario.txt"
(cd "$d/game" && XDG_RUNTIME_DIR=$d HOME=$d KIV_REGISTRY=$d/registry.ini KIV_DRIVER=headless KIV_CLOCK=real \
  KIV_SCENARIO=$d/scenario.txt KIV_LOG=$d/events.log exec taskset -c "$core" ./kiv >"$d/kiv.out" 2>&1) &
kiv=$!
pids+=("$kiv")
for _ in $(seq 600); do grep -q "capture prompt.bmp" "$d/events.log" 2>/dev/null && break; sleep 0.1; done
printf '%-34s %s\n' "kiv, headless driver (KIV_CLOCK=real)" "$(measure "$kiv" | awk '{print $1, $2, "        -", $5, $6}')"
kill -9 "$kiv" 2>/dev/null

# ---- sdl under Xvfb, and the idle window ----
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  display=":$((300 + $$ % 300))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  export DISPLAY=$display
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

  d=$(game_copy sdl)
  (cd "$d/game" && XDG_RUNTIME_DIR=$d HOME=$d KIV_REGISTRY=$d/registry.ini KIV_LOG=$d/events.log \
    exec taskset -c "$core" ./kiv >"$d/kiv.out" 2>&1) &
  kiv=$!
  pids+=("$kiv")
  win=""
  for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --name '^TidewalkLumora' 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  if [ -n "$win" ]; then
    for i in "${!steps[@]}"; do
      sleep "$(awk -v ms="${steps[$i]}" 'BEGIN { print ms / 1000 }')"
      if [ "$i" -lt $((${#steps[@]} - 1)) ]; then
        # The client area lies below the 20-pixel menu bar.
        xdotool mousemove --window "$win" 400 320 click 1
      fi
    done
    # The pointer rests inside the window, off the buttons.
    xdotool mousemove --window "$win" 400 320
    sleep 1
    printf '%-34s %s\n' "kiv, sdl driver under Xvfb" "$(measure "$kiv" "$xvfb")"
  else
    echo "kiv, sdl driver: no window appeared"
  fi
  kill -9 "$kiv" 2>/dev/null

  taskset -c "$core" "$build/bench/idle_window" >/dev/null 2>&1 &
  idle=$!
  pids+=("$idle")
  sleep 2
  printf '%-34s %s\n' "idle_window (SDL, baseline)" "$(measure "$idle" "$xvfb")"
  kill -9 "$idle" 2>/dev/null
else
  echo "(no Xvfb or xdotool: the sdl driver and the baseline window are not measured)"
fi
