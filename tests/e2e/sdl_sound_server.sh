#!/usr/bin/env bash
# The program with the sdl backend under Xvfb, its sound going to a sound
# server (pulseaudio with a null sink) that is killed while the music plays
# and started again on the same socket: the program says once that the sound
# is lost, plays on silently with its sound keeping time (a sound effect
# that holds the script ends meanwhile), and sends its sound to the new
# server without a restart.
# Usage: sdl_sound_server.sh GAME_DIR WORK_DIR SCRIPTCONV
set -u
game=$1
work=$2
scriptconv=$3
for tool in pulseaudio pactl parec; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/deps.sh test)"; exit 1; }
done
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/window_lib.sh"

# The music loops; a page waits for a click; then a sound effect that holds
# the script until it has played out, and a caption after it.
script='::START
mode(1)
title("TidewalkLumora")
fnt(20, 0xFFFFFF, 2, 0x402010)
^gsb(SETUP)
memo("音楽")
bgmon("bgm01", 0)
音楽が流れている。

seon("se01", 1, 0)
memo("効果音のあと")
効果音が鳴り終わった。

'

new_display
new_game server "$script"

# The server: the program finds it where a desktop session's is, in its
# runtime folder. It starts no server of its own when that one is gone.
socket=$run/pulse/native
mkdir -p "$run/pulse"
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf
servers=0
server=""
pa() { PULSE_SERVER=unix:$socket "$@"; }
answers() { pa pactl info >/dev/null 2>&1; }
# start_server: a server on the socket, with no configuration of the
# machine's, no realtime scheduling and no display (where it would start a
# session bus of its own); as root it needs only to be told where its socket
# and its cookie are. A machine where the first one cannot run at all skips
# the test.
start_server() {
  servers=$((servers + 1))
  local log=$work/pulseaudio$servers.log
  env -u DISPLAY HOME=$work/pa-home XDG_RUNTIME_DIR=$work/pa-home XDG_CONFIG_HOME=$work/pa-home \
    pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --realtime=no --high-priority=no --disable-shm \
    --log-target=stderr -L "module-null-sink sink_name=null" \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" >"$log" 2>&1 &
  server=$!
  xvfbs+=("$server")
  answers_or_ended() { answers || ! kill -0 "$server" 2>/dev/null; }
  until_true answers_or_ended
  if ! answers; then
    if [ "$servers" = 1 ] && ! kill -0 "$server" 2>/dev/null; then
      echo "SKIP: pulseaudio does not run here: $(tail -1 "$log")"
      exit 77
    fi
    fail "the sound server takes no client ($(tail -1 "$log"))"
  fi
}
mkdir -p "$work/pa-home" && chmod 700 "$work/pa-home"

# The program's stream on the server, and sound in it: the null sink's
# monitor records more than silence.
streaming() { [ -n "$(pa pactl list short sink-inputs 2>/dev/null)" ]; }
sounding() {
  timeout 1 env PULSE_SERVER=unix:$socket parec -d null.monitor --raw --format=s16le --channels=2 --rate=44100 \
    >"$work/recorded.raw" 2>/dev/null
  [ "$(tr -d '\000' <"$work/recorded.raw" | wc -c)" -gt 1000 ]
}
output_lines() { wc -l <"$run/kiv.out"; }

start_server
start_kiv
wait_window
wait_log "caption TidewalkLumora － 音楽"
until_true streaming || fail "the program sends no sound to the server"
until_true sounding || fail "the music is not heard"
before=$(output_lines)

# The server goes: one line says so, and the sound keeps time: the sound
# effect that holds the script plays out with no server to hear it.
kill -9 "$server"
wait "$server" 2>/dev/null
lost() { [ "$(output_lines)" -gt "$before" ]; }
until_true lost || fail "nothing says that the sound is lost"
click 400 $((300 + top))
wait_log "caption TidewalkLumora － 効果音のあと"

# A new server on the same socket gets the program's sound back.
start_server
until_true streaming || fail "the program sends no sound to the new server"
until_true sounding || fail "the music is not heard from the new server"
[ "$(output_lines)" = $((before + 1)) ] || fail "the loss of the sound said in more than one line"
grep -qi 'sound' <(tail -1 "$run/kiv.out") || fail "the line does not speak of the sound: $(tail -1 "$run/kiv.out")"
running || fail "the program ended"
quit

echo "PASS"
