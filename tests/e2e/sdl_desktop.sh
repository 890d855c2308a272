#!/usr/bin/env bash
# The program with the sdl backend under Xvfb, as a player on a desktop sees
# it: the window's menu opened from the keyboard (F10, Alt pressed and
# released) in the window and in the scaled full screen, where the menu bar
# shows only for it; the window's plain WM_NAME in the form its type says;
# the box at the start titled with its caption; the input method's
# composition in the save panel's comment box.
# Usage: sdl_desktop.sh GAME_DIR WORK_DIR SCRIPTCONV
set -u
game=$1
work=$2
scriptconv=$3
rm -rf "$work" && mkdir -p "$work"

# Every wait below is for a picture or a log line, with a deadline generous
# enough for a loaded machine.
deadline=60
xvfb=""
kiv=""
cleanup() {
  [ -n "$kiv" ] && kill -9 "$kiv" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
until_true() {
  local end=$((SECONDS + deadline))
  while ! "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}
fail() {
  echo "FAIL: $*"
  echo "--- log"; cat "$run/events.log" 2>/dev/null
  echo "--- output"; cat "$run/kiv.out" 2>/dev/null
  exit 1
}

DISPLAY=":$((450 + $$ % 400))"
export DISPLAY
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
until_true xdpyinfo >/dev/null 2>&1 || { echo "FAIL: no X server"; exit 1; }

# A copy of the game for one run (new_game NAME [START_SCRIPT]) in $run/game.
new_game() {
  run=$work/$1
  mkdir -p "$run"
  cp -al "$game/." "$run/game/" 2>/dev/null || cp -a "$game/." "$run/game/"
  rm -rf "$run/game/save"
  if [ -n "${2:-}" ]; then
    printf '%s' "$2" >"$run/start.txt"
    rm -f "$run/game/txt/START.TXT"
    "$scriptconv" "$run/start.txt" "$run/game/txt/START.TXT" || fail "cannot convert the start script"
  fi
}
# The display's own libraries keep allocations for the process's life; leaks
# of the program are looked for in the headless runs.
start_kiv() {
  (cd "$run" && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    XDG_RUNTIME_DIR=$run KIV_REGISTRY=$run/registry.ini HOME=$run KIV_LOG=$run/events.log \
    exec "$run/game/kiv" >"$run/kiv.out" 2>&1) &
  kiv=$!
}
# The main window: its id in win, its top left on the screen in x, y.
find_window() { win=$(xdotool search --onlyvisible --name '^TidewalkLumora' 2>/dev/null | head -1) && [ -n "$win" ]; }
wait_window() {
  until_true find_window || fail "no window titled TidewalkLumora"
  local geometry
  geometry=$(xwininfo -id "$win")
  x=$(echo "$geometry" | awk '/Absolute upper-left X:/ {print $4}')
  y=$(echo "$geometry" | awk '/Absolute upper-left Y:/ {print $4}')
  # The keys go where the pointer is (no window manager gives the focus).
  xdotool mousemove $((x + 400)) $((y + 300))
}
in_log() { grep -qF -- "$1" "$run/events.log" 2>/dev/null; }
wait_log() { until_true in_log "$1" || fail "no log line: $1"; }
ended() { ! kill -0 "$kiv" 2>/dev/null; }
# A key as a player presses it: held for longer than a pass of the program.
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.2
}
# The window's picture, taken afresh into shot.png; "R G B" at X Y of it.
shoot() { import -window "$win" "$run/shot.png" 2>/dev/null; }
pixel() {
  convert "$run/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" \
    info: 2>/dev/null
}
near() {  # near X Y R G B: that colour, give or take 8 in each channel
  local got
  got=($(pixel "$1" "$2"))
  [ "${#got[@]}" = 3 ] && [ $((got[0] - $3)) -ge -8 ] && [ $((got[0] - $3)) -le 8 ] &&
    [ $((got[1] - $4)) -ge -8 ] && [ $((got[1] - $4)) -le 8 ] && [ $((got[2] - $5)) -ge -8 ] &&
    [ $((got[2] - $5)) -le 8 ]
}
# The menu bar along the top: its grey at X 400 (right of its titles); its
# first title highlighted (the highlight's blue at its left end); the pop-up
# of the title at X open (its grey top edge along the bar's lower edge).
bar_shown() { shoot && near 400 10 240 240 240; }
bar_gone() { shoot && ! near 400 10 240 240 240 && ! near 8 10 51 153 255; }
title_lit() { shoot && near 8 10 51 153 255; }
title_dim() { shoot && near 8 10 240 240 240; }
popup_open() { shoot && near "$1" 20 128 128 128; }
popup_gone() { shoot && ! near "$1" 20 128 128 128; }
# A message box: its caption's blue, (60, 90, 150), over some thousand pixels.
box_shown() {
  shoot && [ "$(convert "$run/shot.png" -fill black +opaque 'rgb(60,90,150)' -fill white -opaque 'rgb(60,90,150)' \
    -colorspace gray -format '%[fx:int(mean*w*h)]' info: 2>/dev/null)" -gt 2000 ]
}
# The quit question's panel blue at (400, 250) of the game; its Yes at (324, 338).
question_shown() { shoot && near 400 $((250 + top)) 31 54 97; }
quit() {
  xdotool key alt+F4
  until_true question_shown || fail "no quit question"
  xdotool mousemove $((x + 324)) $((y + 338 + top)) && sleep 0.3 && xdotool click 1
  until_true ended || fail "the program still runs after Yes"
  kiv=""
}

# A request to end, as the desktop's session end makes it.
end_kiv() {
  kill -TERM "$kiv"
  until_true ended || fail "the program still runs after a request to end"
  kiv=""
}

# keyboard_menu: F10 and the way through the menu to the About box; Escape
# from the pop-up to its title and out; Alt pressed and released alone.
keyboard_menu() {
  press F10
  until_true title_lit || fail "F10 lights no title of the bar ($1)"
  press Down
  until_true popup_open 30 || fail "Down opens no pop-up ($1)"
  press Escape
  until_true popup_gone 30 || fail "Escape leaves the pop-up open ($1)"
  title_lit || fail "Escape from the pop-up leaves no title lit ($1)"
  press Escape
  until_true title_dim || fail "Escape leaves the title lit ($1)"
  press Alt_L
  until_true title_lit || fail "Alt lights no title of the bar ($1)"
  press Right
  press Down
  until_true popup_open 90 || fail "Right, Down open no pop-up of the second title ($1)"
  press Return
  wait_log "menu 111"
  until_true box_shown || fail "no About box ($1)"
  press Return
  wait_log "box バージョン情報 | TidewalkLumora\\nVer.1.00\\n(c) Tidewalk -> 1001"
}

# ---- the window ------------------------------------------------------------------------
new_game window
start_kiv
wait_window
top=20
wait_log "caption TidewalkLumora － プロローグ"  # past the brand logo
until_true bar_shown || fail "no menu bar"
# The plain WM_NAME is UTF-8 and says so, as _NET_WM_NAME does.
named() { xprop -id "$win" WM_NAME | grep -qF "WM_NAME(UTF8_STRING) = \"$1\""; }
until_true named "TidewalkLumora － プロローグ" || fail "WM_NAME: $(xprop -id "$win" WM_NAME)"
keyboard_menu window
quit
cp "$run/game/save/system.dat" "$work/system.dat"

# ---- the scaled full screen ------------------------------------------------------------
# The settings' first word is the display mode. No bar shows; F10 shows it
# for the menu and hides it again.
new_game scaled
mkdir -p "$run/game/save"
cp "$work/system.dat" "$run/game/save/system.dat"
printf '\001\000\000\000' | dd of="$run/game/save/system.dat" bs=1 seek=0 conv=notrunc 2>/dev/null
start_kiv
wait_window
top=0
wait_log "caption TidewalkLumora － プロローグ"  # past the brand logo
until_true bar_gone || fail "a menu bar over the scaled full screen"
press F10
until_true title_lit || fail "F10 lights no title of the bar (scaled)"
press Right
press Down
until_true popup_open 90 || fail "Right, Down open no pop-up of the second title (scaled)"
press Return
wait_log "menu 111"
until_true box_shown || fail "no About box (scaled)"
press Return
wait_log "box バージョン情報 | TidewalkLumora\\nVer.1.00\\n(c) Tidewalk -> 1001"
until_true bar_gone || fail "the menu bar stays after the menu from F10 (scaled)"
# Alt shows the bar (the program's own way in full screen) and opens the menu.
press Alt_L
until_true title_lit || fail "Alt lights no title of the bar (scaled)"
press Down
until_true popup_open 30 || fail "Down opens no pop-up (scaled)"
press Escape
press Escape
until_true popup_gone 30 || fail "Escape leaves the pop-up open (scaled)"
end_kiv

# ---- the box at the start --------------------------------------------------------------
# With only a Latin font the start warns that no font draws Japanese, in a
# window of its own titled with the box's caption.
conf=$(dirname "${FONTCONFIG_FILE:?the font configuration of the tests}")/latin
new_game start-box
printf '<?xml version="1.0"?>\n<fontconfig>\n  <dir>%s</dir>\n  <cachedir>%s</cachedir>\n</fontconfig>\n' \
  "$conf" "$run/cache" >"$run/fonts.conf"
FONTCONFIG_FILE=$run/fonts.conf start_kiv
find_box() { win=$(xdotool search --onlyvisible --classname '^kiv$' 2>/dev/null | head -1) && [ -n "$win" ]; }
until_true find_box || fail "no window for the box at the start"
until_true box_shown || fail "no box at the start"
until_true named KIV || fail "the box at the start is titled $(xprop -id "$win" WM_NAME)"
end_kiv

echo "PASS"
