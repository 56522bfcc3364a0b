#!/usr/bin/env bash
# VGAINTRO.EXE in DOSBox 0.74, a second PC that checks the emulated one. First, in the program
# itself: what an 8086 or a 286 runs of it before it refuses is theirs to run. Then two DOSBox
# sessions on a display of their own, at cycles=fixed 2000 (about a 386 at 20 MHz), keys and
# DOSBox's capture keys sent with xdotool (scripts/dosbox-session.sh):
# 1. the whole show, its standard output redirected to a file: the farewell with CR LF,
#    errorlevel 0; the speaker recorded (Ctrl+F6) from before the program starts to after it
#    ended, so that the tune's length in the recording is the show's in DOSBox's own time, which
#    must be the machine's to 0.8 s (114 s with DOSBox's start and exit), and every tone of the
#    track within 5 cents; screenshots across the three scenes held to the native pictures (tools/
#    dosbox_check, where DOSBox's known ways of drawing text are modelled: its 32 KiB text
#    window, its 9-dot pixel panning above the split, no shift below it).
# 2. the refusals, through V86RUN.COM (dos/v86run.S), a monitor that runs the program in virtual
#    8086 mode as a memory manager would, and can show it an 8086's FLAGS: each refused with
#    its message and errorlevel 1, before anything that would fault there; then a key ends the
#    show early with the farewell and errorlevel 0; the program runs again in the same DOSBox
#    (the timer and its vector were given back), is seen playing the logo, and Ctrl+C ends it
#    the same way.
# DOSBox does not enforce segment limits, so it cannot tell a build without flat real mode from
# one with it; nor does it emulate a 286, whose refusal is not seen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
scripts/dos.sh --build-only
cmake --build build/release --target vgaintro dosbox_check >/dev/null

work=build/dos/check
rm -rf "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
source scripts/dosbox-session.sh
dosbox_display
cp build/dos/VGAINTRO.EXE "$work/c/"
cycles=2000

farewell=$(build/release/app/vgaintro --headless --key-at 5 | sed 's/$/\r/')
check_run() {  # output file, errorlevel file, what ran
  [ "$(cat "$work/c/$1" 2>/dev/null)" = "$farewell" ] ||
    fail "$3: standard output is not the farewell with CR LF: $(od -c "$work/c/$1" | head -3)"
  [ "$(errorlevel_in "$2")" = 0 ] || fail "$3: errorlevel $(errorlevel_in "$2")"
}

# --- 0. what an 8086 or a 286 runs before it refuses ---
# From the start to the 386's own code, the processor checks and the refusal: 8086 instructions,
# and the 286's SMSW, which only a 286 or later reaches. (An 8086 would take the 386's near
# conditional jump, 0F 8x, for something else entirely.)
address() { llvm-nm build/dos/VGAINTRO.elf | awk -v name="$1" '$3 == name { print "0x" $1 }'; }
not_8086=$(llvm-objdump -d --triple=i386-pc-linux-code16 build/dos/VGAINTRO.elf \
  --start-address="$(address _start)" --stop-address="$(address start_386)" |
  awk -F'\t' '/^ *[0-9a-f]+:/ { bytes = $1; sub(/^ *[0-9a-f]+: */, "", bytes)
      if (bytes ~ /^(66|67|60|61|62|68|69|6a|6b|6c|6d|6e|6f|c0|c1|c8|c9) / ||
          (bytes ~ /^0f / && bytes !~ /^0f 01 e0/)) print }')
[ -z "$not_8086" ] || fail "the start runs instructions an 8086 or a 286 lacks before it refuses:
$not_8086"

# --- 1. the whole show ---
mapfile -t rc_lines < <(errorlevel_to RC.TXT)
start_dosbox "$cycles" "PAUSE" "VGAINTRO > OUT.TXT" "${rc_lines[@]}" "PAUSE"
recording=$(capture_key ctrl+F6 wav) || fail "DOSBox does not record its sound"
keys space               # the first PAUSE goes on: the program starts
started=$(now)
# Seconds into the show: the logo, the fx scene (scroller and wave, the split), the credits
# (the sprites; the end of the page, where DOSBox wraps text memory at 32 KiB).
shots=()  # HINT:FILE, the pass the moment of the key stands for and the shot DOSBox made
for at in 3.5 12.5 20.5 27 35.5 46.5 58.5 65.5 77.5 89.5 100.5 109; do
  sleep_until "$at" "$started"
  hint=$(pass_at "$(seconds_since "$started")")
  if shot=$(capture_key ctrl+F5 png); then
    shots+=("$hint:$shot")
  else
    fail "DOSBox took no screenshot at $at s"
  fi
done
# The recording goes on for a second after the program, then the second PAUSE ends DOSBox.
for _ in $(seq 1000); do [ -s "$work/c/RC.TXT" ] && break; sleep 0.2; done
echo "dos-check: the program ended $(seconds_since "$started") s after it started"
sleep 1
keys space
wait_dosbox 20
check_run OUT.TXT RC.TXT "the whole show"

[ "${#shots[@]}" -gt 0 ] && { "$dosbox_check" shots "${shots[@]}" ||
  fail "the screenshots differ from the pictures"; }

if [ -n "$recording" ]; then
  build/release/app/vgaintro --headless --wav "$work/machine.wav" >/dev/null
  read -r machine_seconds _ < <("$dosbox_check" sounding "$work/machine.wav")
  read -r dosbox_seconds _ _ _ _ _ until_s _ _ length_s _ \
    < <("$dosbox_check" sounding "$recording")
  echo "dos-check: the tune sounds for $dosbox_seconds s in DOSBox at cycles=fixed $cycles," \
    "$machine_seconds s on the machine"
  awk -v d="$dosbox_seconds" -v m="$machine_seconds" 'BEGIN { exit !(d <= m + 0.8) }' ||
    fail "the show took $dosbox_seconds s in DOSBox, more than $machine_seconds s + 0.8 s"
  awk -v u="$until_s" -v l="$length_s" 'BEGIN { exit !(u < l - 0.1) }' ||
    fail "the speaker still sounds when DOSBox ends"
  "$dosbox_check" pitch "$recording" >"$work/pitch.txt" ||
    fail "the speaker's tones: $(cat "$work/pitch.txt")"
  tail -1 "$work/pitch.txt"
fi

# --- 2. the refusals; a key ends the show, and the program runs again ---
# V86RUN runs it in virtual 8086 mode, where it must refuse before anything that faults there,
# and with "8" shows it an 8086's FLAGS.
cp build/dos/V86RUN.COM "$work/c/"
mapfile -t rc_v86_lines < <(errorlevel_to RCV86.TXT)
mapfile -t rc_8086_lines < <(errorlevel_to RC8086.TXT)
mapfile -t rc1_lines < <(errorlevel_to RC1.TXT)
mapfile -t rc2_lines < <(errorlevel_to RC2.TXT)
mkdir "$work/show"
mv "$work/capture"/* "$work/show/"
start_dosbox "$cycles" "V86RUN > V86.TXT" "${rc_v86_lines[@]}" "V86RUN 8 > 8086.TXT" \
  "${rc_8086_lines[@]}" "VGAINTRO > OUT1.TXT" "${rc1_lines[@]}" "VGAINTRO > OUT2.TXT" \
  "${rc2_lines[@]}"
sleep 4
keys space
second_started=$(now)
sleep 3
second_run_hint=$(pass_at "$(seconds_since "$second_started")")
second_shot=$(capture_key ctrl+F5 png) || fail "DOSBox took no screenshot of the second run"
sleep 1
keys ctrl+c
wait_dosbox 60
ended_after=$(seconds_since "$second_started")
check_run OUT1.TXT RC1.TXT "the show ended by a key"
check_run OUT2.TXT RC2.TXT "the second run, ended by Ctrl+C"
awk -v s="$ended_after" 'BEGIN { exit !(s < 30) }' ||
  fail "Ctrl+C did not end the second run: DOSBox ended $ended_after s after it started"
refused() {  # output file, errorlevel file, the words the refusal must have, where it ran
  grep -q "$3" "$work/c/$1" 2>/dev/null ||
    fail "$4: not refused with \"$3\": $(cat "$work/c/$1" 2>/dev/null)"
  [ "$(errorlevel_in "$2")" = 1 ] || fail "$4: errorlevel $(errorlevel_in "$2"), not 1"
}
refused V86.TXT RCV86.TXT "cannot run in virtual 8086 mode" "in virtual 8086 mode"
refused 8086.TXT RC8086.TXT "needs a 386" "on an 8086"
if [ -n "${second_shot:-}" ]; then
  "$dosbox_check" shots "$second_run_hint:$second_shot" ||
    fail "the second run does not show the logo"
fi

if [ "$failures" -ne 0 ]; then
  echo "dos-check: $failures checks failed (DOSBox's log: $work/dosbox.log)" >&2
  exit 1
fi
echo "dos-check: VGAINTRO.EXE ($(stat -c %s build/dos/VGAINTRO.EXE) bytes) plays in DOSBox as" \
  "on the emulated PC"
