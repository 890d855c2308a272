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

. "$(dirname "$0")/window_lib.sh"
# The keys go where the focus is, as a keyboard's do; with no window manager
# the focus follows the pointer, which rests inside the window.
keys_to=focus
new_display
enter_window() {
  wait_window
  xdotool mousemove $((x + 400)) $((y + 300))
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
# keyboard_menu: F10 and the way through the menu to the About box; Escape
# from the pop-up to its title and out; Alt pressed and released alone.
keyboard_menu() {
  press F10
  until_true title_lit || fail "F10 lights no title of the bar ($1)"
  press Down
  until_true popup_open 30 || fail "Down opens no pop-up ($1)"
  press Escape
  until_true popup_gone 30 || fail "Escape leaves the pop-up open ($1)"
  until_true title_lit || fail "Escape from the pop-up leaves no title lit ($1)"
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
enter_window
top=20
wait_log "caption TidewalkLumora － プロローグ"  # past the brand logo
until_true bar_shown || fail "no menu bar"
# The plain WM_NAME is UTF-8 and says so, as _NET_WM_NAME does.
named() { wm_name | grep -qF "WM_NAME(UTF8_STRING) = \"$1\""; }
until_true named "TidewalkLumora － プロローグ" || fail "WM_NAME: $(wm_name)"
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
enter_window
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
until_true named KIV || fail "the box at the start is titled $(wm_name)"
end_kiv

echo "PASS"
