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

# Every wait below is for a condition, with a deadline generous enough for a
# loaded machine.
deadline=60

display=":$((50 + $$ % 200))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${kiv:-}" ] && kill -9 "$kiv" 2>/dev/null
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
export DISPLAY=$display
# until COMMAND...: true as soon as the command succeeds, false when the
# deadline passes first.
until_true() {
  local end=$((SECONDS + deadline))
  while ! "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}
until_true xdpyinfo >/dev/null 2>&1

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

find_window() { win=$(xdotool search --onlyvisible --name '^TidewalkLumora' 2>/dev/null | head -1) && [ -n "$win" ]; }
until_true find_window || fail "no window titled TidewalkLumora"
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
in_log() { grep -qF -- "$1" "$work/events.log" 2>/dev/null; }
wait_log() { until_true in_log "$1" || fail "no log line: $1"; }

# The window's picture, taken afresh into shot.png.
shoot() { import -window "$win" "$work/shot.png" 2>/dev/null; }
# pixel X Y: "R G B" of shot.png at window coordinates.
pixel() {
  convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" \
    info: 2>/dev/null
}
# near X Y R G B: the pixel is that colour, give or take 8 in each channel.
near() {
  local got
  got=($(pixel "$1" "$2"))
  [ "${#got[@]}" = 3 ] && [ $((got[0] - $3)) -ge -8 ] && [ $((got[0] - $3)) -le 8 ] &&
    [ $((got[1] - $4)) -ge -8 ] && [ $((got[1] - $4)) -le 8 ] && [ $((got[2] - $5)) -ge -8 ] &&
    [ $((got[2] - $5)) -le 8 ]
}

# The picture question's panel on the screen: its blue, (31, 54, 97), at
# (400, 250) of the game, 20 pixels lower below the menu bar.
question_shown() { shoot && near 400 270 31 54 97; }
question_gone() { shoot && ! near 400 270 31 54 97; }
wait_question() { until_true question_shown || fail "no quit question on the screen"; }
# The pop-up of the bar item under X: its grey top edge along the bar's
# lower edge.
menu_open() { shoot && near "$1" 20 128 128 128; }
# A message box: its caption's blue, (60, 90, 150), over a bar of a few
# thousand pixels.
box_shown() {
  shoot && [ "$(convert "$work/shot.png" -fill black +opaque 'rgb(60,90,150)' -fill white -opaque 'rgb(60,90,150)' \
    -colorspace gray -format '%[fx:int(mean*w*h)]' info: 2>/dev/null)" -gt 2000 ]
}
# Opens the bar item at X and clicks the pop-up's item at X2 Y2.
menu() {
  click "$1" 10
  until_true menu_open "$1" || fail "no pop-up menu under $1"
  click "$2" "$3"
}

# Help menu, then its first item: the About box; Return closes it.
menu 90 110 34
wait_log "menu 111"
until_true box_shown || fail "no About box on the screen"
cp "$work/shot.png" "$work/about.png"
xdotool key --window "$win" Return
wait_log "box バージョン情報 | TidewalkLumora\\nVer.1.00\\n(c) Tidewalk -> 1001"

# Alt+F4 asks with the picture question; its No keeps the program running.
# (The question's buttons lie at game coordinates, below the menu bar.)
xdotool key --window "$win" alt+F4
wait_question
click 476 358
until_true question_gone || fail "the quit question stays after No"
kill -0 "$kiv" 2>/dev/null || fail "the program ended after No"

# The quit command of the System menu asks again; its Yes ends the program.
menu 30 60 56
wait_log "menu 113"
wait_question
click 324 358
ended() { ! kill -0 "$kiv" 2>/dev/null; }
until_true ended || fail "the program still runs after Yes"
wait "$kiv"
code=$?
kiv=""
[ "$code" = 0 ] || fail "exit code $code"
wait_log "exit 0"
echo "PASS"
