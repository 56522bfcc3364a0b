#!/usr/bin/env bash
# VGAINTRO.EXE in DOSBox 0.74, a second PC that checks the emulated one. Two DOSBox sessions on
# a display of their own (Xvfb), at cycles=fixed 2000 (about a 386 at 20 MHz), keys and
# DOSBox's capture keys sent with xdotool:
# 1. the whole show, its standard output redirected to a file: the farewell with CR LF,
#    errorlevel 0, the session within 114 s; screenshots across the three scenes held to the
#    native pictures (tools/dosbox_check: DOSBox's own known ways of drawing text are modelled
#    there: its 32 KiB text window, its 9-dot pixel panning above the split, no shift below it);
#    the speaker recorded (Ctrl+F6) and every tone of the track within 5 cents.
# 2. a key ends the show early with the farewell and errorlevel 0; the program then runs again
#    in the same DOSBox (the timer and its vector were given back), is seen playing the logo,
#    and Ctrl+C ends it the same way.
# DOSBox does not enforce segment limits, so it cannot tell a build without flat real mode from
# one with it; nor does it run DOS in virtual 8086 mode or emulate a processor before the 386.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
scripts/dos.sh --build-only
cmake --build build/release --target vgaintro dosbox_check >/dev/null

work=build/dos/check
rm -rf "$work"
mkdir -p "$work/c" "$work/capture"
cp build/dos/VGAINTRO.EXE "$work/c/"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
# SDL's audio driver that plays to nowhere keeps DOSBox's mixer, and its recording, running
# where the machine has no sound device.
export SDL_AUDIODRIVER=dummy

cat >"$work/check.conf" <<EOF
[dosbox]
captures=$PWD/$work/capture
[cpu]
cycles=fixed 2000
EOF

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
# Starts DOSBox with the autoexec lines given, and waits for its window.
session_start=0
dosbox_pid=0
start_dosbox() {
  local commands=(-c "mount c \"$PWD/$work/c\"" -c "c:")
  for line in "$@"; do commands+=(-c "$line"); done
  session_start=$(now)
  dosbox -conf dos/dosbox.conf -conf "$work/check.conf" "${commands[@]}" -c "exit" \
    >>"$work/dosbox.log" 2>&1 &
  dosbox_pid=$!
  pids+=("$dosbox_pid")
  window=$(xdotool search --sync --onlyvisible --name '^DOSBox' | head -1)
  xdotool mousemove --window "$window" 100 100 windowfocus --sync "$window"
}
# Keys to the DOSBox window, as typed.
keys() { xdotool key --delay 60 "$@"; }
# One of DOSBox's capture keys, sent again until the file it makes is there (a key sent while
# the window is still settling can be lost): $1 the key, $2 the files' extension.
capture_key() {
  local before
  before=$(ls "$work/capture" | grep -c "\.$2\$" || true)
  for _ in 1 2 3 4 5; do
    keys "$1"
    for _ in $(seq 15); do
      [ "$(ls "$work/capture" | grep -c "\.$2\$" || true)" -gt "$before" ] && return 0
      sleep 0.1
    done
  done
  fail "DOSBox did not take $1"
}
# Waits for the DOSBox session to end (at most $1 seconds); its length.
wait_dosbox() {
  local waited=0
  while kill -0 "$dosbox_pid" 2>/dev/null; do
    sleep 0.2
    waited=$((waited + 1))
    if [ "$waited" -gt $(($1 * 5)) ]; then
      kill "$dosbox_pid"  # the session's length tells
      break
    fi
  done
  wait "$dosbox_pid" || true
  seconds_since "$session_start"
}
# The shots DOSBox wrote so far, oldest first.
shots() { ls "$work/capture"/*.png 2>/dev/null | sort; }
frames_per_second=70.086
# The pass shown about $1 seconds after the program started.
pass_at() { awk -v s="$1" -v r="$frames_per_second" 'BEGIN { printf "%d", s * r }'; }

farewell=$(build/release/app/vgaintro --headless --key-at 5 | sed 's/$/\r/')
check_run() {  # output file, errorlevel file, what ran
  [ "$(cat "$work/c/$1" 2>/dev/null)" = "$farewell" ] ||
    fail "$3: standard output is not the farewell with CR LF: $(od -c "$work/c/$1" | head -3)"
  [ "$(tr -d '\r\n ' <"$work/c/$2" 2>/dev/null)" = 0 ] ||
    fail "$3: errorlevel $(cat "$work/c/$2" 2>/dev/null)"
}
errorlevel_to() {
  echo "IF ERRORLEVEL 1 ECHO 1 > $1"
  echo "IF NOT ERRORLEVEL 1 ECHO 0 > $1"
}

# --- 1. the whole show ---
mapfile -t rc_lines < <(errorlevel_to RC.TXT)
start_dosbox "VGAINTRO > OUT.TXT" "${rc_lines[@]}"
capture_key ctrl+F6 wav  # DOSBox records its sound until it ends
# Seconds into the session: the logo, the fx scene (scroller and wave, the split), the credits
# (the sprites; the end of the page, where DOSBox wraps text memory at 32 KiB).
hints=()
for at in 4 13 21 27.5 36 47 59 66 78 90 101 109.5; do
  sleep "$(awk -v a="$at" -v e="$(seconds_since "$session_start")" 'BEGIN { d = a - e;
    printf "%.2f", (d > 0 ? d : 0) }')"
  hints+=("$(seconds_since "$session_start")")
  capture_key ctrl+F5 png
done
session_seconds=$(wait_dosbox 200)
echo "dos-check: the whole show took $session_seconds s of DOSBox at cycles=fixed 2000" \
  "(the show is 112.2 s)"
check_run OUT.TXT RC.TXT "the whole show"
awk -v s="$session_seconds" 'BEGIN { exit !(s <= 114) }' ||
  fail "the whole show took $session_seconds s, more than 114 s"

# The program starts about when DOSBox has drawn its first screen; the shots' passes are found
# near the hints, which need not be exact.
mapfile -t show_shots < <(shots)
[ "${#show_shots[@]}" = "${#hints[@]}" ] || fail "${#show_shots[@]} screenshots, not ${#hints[@]}"
arguments=()
for i in "${!show_shots[@]}"; do
  arguments+=("$(pass_at "$(awk -v h="${hints[$i]}" 'BEGIN { print h - 0.5 }')"):${show_shots[$i]}")
done
build/release/tools/dosbox_check/dosbox_check shots "${arguments[@]}" | tee "$work/shots.txt" ||
  fail "the screenshots differ from the pictures"

mapfile -t recordings < <(ls "$work/capture"/*.wav 2>/dev/null)
if [ "${#recordings[@]}" = 1 ]; then
  build/release/tools/dosbox_check/dosbox_check pitch "${recordings[0]}" >"$work/pitch.txt" ||
    fail "the speaker's tones: $(cat "$work/pitch.txt")"
  tail -1 "$work/pitch.txt"
else
  fail "${#recordings[@]} sound recordings, not one"
fi

# --- 2. a key ends the show, and the program runs again ---
mapfile -t rc1_lines < <(errorlevel_to RC1.TXT)
mapfile -t rc2_lines < <(errorlevel_to RC2.TXT)
rm -f "$work/capture"/*.png
start_dosbox "VGAINTRO > OUT1.TXT" "${rc1_lines[@]}" "VGAINTRO > OUT2.TXT" "${rc2_lines[@]}"
sleep 4
keys space
key_time=$(now)
sleep 3
second_run_hint=$(pass_at "$(seconds_since "$key_time")")
capture_key ctrl+F5 png
sleep 1
keys ctrl+c
session_seconds=$(wait_dosbox 60)
check_run OUT1.TXT RC1.TXT "the show ended by a key"
check_run OUT2.TXT RC2.TXT "the second run, ended by Ctrl+C"
awk -v s="$session_seconds" 'BEGIN { exit !(s < 30) }' ||
  fail "the keys did not end the shows: the session took $session_seconds s"
mapfile -t second_shots < <(shots)
if [ "${#second_shots[@]}" = 1 ]; then
  build/release/tools/dosbox_check/dosbox_check shots "$second_run_hint:${second_shots[0]}" ||
    fail "the second run does not show the logo"
else
  fail "${#second_shots[@]} screenshots of the second run, not one"
fi

if [ "$failures" -ne 0 ]; then
  echo "dos-check: $failures checks failed (DOSBox's log: $work/dosbox.log)" >&2
  exit 1
fi
echo "dos-check: VGAINTRO.EXE ($(stat -c %s build/dos/VGAINTRO.EXE) bytes) plays in DOSBox as" \
  "on the emulated PC"
