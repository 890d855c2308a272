# Helpers of the real-window tests, sourced by each of them: a display of its
# own under Xvfb, copies of the game, the program, a player's keys and
# clicks, the window's picture and its pixels, and waits for conditions.
# The sourcing script sets game, work and scriptconv first; fail() reports
# the current run's log and output ($run).

# Every wait is for a condition, with a deadline generous enough for a
# loaded machine.
deadline=60

xvfbs=()
kiv=""
# The runs' homes lie in their folders, reached through links in a short
# private folder in /tmp: the font library loses memory while it reads its
# configuration when XDG_CONFIG_HOME (by default ~/.config) is long, as a run
# folder deep below the build tree makes it.
short=$(mktemp -d /tmp/kiv-window-XXXXXX) || { echo "FAIL: cannot make a folder in /tmp"; exit 1; }
links=0
cleanup() {
  [ -n "$kiv" ] && kill -9 "$kiv" 2>/dev/null
  for p in "${xvfbs[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$short"  # the links, not the folders they lead to
}
trap cleanup EXIT
# short_link DIR: a link to DIR in the short folder; its path in link.
short_link() {
  links=$((links + 1))
  link=$short/$links
  ln -s "$1" "$link" || fail "cannot link $1 from $short"
}

fail() {
  echo "FAIL: $*"
  # (Before the first run, as when the display does not start, there is none.)
  [ -n "${run:-}" ] || exit 1
  echo "--- log"; cat "$run/events.log" 2>/dev/null
  echo "--- output"; cat "$run/kiv.out" 2>/dev/null
  exit 1
}

# until_true COMMAND...: true as soon as the command succeeds, false when the
# deadline passes first.
until_true() {
  local end=$((SECONDS + deadline))
  while ! "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}

# new_display [WxHxD]: a display of its own, 1280x1024x24 unless given; sets
# DISPLAY and xvfb (its process). The server picks a free number itself and
# writes it once it takes clients.
displays=0
new_display() {
  displays=$((displays + 1))
  local number=$work/display$displays
  # (-noreset: the server does not start afresh whenever its last client,
  # a program run or a probe, goes.)
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp -noreset \
    3>"$number" >"$work/xvfb$displays.log" 2>&1 &
  xvfb=$!
  xvfbs+=("$xvfb")
  until_true grep -q '^[0-9]' "$number" || { cat "$work/xvfb$displays.log"; fail "no X server"; }
  DISPLAY=":$(head -1 "$number")"
  export DISPLAY
  until_true xdpyinfo >/dev/null 2>&1 || fail "the X server $DISPLAY takes no client"
}

# A window manager runs on the display: it names its own window on the root.
window_manager_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# start_openbox [OPTION...]: openbox on the current display, ended with the
# displays.
start_openbox() {
  openbox --sm-disable "$@" >"$work/openbox$displays.log" 2>&1 &
  xvfbs+=($!)
  until_true window_manager_runs || fail "openbox does not start"
}

# A copy of the game for one run: new_game NAME [START_SCRIPT]; the run's
# files go to $run, the game to $run/game; $home leads to $run.
new_game() {
  run=$work/$1
  mkdir -p "$run"
  short_link "$run"
  home=$link
  cp -al "$game/." "$run/game/" 2>/dev/null || cp -a "$game/." "$run/game/"
  rm -rf "$run/game/save"
  if [ -n "${2:-}" ]; then
    printf '%s' "$2" >"$run/start.txt"
    rm -f "$run/game/txt/START.TXT"
    "$scriptconv" "$run/start.txt" "$run/game/txt/START.TXT" || fail "cannot convert the start script"
  fi
}

# Starts the program of the current game.
# The display's own libraries keep allocations for the process's life; leaks
# of the program are looked for in the headless runs.
# The system's requests to end reach it as they reach a program started from
# a desktop: a script run in the background of a shell (or under nohup) has
# SIGINT and SIGQUIT (or SIGHUP) ignored, no trap can undo that, and the
# program rightly keeps a request ignored at its start ignored.
start_kiv() {
  (cd "$run" && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    XDG_RUNTIME_DIR=$run KIV_REGISTRY=$run/registry.ini HOME=$home XDG_CONFIG_HOME=$home/.config \
    KIV_LOG=$run/events.log \
    exec env --default-signal=HUP,INT,QUIT,TERM "$run/game/kiv" >"$run/kiv.out" 2>&1) &
  kiv=$!
}
running() { kill -0 "$kiv" 2>/dev/null; }
ended() { ! running; }
# Waits for the program's end: its exit code in code.
wait_end() {
  until_true ended || fail "the program still runs: $1"
  wait "$kiv"
  code=$?
  kiv=""
}
# A request to end, as the desktop's session end makes it.
end_kiv() {
  kill -TERM "$kiv"
  wait_end "after a request to end"
}

# The main window: its id in win, its size in width, height and its top left
# on the screen in x, y.
find_window() { win=$(xdotool search --onlyvisible --name '^TidewalkLumora' 2>/dev/null | head -1) && [ -n "$win" ]; }
window_geometry() {
  local geometry
  geometry=$(xwininfo -id "$win")
  width=$(echo "$geometry" | awk '/Width:/ {print $2}')
  height=$(echo "$geometry" | awk '/Height:/ {print $2}')
  x=$(echo "$geometry" | awk '/Absolute upper-left X:/ {print $4}')
  y=$(echo "$geometry" | awk '/Absolute upper-left Y:/ {print $4}')
}
# The window's plain WM_NAME as xprop writes it, in a UTF-8 locale: in the C
# locale (an empty environment) it writes UTF-8 as octal escapes.
wm_name() { LC_ALL=C.UTF-8 xprop -id "$win" WM_NAME; }
wait_window() {
  until_true find_window || fail "no window titled TidewalkLumora"
  window_geometry
}

# The game's picture starts below the menu bar in the window, at the top in
# the full-screen modes: top is its offset in window coordinates.
top=20

click() {  # x y, window coordinates
  xdotool mousemove $((x + $1)) $((y + $2))
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.4
}
right_click() {
  xdotool mousemove $((x + $1)) $((y + $2))
  sleep 0.2
  xdotool mousedown 3
  sleep 0.1
  xdotool mouseup 3
  sleep 0.4
}
# A key as a player presses it: held for longer than a pass of the program.
# Sent to the window, or with keys_to=focus to whatever has the focus, as the
# keyboard itself does.
keys_to=window
press() {
  if [ "$keys_to" = focus ]; then
    xdotool keydown "$1"
    sleep 0.15
    xdotool keyup "$1"
  else
    xdotool keydown --window "$win" "$1"
    sleep 0.15
    xdotool keyup --window "$win" "$1"
  fi
  sleep 0.3
}

in_log() { grep -qF -- "$1" "$run/events.log" 2>/dev/null; }
wait_log() { until_true in_log "$1" || fail "no log line: $1"; }

# The window's picture, taken afresh into shot.png.
shoot() { import -window "$win" "$run/shot.png" 2>/dev/null; }
# pixel X Y: "R G B" of shot.png at window coordinates.
pixel() {
  convert "$run/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" \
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
# How many pixels of shot.png are of exactly that colour.
count_colour() {
  convert "$run/shot.png" -fill black +opaque "$1" -fill white -opaque "$1" -colorspace gray \
    -format '%[fx:int(mean*w*h)]' info: 2>/dev/null
}

# The title straight away, without the opening: a start script for new_game.
title_start='::START
mode(1)
title("TidewalkLumora")
^gsb(SETUP)
^go(TITLE)
'

# Where the game's picture lies in the window: below the menu bar in the
# window (full=0); in the full screen (full=1) in the rectangle fx, fy, fw,
# fh of the window (fit_rect's).
full=0
# on GX GY: the window's point that shows the game's point, in ox, oy.
on() {
  if [ "$full" = 1 ]; then
    ox=$((fx + (2 * $1 + 1) * fw / 1600))
    oy=$((fy + (2 * $2 + 1) * fh / 1200))
  else
    ox=$1
    oy=$(($2 + top))
  fi
}
# click_until GX GY CHECK...: clicks the game's point GX GY until the check
# (the rest of the line) holds: a button of the title takes clicks once its
# message has been typed, one of the settings once they have faded in.
# click_with (click unless set) clicks the window's point.
click_until() {
  local gx=$1 gy=$2
  shift 2
  local end=$((SECONDS + deadline))
  while [ "$SECONDS" -lt "$end" ]; do
    on "$gx" "$gy"
    "${click_with:-click}" "$ox" "$oy"
    deadline=3 until_true "$@" && return 0
  done
  return 1
}
# The settings, with the radio of display mode M (0, 1, 2) chosen: its dot's
# yellow at its middle, (301, 120), (421, 120) or (598, 120) of the game.
radio_x=(301 421 598)
settings_in() { on "${radio_x[$1]}" 120 && shoot && near "$ox" "$oy" 239 205 119; }

# fit_rect W H: the largest 4:3 rectangle of a W x H area, centred: the
# place of the scaled picture, in fx, fy, fw, fh.
fit_rect() {
  fw=$1
  fh=$((fw * 3 / 4))
  if [ "$fh" -gt "$2" ]; then
    fh=$2
    fw=$((fh * 4 / 3))
  fi
  fx=$((($1 - fw) / 2))
  fy=$((($2 - fh) / 2))
}
# What is not black of shot.png (framed in a black pixel of its own): "W H X
# Y" of the picture between its bars.
picture_box() {
  convert "$run/shot.png" -bordercolor black -border 1 -fuzz 4% -trim -format '%w %h %X %Y' info: 2>/dev/null |
    tr -d +
}
# The window's picture fills the fitted rectangle, the bars around it black
# and equal.
filled() { shoot && [ "$(picture_box)" = "$fw $fh $((fx + 1)) $((fy + 1))" ]; }

# A message box: its caption's blue, (60, 90, 150), over a bar of a few
# thousand pixels.
box_shown() { shoot && [ "$(count_colour 'rgb(60,90,150)')" -gt 2000 ]; }
box_gone() { shoot && [ "$(count_colour 'rgb(60,90,150)')" -lt 100 ]; }
wait_box() { until_true box_shown || fail "no message box on the screen: $1"; }
# The box's focused button (its blue frame, (0, 120, 215)): its centre, in
# window coordinates, in bx, by; the next button lies 94 pixels to its right.
focused_button() {
  local box
  box=($(convert "$run/shot.png" -fill black +opaque 'rgb(0,120,215)' -fill white -opaque 'rgb(0,120,215)' \
    -trim -format '%w %h %X %Y' info: 2>/dev/null))
  [ "${#box[@]}" = 4 ] || fail "no focused button in the box"
  bx=$((${box[2]#+} + box[0] / 2))
  by=$((${box[3]#+} + box[1] / 2))
}

# The picture question's panel on the screen: its blue, (31, 54, 97), at
# (400, 250) of the game; (240, 250) is on it beside a message box over it.
question_shown() { shoot && near 400 $((250 + top)) 31 54 97; }
question_beside_box() { shoot && near 240 $((250 + top)) 31 54 97; }
question_gone() { shoot && ! near 400 $((250 + top)) 31 54 97; }
wait_question() { until_true question_shown || fail "no quit question on the screen"; }
# Alt+F4 and the question's Yes, at (324, 338) of the game: the program ends.
quit() {
  xdotool key --window "$win" alt+F4
  wait_question
  click 324 $((338 + top))
  wait_end "after Yes"
  [ "$code" = 0 ] || fail "exit code $code"
}

# The game's picture below the menu bar (from top) is black: between two
# screens, or while one loads its pictures.
black() {
  [ "$(convert "$run/shot.png" -chop 0x"$top" -format '%[fx:int(255*maxima)]' info: 2>/dev/null)" = 0 ]
}
# The picture has not changed for a moment, and is not black: still.png
# holds it. (The black between two screens holds still too, for longer than
# a moment on a busy machine.)
still() {
  shoot && ! black && cp "$run/shot.png" "$run/still.png" && sleep 0.3 && shoot &&
    [ "$(compare -metric AE "$run/shot.png" "$run/still.png" null: 2>&1)" = 0 ]
}
# settle WHAT [SHOWN [ARG...]]: waits until the picture holds still; with
# SHOWN (a screen's marks, such as music_shown), until it shows those marks
# before and after holding still. still.png holds the picture.
settled() {
  [ $# = 0 ] || "$@" || return 1
  still || return 1
  [ $# = 0 ] || "$@"
}
settle() {
  local what=$1
  shift
  until_true settled "$@" || fail "the picture does not settle${1:+ on the marks of $1}: $what"
}
# The picture differs from A (a file) in more than N pixels.
# (compare writes a count of a million or more as 1.2288e+06.)
differs() {
  local n
  n=$(compare -metric AE -fuzz 3% "$run/shot.png" "$1" null: 2>&1)
  awk -v n="$n" -v limit="$2" 'BEGIN { exit !(n ~ /^[0-9.e+]+$/ && n + 0 > limit + 0) }'
}
left() { shoot && differs "$1" 20000; }

# ---- the screens' marks -------------------------------------------------------------
# Each screen of the sample game is known by a few pixels of its own picture
# (x in the game's picture, y below top), colours that neither the black
# between two screens nor a step of a fade has: they show once the screen is
# there, fully faded in. They lie away from the buttons that light under the
# pointer and from a message box centred over the screen.
# The settings: their panel's light edge at y 62 and the dark ground above it.
settings_shown() { shoot && near 100 $((62 + top)) 161 184 219 && near 30 $((30 + top)) 21 49 96; }
# The CG gallery: its first album's tab lit (gold) above the second's (blue).
gallery_shown() { shoot && near 30 $((85 + top)) 225 195 115 && near 34 $((184 + top)) 73 105 161; }
# The music room: the two gold notes beside its title.
music_shown() { shoot && near 279 $((55 + top)) 210 182 114 && near 507 $((55 + top)) 211 183 115; }
# The load screen: its sky, blue at the top and pale above the sea.
load_shown() { shoot && near 30 $((30 + top)) 131 172 211 && near 100 $((280 + top)) 228 210 191; }
# movie_shown X Y W H: a movie in that rectangle of the game (the movie
# command's place and the movie's size) on the black of the movie screen:
# lit at the top and the bottom of the rectangle, black left and right of it.
lit() {  # lit X Y: one of the pixel's colours is more than dark
  local got
  got=($(pixel "$1" "$2"))
  [ "${#got[@]}" = 3 ] && [ "${got[0]}" -gt 40 -o "${got[1]}" -gt 40 -o "${got[2]}" -gt 40 ]
}
movie_shown() {
  local cx=$(($1 + $3 / 2)) cy=$(($2 + $4 / 2 + top))
  shoot && lit "$cx" $(($2 + 10 + top)) && lit "$cx" $(($2 + $4 - 10 + top)) &&
    near $(($1 - 20)) "$cy" 0 0 0 && near $(($1 + $3 + 20)) "$cy" 0 0 0
}

# The two files the shutdown writes were written by it: the read marks hold
# a record (the start leaves the file empty) and the settings were written
# after them (the start writes them first).
shutdown_files() {
  local marks=$run/game/save/readal.dat settings=$run/game/save/system.dat
  [ -s "$marks" ] || fail "no read marks written: $1"
  [ "$(stat -c %s "$settings")" = 1292 ] || fail "no settings written: $1"
  [ "$(date -r "$settings" +%s%N)" -ge "$(date -r "$marks" +%s%N)" ] ||
    fail "the settings were written before the read marks: $1"
}
