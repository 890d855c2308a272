#!/usr/bin/env bash
# The program with the sdl backend on a Wayland compositor: weston, in a
# window of an Xvfb display (its X11 backend, drawing without a GPU), whose
# seat xdotool drives through that display; its output of 1280x1024 lies at
# the top left of the Xvfb screen. On SDL's own Wayland driver (no DISPLAY)
# the window shows, with its menu bar, and the full-screen modes show the
# picture fitted to the output between bars, also when one follows the
# other; the window decorations that SDL loads there use the font library
# too, and the program's exit leaves that to them. Without the means to draw
# the window the program says so in one line and ends. Through weston's
# Xwayland the listed mode 800x600, which the server never shows, is shown
# scaled with the clicks where they are seen, and the window comes back.
# Usage: sdl_wayland.sh GAME_DIR WORK_DIR SCRIPTCONV
set -u
game=$1
work=$2
scriptconv=$3
for tool in Xvfb weston Xwayland xdotool xwininfo xdpyinfo import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/window_lib.sh"

title_start='::START
mode(1)
title("TidewalkLumora")
^gsb(SETUP)
^go(TITLE)
'

# ---- the compositor --------------------------------------------------------------------------
new_display 1400x1100x24
seat=$DISPLAY
runtime=$work/weston-runtime
mkdir -m 700 "$runtime"
# No panel, no animations, no screen lock: the output shows the windows only.
cat >"$work/weston.ini" <<'EOF'
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff303030
locking=false
animation=none
startup-animation=none
EOF
XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --width=1280 --height=1024 --xwayland \
  --socket=kiv-wayland -c "$work/weston.ini" --log="$work/weston.log" >"$work/weston.out" 2>&1 &
xvfbs+=($!)
socket=$runtime/kiv-wayland
weston_window() { xdotool search --class '^Weston Compositor$' >/dev/null 2>&1; }
until_true weston_window || { cat "$work/weston.log"; fail "weston does not start"; }
until_true test -S "$socket" || fail "weston makes no socket"
xwayland_display() { xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log") && [ -n "$xwayland" ]; }
until_true xwayland_display || fail "weston starts no Xwayland"
# The seat takes the pointer once it comes into weston's window.
xdotool mousemove 1350 1080
sleep 0.3
xdotool mousemove 640 512

# The output, from the seat's screen, in shot.png; shoot takes the window's
# part of it. The window's top left on the output is x, y: in the full screen
# 0, 0 (the picture in the output's largest 4:3 rectangle, centred).
shoot_output() { import -display "$seat" -window root -crop 1280x1024+0+0 +repage "$run/shot.png" 2>/dev/null; }
shoot() {
  if [ "$full" = 1 ]; then
    shoot_output
  else
    import -display "$seat" -window root -crop "800x620+$x+$y" +repage "$run/shot.png" 2>/dev/null
  fi
}
fit_output() {
  fit_rect 1280 1024
  full=1
  x=0
  y=0
}
# The picture fills the output's 4:3 rectangle between equal bars.
output_filled() { fit_rect 1280 1024 && shoot_output && [ "$(picture_box)" = "$fw $fh $((fx + 1)) $((fy + 1))" ]; }
# The seat's pointer: rest in the middle of the output, on the picture and
# away from the menu bar; tap X Y, a click at that point of the window,
# after which the pointer rests.
rest() { DISPLAY=$seat xdotool mousemove 640 512; }
tap() {
  DISPLAY=$seat xdotool mousemove $((x + $1)) $((y + $2))
  sleep 0.2
  DISPLAY=$seat xdotool mousedown 1
  sleep 0.1
  DISPLAY=$seat xdotool mouseup 1
  sleep 0.4
  rest
}
click_with=tap
# The window's menu bar (light grey, 800x20) on the output: on SDL's Wayland
# driver, where it is gives the window's place (x, y); through Xwayland the
# window is an X window of that size (weston's title bar is of the same
# grey).
menu_bar() {
  if [ -n "${xwayland_run:-}" ]; then
    find_window && window_geometry && [ "${width}x$height" = 800x620 ] && shoot_output &&
      near $((x + 400)) $((y + 10)) 240 240 240
    return
  fi
  local bar
  shoot_output || return 1
  bar=($(convert "$run/shot.png" -fill black +opaque 'rgb(240,240,240)' -trim -format '%w %h %X %Y' info: 2>/dev/null |
    tr -d +))
  [ "${bar[0]:-}" = 800 ] && [ "${bar[1]:-}" = 20 ] && x=${bar[2]} && y=${bar[3]}
}
windowed() { menu_bar && full=0; }
settings_from_title() {
  wait_log "caption TidewalkLumora － タイトル"
  click_until 398 244 settings_in 0 || fail "the title's 設定 opens no settings"
}
# choose M WHAT: the settings' full-screen mode M: the picture fills the
# output and shows the settings with M chosen.
choose() {
  if [ "$full" = 0 ]; then
    click_until "${radio_x[$1]}" 120 output_filled ||
      fail "the picture is $(picture_box), not $fw $fh $((fx + 1)) $((fy + 1)): $2"
    fit_output
  else
    click_until "${radio_x[$1]}" 120 settings_in "$1" || fail "the full screen does not show mode $1: $2"
    until_true output_filled || fail "the picture is $(picture_box), not $fw $fh $((fx + 1)) $((fy + 1)): $2"
  fi
  until_true settings_in "$1" || fail "the full screen does not show the settings: $2"
}
back_in_window() {
  click_until 301 120 windowed || fail "the window comes back without its menu bar: $1"
  until_true settings_in 0 || fail "the window does not show the settings: $1"
}

# ---- SDL's Wayland driver --------------------------------------------------------------------
new_game wayland "$title_start"
unset DISPLAY
export WAYLAND_DISPLAY=$socket
start_kiv
export DISPLAY=$seat
unset WAYLAND_DISPLAY
until_true windowed || fail "no window on the output"
settings_from_title
choose 2 "800x600 from the window"
back_in_window "from 800x600"
choose 1 "the scaled full screen"
choose 2 "800x600 from the scaled full screen"
back_in_window "from 800x600 after the scaled full screen"
end_kiv
[ "$code" = 0 ] || fail "exit code $code"

# Without the means to draw the window, SDL's Wayland driver has no window
# (no EGL at all) or no picture for it (a framebuffer of SDL's software
# renderer asked for, which the driver does not offer): NAME VARIABLE=VALUE.
while read -r name setting; do
  new_game "$name" "$title_start"
  unset DISPLAY
  export WAYLAND_DISPLAY=$socket "${setting//@run@/$run}"
  start_kiv
  export DISPLAY=$seat
  unset WAYLAND_DISPLAY "${setting%%=*}"
  wait_end "without a way to draw the window ($name)"
  [ "$(grep -c '^kiv: cannot .* the window' "$run/kiv.out")" = 1 ] ||
    fail "no one line that the window cannot show ($name)"
done <<'EOF'
no-egl __EGL_VENDOR_LIBRARY_FILENAMES=@run@/none.json
software-framebuffer SDL_FRAMEBUFFER_ACCELERATION=software
EOF

# ---- Xwayland ------------------------------------------------------------------------------
new_game xwayland "$title_start"
xwayland_run=1
export DISPLAY=$xwayland
start_kiv
wait_window
settings_from_title
choose 2 "800x600 under Xwayland"
# (Where the window comes back is weston's: it places the windows of
# Xwayland itself, whatever a program asks.)
back_in_window "from 800x600 under Xwayland"
end_kiv
[ "$code" = 0 ] || fail "exit code $code"
echo "PASS"
