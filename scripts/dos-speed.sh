#!/usr/bin/env bash
# How fast VGAINTRO.EXE plays in DOSBox: scripts/dos-speed.sh [CYCLES ...] (1000 2000 3000 when
# none are given) plays the whole show once at each fixed cycles setting (scripts/
# dosbox-session.sh), with the speaker recorded and a screenshot every 5 s, each matched to the
# pass it shows (tools/dosbox_check). For each it prints the show's length in DOSBox's own time
# (the tune's length in the recording, as scripts/dos-check.sh measures it), the program's on
# the wall clock from its start to its end, and each scene's passes a second
# between its first and its last screenshot (70.086 while every pass keeps to its frame; the
# logo's pictures stand still for up to 30 passes, so its figure is uncertain by a few). It
# takes about two minutes a setting, and the machine should not be busy meanwhile: the passes a
# second are measured on the wall clock.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
scripts/dos.sh --build-only >/dev/null
cmake --build build/release --target vgaintro dosbox_check >/dev/null

work=build/dos/speed
rm -rf "$work"
fail() { echo "FAIL: $*" >&2; }
source scripts/dosbox-session.sh
dosbox_display
cp build/dos/VGAINTRO.EXE "$work/c/"
build/release/app/vgaintro --headless --wav "$work/machine.wav" >/dev/null
read -r machine_seconds _ < <("$dosbox_check" sounding "$work/machine.wav")
echo "the machine: the tune sounds for $machine_seconds s"

settings=("$@")
[ ${#settings[@]} -gt 0 ] || settings=(1000 2000 3000)
for cycles in "${settings[@]}"; do
  rm -f "$work/capture"/* "$work/c/DONE.TXT"
  # The second PAUSE keeps DOSBox, and its recording, going after the program.
  start_dosbox "$cycles" "PAUSE" "VGAINTRO" "ECHO done > DONE.TXT" "PAUSE"
  capture_key ctrl+F6 wav >/dev/null || fail "DOSBox does not record its sound"
  keys space
  started=$(now)
  times=()
  for ((at = 5; ; at += 5)); do
    while [ ! -e "$work/c/DONE.TXT" ] &&
      awk -v e="$(seconds_since "$started")" -v a="$at" 'BEGIN { exit !(e < a) }'; do
      sleep 0.1
    done
    [ -e "$work/c/DONE.TXT" ] && break
    elapsed=$(seconds_since "$started")
    before=$(captures png | wc -l)
    keys ctrl+F5
    sleep 0.3
    [ "$(captures png | wc -l)" -gt "$before" ] && times+=("$elapsed")
  done
  session=$(seconds_since "$started")
  sleep 1
  keys space
  wait_dosbox 20
  read -r dosbox_seconds _ < <("$dosbox_check" sounding "$(captures wav)")

  mapfile -t shots < <(captures png)
  arguments=()
  for i in "${!shots[@]}"; do
    # A shot shows no later pass than the time allows, and no earlier than at half the speed.
    last=$(($(pass_at "${times[$i]}") + 35))
    arguments+=("$((last / 2))-$last:${shots[$i]}")
  done
  "$dosbox_check" shots "${arguments[@]}" >"$work/shots_$cycles.txt" || true
  echo "cycles=fixed $cycles: the show $dosbox_seconds s of DOSBox's time, the program" \
    "$session s on the wall clock"
  for i in "${!shots[@]}"; do
    sed -n "$((i + 1))p" "$work/shots_$cycles.txt" |
      sed -n "s/^.*: pass \([0-9]*\) (of [-0-9]* to [0-9]*), \([^:]*\): .*/${times[$i]} \1 \2/p"
  done | awk '{ t = $1; p = $2; $1 = $2 = ""; scene = substr($0, 3)
      if (!(scene in first_t)) { order[++n] = scene; first_t[scene] = t; first_p[scene] = p }
      last_t[scene] = t; last_p[scene] = p }
    END { for (i = 1; i <= n; i++) { s = order[i]
      if (last_t[s] > first_t[s])
        printf "  %s: %.1f passes a second (passes %d to %d in %.1f s)\n", s,
          (last_p[s] - first_p[s]) / (last_t[s] - first_t[s]), first_p[s], last_p[s],
          last_t[s] - first_t[s] } }'
done
