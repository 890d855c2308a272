#!/usr/bin/env bash
# Desktops that change under the program, with the sdl backend under Xvfb
# and a window manager (openbox): a display set to another size while the
# program runs, in the window and in the scaled full screen, and one screen
# split into two monitors of different sizes. The desktop is the monitor the
# window is on, read again whenever it changes: the window opens on one
# monitor, the full screen covers the window's monitor with the picture
# fitted to it between equal bars, and the window comes back on it.
# Usage: sdl_displays.sh GAME_DIR WORK_DIR SCRIPTCONV
set -u
game=$1
work=$2
scriptconv=$3
for tool in Xvfb xdotool xwininfo xdpyinfo xrandr import convert openbox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/window_lib.sh"

# In the full screen the game's picture lies in the largest 4:3 rectangle of
# the window, centred.
fit_window() {
  fit_rect "$width" "$height"
  full=1
}
# The window lies at X,Y with the size WxH ("X,Y,WxH").
covering() { find_window && window_geometry && [ "$x,$y,${width}x$height" = "$1" ]; }
windowed() { find_window && window_geometry && [ "${width}x$height" = 800x620 ]; }
# The window lies wholly on the monitor X Y W H of the screen.
on_monitor() {
  [ "$x" -ge "$1" ] && [ "$y" -ge "$2" ] && [ $((x + width)) -le $(($1 + $3)) ] && [ $((y + height)) -le $(($2 + $4)) ]
}

# full_screen X Y W H: the settings' 全画面（拡大）: the window covers that
# monitor and the picture fills it.
full_screen() {
  click_until 421 120 covering "$1,$2,${3}x$4" ||
    fail "the full screen is ${width}x$height at $x,$y, not ${3}x$4 at $1,$2"
  fit_window
  until_true filled || fail "the picture is $(picture_box), not $fw $fh $((fx + 1)) $((fy + 1)) (${3}x$4 at $1,$2)"
}
# back_in_window X Y W H: the settings' ウィンドウ: the window comes back at its
# size on that monitor, showing the settings.
back_in_window() {
  click_until 301 120 windowed || fail "the window comes back ${width}x$height"
  full=0
  on_monitor "$@" || fail "the window comes back at $x,$y, not on the monitor ${3}x$4 at $1,$2"
  until_true settings_in 0 || fail "the window does not show the settings"
}
# The title, then its 設定: the settings in the window.
settings_from_title() {
  wait_log "caption TidewalkLumora － タイトル"
  click_until 398 244 settings_in 0 || fail "the title's 設定 opens no settings"
}

# ---- a display that changes its size -------------------------------------------------------
new_display 1280x1024x24
# (Xvfb takes any size up to its own as a mode of its one output.)
xrandr --newmode 1024x768 0 1024 0 0 0 768 0 0 0 && xrandr --addmode screen 1024x768 ||
  fail "the X server takes no other size"
screen_is() { xdpyinfo | grep -q "dimensions: *$1 pixels"; }
resize() {
  xrandr --output screen --mode "$1" || fail "the display does not take $1"
  until_true screen_is "$1" || fail "the display is not $1"
}
start_openbox
new_game resized "$title_start"
start_kiv
wait_window
resize 1024x768
settings_from_title
full_screen 0 0 1024 768
resize 1280x1024
until_true covering "0,0,1280x1024" || fail "the full screen stays ${width}x$height after the display grew"
fit_window
until_true filled || fail "the picture is $(picture_box) after the display grew, not $fw $fh $((fx + 1)) $((fy + 1))"
back_in_window 0 0 1280 1024
end_kiv
[ "$code" = 0 ] || fail "exit code $code"

# ---- two monitors --------------------------------------------------------------------------
# One screen of 2304x1024 as two monitors side by side, 1280x1024 and 1024x768.
new_display 2304x1024x24
xrandr --setmonitor left 1280/339x1024/271+0+0 screen >/dev/null &&
  xrandr --setmonitor right 1024/271x768/203+1280+0 none >/dev/null || fail "the X server takes no monitors"
start_openbox
new_game monitors "$title_start"
start_kiv
wait_window
on_monitor 0 0 1280 1024 || fail "the window opens at $x,$y, across the monitors"
settings_from_title
full_screen 0 0 1280 1024
back_in_window 0 0 1280 1024
# Onto the other monitor, and a round trip there.
xdotool windowmove "$win" 1400 100
moved() { window_geometry && on_monitor 1280 0 1024 768; }
until_true moved || fail "the window does not move onto the right monitor"
full_screen 1280 0 1024 768
back_in_window 1280 0 1024 768
end_kiv
[ "$code" = 0 ] || fail "exit code $code"
echo "PASS"
