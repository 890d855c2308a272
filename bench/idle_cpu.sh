#!/usr/bin/env bash
# The CPU the program takes while it waits for the player, beside an idle
# SDL window (idle_window) measured in the same run, every process pinned to
# one core; how often its main thread wakes (voluntary context switches a
# second); and the peak resident memory of each.
#
# Places measured (the sdl driver under Xvfb; the prompt also headless):
#   prompt         at a message prompt of the sample game, the pointer still
#   choice         at a choice of two items after a line of the sample
#                  game's message window, the pointer off the items
#   auto           the same pages read in auto mode (its window button)
#   auto-held      auto mode with the pointer left on that button, which
#                  holds the advance at the prompt
#   auto-title     auto mode on at the title's buttons, where the opening
#                  read in auto mode ends
#   music          the music room with nothing playing
#   music-playing  the music room while a track plays
#   gallery        the CG gallery
#
# Usage: bench/idle_cpu.sh BUILD_DIR [CORE] [SECONDS] [PLACE...]
#   BUILD_DIR  a build with the program, the sample game (BUILD_DIR/game),
#              tools/scriptconv and bench/idle_window (a Release build for
#              figures)
#   CORE       the core every measured process is pinned to (default 1)
#   SECONDS    the length of each measurement (default 20)
#   PLACE      the places to measure (default all of them)
# Needs Xvfb, xdotool and xdpyinfo for the sdl driver and the window.
set -u
build=$(cd "$1" && pwd)
core=${2:-1}
seconds=${3:-20}
shift $(($# < 3 ? $# : 3))
places=("$@")
[ ${#places[@]} -gt 0 ] || places=(prompt choice auto auto-held auto-title music music-playing gallery)
work=$(mktemp -d /tmp/kiv-idle.XXXXXX)
hz=$(getconf CLK_TCK)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

[ -x "$build/game/kiv" ] || { echo "no $build/game/kiv" >&2; exit 1; }
[ -x "$build/bench/idle_window" ] || { echo "no $build/bench/idle_window" >&2; exit 1; }
scriptconv=$build/tools/scriptconv/scriptconv

# utime + stime of a process (all its threads), in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
# Times the main thread went to sleep so far.
sleeps() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$1/status" 2>/dev/null || echo 0; }
# CPU of the process over the measurement, in percent of one core, and the
# main thread's wake-ups a second.
measure() {  # pid [xvfb pid] -> "cpu% xvfb-cpu% wakes/s peak-MB"
  local a x0 w0 b x1 w1
  a=$(ticks "$1")
  x0=$([ -n "${2:-}" ] && ticks "$2" || echo 0)
  w0=$(sleeps "$1")
  sleep "$seconds"
  b=$(ticks "$1")
  x1=$([ -n "${2:-}" ] && ticks "$2" || echo 0)
  w1=$(sleeps "$1")
  awk -v a="$a" -v b="$b" -v x0="$x0" -v x1="$x1" -v w0="$w0" -v w1="$w1" -v s="$seconds" -v hz="$hz" \
    -v kb="$(peak_kb "$1")" \
    'BEGIN { printf "%6.2f %% %6.2f %% %7.0f %7.1f MB", (b - a) * 100 / (s * hz), (x1 - x0) * 100 / (s * hz),
             (w1 - w0) / s, kb / 1024 }'
}

game_copy() {  # name -> a fresh copy of the sample game
  local d="$work/$1"
  mkdir -p "$d"
  cp -al "$build/game/." "$d/game/" 2>/dev/null || cp -a "$build/game/." "$d/game/"
  rm -rf "$d/game/save"
  echo "$d"
}

# A start script of its own for a copy of the game: the morning sea with
# the town music, then the given lines (a screen to open).
start_script() {  # game dir, lines...
  local game=$1
  shift
  mkdir -p "$game/txt"
  {
    printf '::START\nbgmon("bgm02", 0)\nbgon("bg01", 0, 0)\nud(OL_RGB, 300)\nwait(600)\n'
    printf '%s\n' "$@"
    printf 'wait(600000)\n::END\n'
  } >"$work/start.utf8"
  "$scriptconv" "$work/start.utf8" "$game/txt/START.TXT"
}

# The way to the first message prompt of the sample game: the logo, four
# pictures of the seaside (a click each), the layers scene, the prologue's
# first page (real time, generous).
steps=(4000 3000 3000 2500 3000 6000)

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), pinned to core $core, $seconds s each"
printf '%-40s %9s %9s %8s %10s\n' "place" "CPU" "Xvfb CPU" "wakes/s" "peak RSS"

wants() { local p; for p in "${places[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }

# ---- headless, real clock ----
if wants prompt; then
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
  printf '%-40s %s\n' "prompt, headless driver (KIV_CLOCK=real)" \
    "$(measure "$kiv" | awk '{printf "%6s %% %9s %7s %7s MB", $1, "-", $5, $6}')"
  kill -9 "$kiv" 2>/dev/null; wait "$kiv" 2>/dev/null
fi

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "(no Xvfb or xdotool: the sdl driver and the baseline window are not measured)"
  exit 0
fi
display=":$((300 + $$ % 300))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Starts the program on a copy of the game with the sdl driver; sets $kiv
# and $win (empty when no window appeared).
start_sdl() {  # copy dir
  local d=$1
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
}
# A click at client coordinates (the client area lies below the 20-pixel
# menu bar).
click() { xdotool mousemove --window "$win" "$1" $(($2 + 20)) click 1; }
rest() { xdotool mousemove --window "$win" "$1" $(($2 + 20)); }

# The way to the prologue's first prompt.
to_prompt() {
  for i in "${!steps[@]}"; do
    sleep "$(awk -v ms="${steps[$i]}" 'BEGIN { print ms / 1000 }')"
    [ "$i" -lt $((${#steps[@]} - 1)) ] && click 400 300
  done
}

sdl_place() {  # label, place
  local label=$1 place=$2 d
  d=$(game_copy "sdl-$place")
  case $place in
    music | music-playing) start_script "$d/game" 'float(5)' ;;
    gallery) start_script "$d/game" 'float(3)' ;;
    choice)
      start_script "$d/game" 'mode(1)' 'fnt(20, 0xFFFFFF, 2, 0x402010)' '^gsb(SETUP)' '[灯]' \
        '「ほら、あそこ。何か光ってる」' '/近づいてみる/やめておく//'
      ;;
  esac
  start_sdl "$d"
  if [ -z "$win" ]; then
    printf '%-40s %s\n' "$label" "no window appeared"
    kill -9 "$kiv" 2>/dev/null; wait "$kiv" 2>/dev/null
    return
  fi
  case $place in
    prompt) to_prompt ;;
    auto | auto-held | auto-title)
      to_prompt
      # The "automode" window button; a pointer left on it holds the
      # advance, so it moves off at once but for auto-held.
      click 630 450
      [ "$place" = auto-held ] || rest 400 100
      # The rest of the opening, read in auto mode, ends at the title.
      [ "$place" = auto-title ] && sleep 45
      ;;
    music | gallery) sleep 8 ;;
    choice)
      # The line's prompt; a click shows the choice.
      sleep 8
      click 400 300
      ;;
    music-playing)
      sleep 8
      # The first track's button.
      click 210 144
      ;;
  esac
  # The pointer rests inside the window, off the buttons.
  case $place in
    prompt) rest 400 300 ;;
    auto-held) ;;
    gallery) rest 400 580 ;;
    *) rest 400 100 ;;
  esac
  sleep 1
  printf '%-40s %s\n' "$label" "$(measure "$kiv" "$xvfb")"
  kill -9 "$kiv" 2>/dev/null; wait "$kiv" 2>/dev/null
}

wants prompt && sdl_place "prompt, sdl driver under Xvfb" prompt
wants choice && sdl_place "choice, sdl driver under Xvfb" choice
wants auto && sdl_place "auto mode, sdl driver under Xvfb" auto
wants auto-held && sdl_place "auto mode held by its button, sdl" auto-held
wants auto-title && sdl_place "auto mode at the title, sdl driver" auto-title
wants music && sdl_place "music room, sdl driver under Xvfb" music
wants music-playing && sdl_place "music room playing, sdl driver" music-playing
wants gallery && sdl_place "CG gallery, sdl driver under Xvfb" gallery

taskset -c "$core" "$build/bench/idle_window" >/dev/null 2>&1 &
idle=$!
pids+=("$idle")
sleep 2
printf '%-40s %s\n' "idle_window (SDL, baseline)" "$(measure "$idle" "$xvfb")"
kill -9 "$idle" 2>/dev/null; wait "$idle" 2>/dev/null
