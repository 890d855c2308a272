#!/usr/bin/env bash
# The program with the sdl backend in a real window under Xvfb: the window,
# its title and size, the menu bar, the About box, and the quit question
# by Alt+F4 and by the menu.
# Usage: sdl_window.sh GAME_DIR WORK_DIR
set -u
game=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
cp -al "$game/." "$work/game/" 2>/dev/null || cp -a "$game/." "$work/game/"
rm -rf "$work/game/save"

display=":$((50 + $$ % 200))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${kiv:-}" ] && kill -9 "$kiv" 2>/dev/null
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

fail() {
  echo "FAIL: $*"
  echo "--- log"; cat "$work/events.log" 2>/dev/null
  echo "--- output"; cat "$work/kiv.out" 2>/dev/null
  exit 1
}

# The display's own libraries keep allocations for the process's life; leaks
# of the program are looked for in the headless runs.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
XDG_RUNTIME_DIR=$work KIV_REGISTRY=$work/registry.ini HOME=$work KIV_LOG=$work/events.log \
  "$work/game/kiv" >"$work/kiv.out" 2>&1 &
kiv=$!

win=""
for _ in $(seq 300); do
  win=$(xdotool search --onlyvisible --name '^TidewalkLumora' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window titled TidewalkLumora"
geometry=$(xwininfo -id "$win")
width=$(echo "$geometry" | awk '/Width:/ {print $2}')
height=$(echo "$geometry" | awk '/Height:/ {print $2}')
x=$(echo "$geometry" | awk '/Absolute upper-left X:/ {print $4}')
y=$(echo "$geometry" | awk '/Absolute upper-left Y:/ {print $4}')
# An 800x600 client area below the 20-pixel menu bar.
[ "$width" = 800 ] && [ "$height" = 620 ] || fail "window is ${width}x${height}"

click() {  # x y, window coordinates
  xdotool mousemove $((x + $1)) $((y + $2))
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.4
}
wait_log() {
  for _ in $(seq 100); do grep -qF -- "$1" "$work/events.log" 2>/dev/null && return 0; sleep 0.1; done
  fail "no log line: $1"
}

# Waits until the picture question's panel is on the screen: its blue at
# (400, 250) of the game, 20 pixels lower below the menu bar.
wait_question() {
  for _ in $(seq 50); do
    import -window "$win" "$work/question.png" 2>/dev/null
    pixel=$(convert "$work/question.png" -format '%[fx:int(255*p{400,270}.r)] %[fx:int(255*p{400,270}.g)] %[fx:int(255*p{400,270}.b)]' info: 2>/dev/null)
    set -- $pixel
    # The panel's own colour, (31, 54, 97), give or take a little.
    [ -n "${3:-}" ] && [ "$1" -ge 23 ] && [ "$1" -le 39 ] && [ "$2" -ge 46 ] && [ "$2" -le 62 ] && [ "$3" -ge 89 ] &&
      [ "$3" -le 105 ] && return 0
    sleep 0.2
  done
  fail "no quit question on the screen"
}

# Help menu, then its first item: the About box; Return closes it.
click 90 10
click 110 34
wait_log "menu 111"
sleep 0.5
import -window "$win" "$work/about.png" 2>/dev/null
xdotool key --window "$win" Return
wait_log "box バージョン情報 | TidewalkLumora\\nVer.1.00\\n(c) Tidewalk -> 1001"

# Alt+F4 asks with the picture question; its No keeps the program running.
# (The question's buttons lie at game coordinates, below the menu bar.)
xdotool key --window "$win" alt+F4
wait_question
click 476 358
sleep 0.5
kill -0 "$kiv" 2>/dev/null || fail "the program ended after No"

# The quit command of the System menu asks again; its Yes ends the program.
click 30 10
click 60 56
wait_log "menu 113"
wait_question
click 324 358
for _ in $(seq 100); do kill -0 "$kiv" 2>/dev/null || break; sleep 0.1; done
kill -0 "$kiv" 2>/dev/null && fail "the program still runs after Yes"
wait "$kiv"
code=$?
kiv=""
[ "$code" = 0 ] || fail "exit code $code"
wait_log "exit 0"
echo "PASS"
