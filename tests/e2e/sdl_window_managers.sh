#!/usr/bin/env bash
# The program with the sdl backend under Xvfb, with a window manager
# (openbox), with one whose focus follows the pointer (evilwm) and with none,
# while another program's window (xmessage) takes the focus: the click that
# activates the window does only that, with the left and with the right
# button, on a title button and on the window's frame, in the window and,
# with no window manager, in both full-screen modes, where it also brings the
# full screen back. Where no window manager gives the focus for a click,
# the click gives the window the focus. Under the window manager Alt+F4 asks
# the quit question and opens no menu, nor does Alt held across a switch
# away.
# Usage: sdl_window_managers.sh GAME_DIR WORK_DIR SCRIPTCONV
set -u
game=$1
work=$2
scriptconv=$3
for tool in Xvfb xdotool xwininfo xdpyinfo xprop import convert compare openbox evilwm xmessage; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/window_lib.sh"

# The title straight away: its buttons lie at x 290 to 510 of the game, 42
# pixels high, はじめから from y 112, つづきから from 168, おまけ from 280. The
# extras' buttons lie 20 pixels higher and 52 apart: 音楽 from y 196 covers
# the lower part of つづきから, so that a click at y 204 is on つづきから in the
# title and on 音楽 in the extras. A right click in the extras goes back to
# the title.
title_script='::START
mode(1)
title("TidewalkLumora")
fnt(20, 0xFFFFFF, 2, 0x402010)
^gsb(SETUP)
^go(TITLE)
'
# The screens by their own marks (game coordinates): the title's sky between
# its first two buttons and the first button's face above it; the extras'
# second button across that sky (the load screen and the music room by the
# library's marks).
title_shown() { shoot && near 320 $((160 + top)) 137 93 89 && near 320 $((140 + top)) 48 80 122; }
extras_shown() { shoot && near 320 $((160 + top)) 54 91 137 && near 320 $((140 + top)) 128 86 90; }
wait_screen() { until_true "$1"_shown || fail "no ${1} screen: $2"; }
# The window's menu bar along its top (window mode), and its first title lit
# (the menu opened from the keyboard).
bar_shown() { shoot && near 400 10 240 240 240; }
bar_gone() { shoot && ! near 400 10 240 240 240; }
title_lit() { shoot && near 8 10 51 153 255; }

# Another program's window at the top left, beside the game's; other is its
# id. It takes the focus: by the window manager's activation when there is
# one, else directly.
wm=""
other=""
open_other() {
  xmessage -geometry 240x60+0+0 "another program" >/dev/null 2>&1 &
  xvfbs+=("$!")
  find_other() { other=$(xdotool search --onlyvisible --name '^xmessage$' 2>/dev/null | head -1) && [ -n "$other" ]; }
  until_true find_other || fail "no window of another program"
}
focus_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focus_other() {
  if [ -n "$wm" ]; then xdotool windowactivate "$other" 2>/dev/null; else xdotool windowfocus "$other"; fi
  until_true focus_is "$other" || fail "the other program does not take the focus: $1"
}
focus_game() { until_true focus_is "$win" || fail "the game's window has not the focus: $1"; }
# activating CLICK X Y WHAT: the other program takes the focus, and the click
# (click or right_click) at X Y gives it back to the game's window.
activating() {
  focus_other "before $4"
  "$1" "$2" "$3"
  focus_game "after $4"
}
# The click after it: on つづきから in the title, on 音楽 in the extras.
second_click() { click 400 $((204 + top)); }

# The title, shown in a window of the current game with the focus.
start_title() {
  new_game "$1" "$title_script"
  start_kiv
  wait_window
  top=20
  wait_screen title "at the start ($1)"
  focus_game "at the start ($1)"
}

# ---- with a window manager ---------------------------------------------------------------
# The window manager's bindings that matter here, as its own defaults have
# them: a press in a window or on its title bar gives it the focus, Alt+F4
# closes.
cat >"$work/openbox.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
EOF
new_display
start_openbox --config-file "$work/openbox.xml"
wm=openbox
open_other
start_title openbox
# The activating click on おまけ; the one after it on つづきから opens the load
# screen (had the first opened the extras, the second would be on 音楽).
activating click 330 $((300 + top)) "the click on おまけ"
second_click
wait_screen load "after the activating click on おまけ and a click on つづきから"
right_click 400 300
wait_screen title "after the load screen"

# The right button: into the extras, then an activating right click there
# (a right click goes back to the title) and a click on 音楽.
click 330 $((300 + top))
wait_screen extras "after a click on おまけ"
activating right_click 700 $((60 + top)) "the right click in the extras"
second_click
wait_screen music "after the activating right click in the extras and a click on 音楽"
right_click 400 300
wait_screen extras "after the music room"
right_click 700 $((60 + top))
wait_screen title "after a right click in the extras"

# A click on the window's frame (its title bar) brings the focus; the click
# after it, in the window, is the game's.
activating click 400 -8 "the click on the frame"
second_click
wait_screen load "after the click on the frame and a click on つづきから"
right_click 400 300
wait_screen title "after the load screen"

# Alt+F4 as the keyboard sends it: the window manager takes the F4 and asks
# the window to close; the quit question shows and no menu over it. Its No
# answers it (with a menu open, the click would only close the menu).
xdotool key alt+F4
wait_question
title_lit && fail "a menu over the quit question after Alt+F4"
click 476 $((338 + top))
until_true question_gone || fail "the quit question stays after No (a menu took the click?)"
running || fail "the program ended after No"
wait_screen title "after the quit question"

# Alt pressed in the window and let go after the focus went to the other
# program: the window's Alt is let go with the focus, and no menu opens (with
# one open, the click on つづきから when the window is back would only close it).
xdotool keydown Alt_L
sleep 0.15
focus_other "with Alt held"
xdotool keyup Alt_L
sleep 0.3
title_lit && fail "a menu after Alt held across a switch away"
xdotool windowactivate "$win" 2>/dev/null
focus_game "after Alt held across a switch away"
second_click
wait_screen load "after Alt held across a switch away and a click on つづきから"
end_kiv
cp "$run/game/save/system.dat" "$work/system.dat" || fail "no settings written"

# ---- a window manager whose focus follows the pointer -----------------------------------
# evilwm gives the focus to the window the pointer enters and none for a
# click. Another program takes the focus while the pointer rests on the
# game's window: the click on おまけ brings it back and does only that; the
# one after it, on つづきから, opens the load screen; the keys are the game's
# again (F10 opens its menu).
new_display
# (It names the X server's own font: Xvfb has no others.)
evilwm -fn fixed >"$work/evilwm.log" 2>&1 &
xvfbs+=($!)
until_true window_manager_runs || fail "evilwm does not start"
wm=evilwm
open_other
start_title evilwm
xdotool mousemove $((x + 400)) $((y + 400 + top))
xdotool windowfocus "$other"
until_true focus_is "$other" || fail "the other program does not take the focus (evilwm)"
click 330 $((300 + top))
focus_game "after the click on おまけ (evilwm)"
second_click
wait_screen load "after the click on おまけ and a click on つづきから (evilwm)"
keys_to=focus press F10
until_true title_lit || fail "F10 opens no menu after the focus came back with a click (evilwm)"
end_kiv

# ---- with no window manager --------------------------------------------------------------
new_display
wm=""
open_other
start_title bare
activating click 330 $((300 + top)) "the click on おまけ (no window manager)"
second_click
wait_screen load "after the activating click on おまけ and a click on つづきから (no window manager)"
end_kiv

# The full-screen modes (the settings' first word): the focus leaving puts
# the window back into window mode (no window manager minimises it); the
# activating click on おまけ brings the full screen back, and the title stays
# (seen in window mode when the focus leaves again).
for mode in 1 2; do
  new_game "fullscreen-$mode" "$title_script"
  mkdir -p "$run/game/save"
  cp "$work/system.dat" "$run/game/save/system.dat"
  printf "\\00$mode\\000\\000\\000" | dd of="$run/game/save/system.dat" bs=1 seek=0 conv=notrunc 2>/dev/null
  start_kiv
  wait_window
  wait_log "caption TidewalkLumora － タイトル"
  focus_game "in full-screen mode $mode"
  until_true bar_gone || fail "a menu bar in full-screen mode $mode"
  focus_other "in full-screen mode $mode"
  until_true bar_shown || fail "not back in window mode after the focus left (full-screen mode $mode)"
  window_geometry
  wait_screen title "in window mode after the focus left (full-screen mode $mode)"
  click 330 $((300 + top))
  focus_game "after the click on おまけ (full-screen mode $mode)"
  until_true bar_gone || fail "the full screen does not come back after the click (full-screen mode $mode)"
  focus_other "again (full-screen mode $mode)"
  until_true bar_shown || fail "not back in window mode after the focus left again (full-screen mode $mode)"
  window_geometry
  # (Had the click opened the extras, they would show here.)
  wait_screen title "after the activating click on おまけ (full-screen mode $mode)"
  end_kiv
done
echo "PASS"
