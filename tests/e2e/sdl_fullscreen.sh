#!/usr/bin/env bash
# The two full-screen modes with the sdl backend under Xvfb, on displays that
# cannot switch to 800x600, with no window manager and with one (openbox):
# the window covers the display by itself; the picture fills it with its
# aspect kept, between equal black bars (in the 800x600 mode the display
# shows the 800x600 desktop scaled, as a monitor set to 800x600 does); a
# title button is clicked where the player sees it; the arrow key that brings
# the pointer to the question's "No" puts it there on the screen; the
# settings' window mode brings the window back at its own size.
# Usage: sdl_fullscreen.sh GAME_DIR WORK_DIR SCRIPTCONV
set -u
game=$1
work=$2
scriptconv=$3
rm -rf "$work" && mkdir -p "$work"

. "$(dirname "$0")/window_lib.sh"
# The keys go where the focus is, as a keyboard's do.
keys_to=focus

# A settings file for each display mode, from the defaults a run writes:
# the mode is its first word.
new_game settings "$title_start"
printf 'wait 100\nend\n' >"$run/end.scenario"
KIV_DRIVER=headless KIV_SCENARIO=$run/end.scenario start_kiv
wait_end "a headless run for the settings"
[ -s "$run/game/save/system.dat" ] || fail "the run wrote no settings"
for mode in 1 2; do
  cp "$run/game/save/system.dat" "$work/system$mode.dat"
  printf "\\00$mode\\000\\000\\000" | dd of="$work/system$mode.dat" bs=1 seek=0 conv=notrunc 2>/dev/null
done

# new_screen WxH [wm]: a display of that size, with openbox on it when asked;
# the largest 4:3 rectangle of it, centred, in fx, fy, fw, fh.
new_screen() {
  new_display "${1}x24"
  screen_w=${1%x*}
  screen_h=${1#*x}
  fit_rect "$screen_w" "$screen_h"
  if [ "${2:-}" = wm ]; then start_openbox; fi
}

# The game's picture is in the full screen's rectangle throughout.
full=1
# The window covers the screen.
covers() { find_window && window_geometry && [ "$x,$y,${width}x$height" = "0,0,${screen_w}x$screen_h" ]; }
# The quit question's panel, its blue at (400, 250) of the game.
asks() { on 400 250 && shoot && near "$ox" "$oy" 31 54 97; }
asks_not() { on 400 250 && shoot && ! near "$ox" "$oy" 31 54 97; }
# The pointer on the screen lies on the game's point GX GY (give or take a
# pixel: the scaling rounds).
pointer_on() {
  local X Y
  eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=')"
  on "$1" "$2"
  [ $((X - ox)) -ge -1 ] && [ $((X - ox)) -le 1 ] && [ $((Y - oy)) -ge -1 ] && [ $((Y - oy)) -le 1 ]
}

# full_screen NAME MODE: the program started in that display mode shows the
# title over the whole screen; the title's "おわる" asks the quit question.
full_screen() {
  new_game "$1" "$title_start"
  mkdir -p "$run/game/save"
  cp "$work/system$2.dat" "$run/game/save/system.dat"
  start_kiv
  until_true covers || fail "the window does not cover the ${screen_w}x$screen_h screen: ${width}x$height at $x,$y ($1)"
  wait_log "caption TidewalkLumora － タイトル"
  until_true filled || fail "the picture is $(picture_box), not $fw $fh $((fx + 1)) $((fy + 1)) ($1)"
  click_until 398 356 asks || fail "the title's おわる asks nothing ($1)"
}

# round_trip NAME MODE: the question's "No" by its arrow key and Return, the
# settings from the title, their window mode, and the quit in the window.
round_trip() {
  full_screen "$@"
  # Nothing is hovered (the pointer rests between the buttons): an arrow
  # puts the pointer on "No", at (476, 338) of the game.
  press Right
  until_true pointer_on 476 338 || fail "the pointer is at $(xdotool getmouselocation), not on No ($1)"
  press Return
  until_true asks_not || fail "No leaves the question ($1)"
  # The title's 設定: the settings, in the mode they show in.
  click_until 398 244 settings_in "$2" || fail "the title's 設定 opens no settings ($1)"
  # Their window mode: the window at its size (centred when nobody else
  # places it), the settings in it below the menu bar.
  back() { find_window && window_geometry && [ "${width}x$height" = 800x620 ]; }
  click_until 301 120 back || fail "the window comes back ${width}x$height ($1)"
  if ! window_manager_runs; then
    [ "$x,$y" = "$(((screen_w - 800) / 2)),$(((screen_h - 620) / 2))" ] || fail "the window comes back at $x,$y ($1)"
  fi
  in_window() { shoot && near 301 140 239 205 119; }
  until_true in_window || fail "the window does not show the settings ($1)"
  end_kiv
  [ "$code" = 0 ] || fail "exit code $code ($1)"
}

# ---- no window manager ---------------------------------------------------------------
new_screen 1280x1024
round_trip scaled-alone 1
round_trip desktop800-alone 2
# Bars left and right, and a click on the question's Yes where it shows.
new_screen 1920x1080
full_screen desktop800-wide 2
on 324 338
click "$ox" "$oy"
wait_end "after Yes"
[ "$code" = 0 ] || fail "exit code $code"

# ---- with a window manager -----------------------------------------------------------
command -v openbox >/dev/null || {
  echo "SKIP: no openbox, the runs with a window manager were not made"
  exit 77
}
new_screen 1280x1024 wm
round_trip scaled-managed 1
round_trip desktop800-managed 2

echo "PASS"
