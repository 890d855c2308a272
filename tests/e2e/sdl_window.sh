#!/usr/bin/env bash
# The program with the sdl backend in a real window under Xvfb, answered as a
# player does, with keys and clicks: the window, its title and size, the menu
# bar, the About box, the quit question by Alt+F4 and by the menu; message
# boxes shown while a screen's own loop runs (over the quit question, inside
# the settings, the CG gallery, the music room, the movie and the load
# screen); a box at the start, before the window shows; the display going
# away; a box with no window ended by a request to end.
# Usage: sdl_window.sh GAME_DIR WORK_DIR SCRIPTCONV MOVIEGEN SDL_BOXES_TEST
set -u
game=$1
work=$2
scriptconv=$3
moviegen=$4
boxes_test=$5
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/window_lib.sh"

# The pop-up of the bar item under X: its grey top edge along the bar's
# lower edge.
menu_open() { shoot && near "$1" 20 128 128 128; }
# Opens the bar item at X and clicks the pop-up's item at X2 Y2.
menu() {
  click "$1" 10
  until_true menu_open "$1" || fail "no pop-up menu under $1"
  click "$2" "$3"
}


# ---- the window, the menu, the About box and the quit question --------------------------
new_display
new_game window
start_kiv
wait_window
# An 800x600 client area below the 20-pixel menu bar.
[ "$width" = 800 ] && [ "$height" = 620 ] || fail "window is ${width}x${height}"

# Help menu, then its first item: the About box; Return closes it.
menu 90 110 34
wait_log "menu 111"
wait_box "About"
cp "$run/shot.png" "$run/about.png"
xdotool key --window "$win" Return
wait_log "box バージョン情報 | TidewalkLumora\\nVer.1.00\\n(c) Tidewalk -> 1001"

# Alt+F4 asks with the picture question; its No keeps the program running.
# (The question's buttons lie at game coordinates, below the menu bar.)
xdotool key --window "$win" alt+F4
wait_question
click 476 358
until_true question_gone || fail "the quit question stays after No"
running || fail "the program ended after No"

# The quit command of the System menu asks again; its Yes ends the program.
menu 30 60 56
wait_log "menu 113"
wait_question
click 324 358
wait_end "after Yes"
[ "$code" = 0 ] || fail "exit code $code"
wait_log "exit 0"

# ---- a box over the quit question --------------------------------------------------------
# The last page (it goes on by itself, without a prompt), then "exit" (the
# quit question) and "::END": the script runs past its end while the
# question's loop runs, and its box shows over the question. The box takes
# the key or the click, goes, and the question takes its own input again; the
# key that answered the box is not also a press on the question (the pointer
# rests on its Yes).
message_window='mode(1)
wnd(1, MEMBER)
wnd(0, SIZE, 760, 190)
wnd(0, POS, 20, 400)
wnd(0, TXT, 40, 78, 6, 0, 4, 30)
wnd(0, 5, 0, 0, 760, 190, 0x102040)
wnd(0, FRM, "msgwnd01", 0, 30)
'
last_page="::START
${message_window}最後のページ。\\i
exit
::END
"
# box_over_question ANSWER: key or click.
box_over_question() {
  new_game "end-$1" "$last_page"
  start_kiv
  wait_window
  # No key before the box: one that came late would fall on the question.
  until_true box_shown || fail "no box past the script's end"
  until_true question_beside_box || fail "no quit question below the box"
  if [ "$1" = key ]; then
    press Return
  else
    focused_button
    click "$bx" "$by"
  fi
  until_true box_gone || fail "the box over the quit question stays after its answer by $1"
  # The question is still there, and answers its own No: the key with
  # Space (the cancel key), the click on No.
  sleep 0.5
  running || fail "the key that answered the box also answered the question"
  question_shown || fail "no quit question after the box"
  if [ "$1" = key ]; then press space; else click 476 358; fi
  until_true question_gone || fail "the quit question stays after No"
  running || fail "the program ended after No"
  # Asked again, its Yes ends the program with the shutdown.
  xdotool key --window "$win" alt+F4
  wait_question
  click 324 358
  wait_end "after Yes"
  [ "$code" = 0 ] || fail "exit code $code"
  # (The box's answer is given back once the question's loop is over.)
  in_log "box デバッグ | ::END を越えて実行されました。\\n        スクリプトの実行を終了します。 -> IDOK" ||
    fail "no answer of the box over the question"
  shutdown_files "after the box over the question"
}
box_over_question key
box_over_question click

# ---- boxes inside the screens ------------------------------------------------------------
# Without the question's picture the quit question is a message box, asked
# inside whatever screen's loop runs. In each screen the box takes its answer
# (Cancel by the arrows and Return, by Escape, by a click; OK by a click at
# the end) and the screen is as it was, then leaves by its own cancel input.
screens="::START
float(9)
float(3)
float(5)
movie(\"long\", 240, 180)
float(2)
"
new_game screens "$screens"
# (The copy's files are links to the game's: a new file, not a changed one.)
rm -f "$run/game/GRP/end_yn.abm"
printf 'not a picture' >"$run/game/GRP/end_yn.abm"
# A movie long enough to be there while its box is answered.
"$moviegen" mpg "$run/game/movie/long.mpg" 20 320 240 >/dev/null || fail "cannot make the movie"
start_kiv
wait_window

# box_in_screen NAME ANSWER: the screen shows; Alt+F4 brings the box, ANSWER
# cancels it (arrows, escape or click); the screen is unchanged after it.
box_in_screen() {
  settle "$1" "$1_shown"
  cp "$run/still.png" "$run/$1.png"
  xdotool key --window "$win" alt+F4
  wait_box "$1"
  case $2 in
    arrows) press Right; press Return ;;
    escape) press Escape ;;
    click) focused_button; click $((bx + 94)) "$by" ;;
  esac
  until_true box_gone || fail "the box stays in $1 after its answer ($2)"
  running || fail "the program ended after Cancel in $1"
  settle "$1 after the box" "$1_shown"
  differs "$run/$1.png" 2000 && fail "$1 changed under the box ($2)"
}
# (The brand logo comes first and holds still for a while: the settings are
# known by their marks.)
box_in_screen settings arrows
right_click 400 300
until_true left "$run/settings.png" || fail "the settings stay after their cancel"
box_in_screen gallery escape
right_click 400 300
until_true left "$run/gallery.png" || fail "the gallery stays after its cancel"
box_in_screen music click
press space
until_true left "$run/music.png" || fail "the music room stays after its cancel"

# The movie: the box over its pictures, Escape cancels it, the movie goes on
# (its picture moves) and a click ends it.
until_true movie_shown 240 180 320 240 || fail "no movie on the screen"
cp "$run/shot.png" "$run/movie.png"
xdotool key --window "$win" alt+F4
wait_box movie
press Escape
until_true box_gone || fail "the box stays over the movie after Escape"
running || fail "the program ended after Cancel in the movie"
movie_moves() { movie_shown 240 180 320 240 && differs "$run/movie.png" 500; }
until_true movie_moves || fail "the movie does not go on after the box"
right_click 400 300

# The load screen: OK on the box ends the program with the shutdown.
settle load load_shown
xdotool key --window "$win" alt+F4
wait_box load
focused_button
click "$bx" "$by"
wait_end "after OK in the load screen"
[ "$code" = 0 ] || fail "exit code $code"
wait_log "box 確認 | 終了してもよろしいですか？ -> IDOK"
grep -c "box 確認 | 終了してもよろしいですか？ -> IDCANCEL" "$run/events.log" | grep -qx 4 ||
  fail "not four boxes cancelled"
shutdown_files "after OK in the load screen"

# ---- a box at the start, before the window shows ----------------------------------------
# With only a Latin font, or with no font at all, the start warns that no
# font draws Japanese. The main window is not shown yet: the box is shown
# alone, in the window the program's window takes afterwards. Its text and
# its OK show (with no font, in the layer's own face). Answered by Return or
# by a click on its OK, it gives that window back with its title and its
# place (centred on the screen), and the game goes on. A request to end while
# it shows ends the program as the desktop's session end does.
fonts_conf() {  # fonts_conf FILE [DIR]: a font configuration of DIR's fonts, or of none
  {
    printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig>\n'
    [ -z "${2:-}" ] || printf '  <dir>%s</dir>\n' "$2"
    printf '  <cachedir prefix="xdg">fontconfig</cachedir>\n</fontconfig>\n'
  } >"$1"
}
fonts_conf "$work/fonts-latin.conf" "$(dirname "${FONTCONFIG_FILE:?the font configuration of the tests}")/latin"
fonts_conf "$work/fonts-none.conf"
# The box's window: the program's only one, titled with the box's caption.
find_box_window() {
  win=$(xdotool search --onlyvisible --classname '^kiv$' 2>/dev/null | head -1) && [ -n "$win" ] || return 1
  local geometry
  geometry=$(xwininfo -id "$win")
  x=$(echo "$geometry" | awk '/Absolute upper-left X:/ {print $4}')
  y=$(echo "$geometry" | awk '/Absolute upper-left Y:/ {print $4}')
  width=$(echo "$geometry" | awk '/Width:/ {print $2}')
}
# dark W H X Y: how many pixels of shot.png in that rectangle are dark (the
# boxes' black text; their faces, frames and caption are lighter).
dark() {
  convert "$run/shot.png" -crop "$1x$2+$3+$4" +repage -colorspace gray -threshold 25% -negate \
    -format '%[fx:int(mean*w*h)]' info: 2>/dev/null
}
# start_box ANSWER FONTS: FONTS latin or none.
start_box() {
  new_game "start-box-$1-$2" "::START
${message_window}一行目。
"
  FONTCONFIG_FILE=$work/fonts-$2.conf XDG_CACHE_HOME=$home/cache start_kiv
  until_true find_box_window || fail "no window for the box at the start"
  wait_box "the font warning at the start"
  # Below the 24-pixel caption, the text above the 26-pixel OK, and the OK.
  focused_button
  local text ok
  text=$(dark "$width" $((by - 13 - 24)) 0 24)
  ok=$(dark 84 26 $((bx - 42)) $((by - 13)))
  cp "$run/shot.png" "$run/box.png"
  [ "${text:-0}" -gt 1000 ] && [ "${ok:-0}" -gt 20 ] ||
    fail "the box at the start shows ${text:-no} pixels of text and ${ok:-no} of its OK (fonts: $2)"
  if [ "$1" = term ]; then
    # Once the set-up is done (its sound channels take a second or two): the
    # brand logo, shown to nobody, would take several seconds more.
    local asked
    asked=$(date +%s%N)
    kill -TERM "$kiv"
    wait_end "after a request to end during the box at the start"
    [ $(($(date +%s%N) - asked)) -lt 6000000000 ] || fail "the end took more than 6 s after the box at the start"
    [ "$code" = 0 ] || fail "exit code $code after a request to end during the box at the start"
    in_log "session end" || fail "no session end during the box at the start"
    shutdown_files "after a request to end during the box at the start"
    return
  fi
  if [ "$1" = key ]; then
    # Pressed and released on the keyboard itself (the window has the focus):
    # the box goes with the press, and a release sent to a window that no
    # longer has the focus would leave the key held.
    xdotool keydown Return
    sleep 0.15
    xdotool keyup Return
  else
    focused_button
    click "$bx" "$by"
  fi
  wait_log "box KIV | 文章のフォント「ＭＳ ゴシック」に使える日本語フォントが見つかりません。"
  wait_window
  [ "$x,$y" = "240,202" ] || fail "the window stands at $x,$y after the box at the start (answered by $1)"
  [ "$width" = 800 ] && [ "$height" = 620 ] || fail "window is ${width}x${height} after the box at the start"
  wait_log "caption TidewalkLumora"
  xdotool key --window "$win" alt+F4
  wait_question
  click 324 358
  wait_end "after Yes"
  [ "$code" = 0 ] || fail "exit code $code"
}
start_box key latin
start_box click latin
start_box term latin
start_box key none

# ---- the display goes away ----------------------------------------------------------------
# The X server ends while the program runs: the session ends for it as at the
# desktop's logout, and the shutdown writes its files.
new_game display "::START
${message_window}memo(\"浜辺\")
一行目。
二行目。
"
start_kiv
wait_window
# Past the brand logo, at the first line (the memo names the window).
press Return
wait_log "caption TidewalkLumora － 浜辺"
sleep 0.5
{ kill -9 "$xvfb" && wait "$xvfb"; } 2>/dev/null
# (What the server leaves behind would keep its number taken.)
rm -f "/tmp/.X${DISPLAY#:}-lock" "/tmp/.X11-unix/X${DISPLAY#:}"
wait_end "after the display went away"
[ "$code" = 0 ] || fail "exit code $code after the display went away"
in_log "session end" || fail "no session end after the display went away"
wait_log "exit 0"
shutdown_files "after the display went away"

# ---- a box with no window ---------------------------------------------------------------
# The start's colour-depth notice is such a box. SDL knows no pixel format for
# an 8-bit display, so that the program never sees one here: the layer's box
# is shown by itself, with a hidden main window and with none; a request to
# end ends it. Answered, a box shown by itself gives the window back to a main
# window not shown yet or minimised.
new_display
short_link "$work"
work_home=$link
for case in OwnerlessBox.EndsOnARequestToEnd/TermWithAHiddenMainWindow \
  OwnerlessBox.EndsOnARequestToEnd/InterruptWithoutAWindow OwnerlessBox.EndsOnARequestToEnd/HangUpWithoutAWindow \
  BoxOverAnUnshownWindow.GivesTheWindowBack/NotShownYet BoxOverAnUnshownWindow.GivesTheWindowBack/Minimised; do
  out=$work/boxes-${case##*/}.out
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 XDG_RUNTIME_DIR=$work HOME=$work_home \
    XDG_CONFIG_HOME=$work_home/.config \
    "$boxes_test" --gtest_filter="Table/$case" >"$out" 2>&1 ||
    { cat "$out"; echo "FAIL: the box shown by itself: $case"; exit 1; }
  grep -q "1 test.*PASSED\|\[  PASSED  \] 1 test" "$out" ||
    { cat "$out"; echo "FAIL: the box shown by itself was not shown: $case"; exit 1; }
done
echo "PASS"
