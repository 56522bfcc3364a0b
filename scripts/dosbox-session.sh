# shellcheck shell=bash
# The DOSBox sessions of scripts/dos-check.sh and scripts/dos-speed.sh, sourced by them from the
# top of the tree: a display of their own (Xvfb), DOSBox with the project's configuration and
# the cycles asked for, keys sent with xdotool, DOSBox's captures in one folder.
# Needs: $work (an empty folder) and a fail function; call dosbox_display first.

dosbox_pids=()
dosbox_cleanup() {
  for pid in "${dosbox_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap dosbox_cleanup EXIT

# Xvfb on a free display; DOSBox's C: drive is $work/c, its captures go to $work/capture.
dosbox_display() {
  mkdir -p "$work/c" "$work/capture"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  dosbox_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
  # SDL's audio driver that plays to nowhere keeps DOSBox's mixer, and its recording, running
  # where the machine has no sound device.
  export SDL_AUDIODRIVER=dummy
}

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
sleep_until() {  # $1 seconds after the moment $2
  sleep "$(awk -v t="$1" -v e="$(seconds_since "$2")" 'BEGIN { d = t - e; printf "%.2f", (d > 0 ? d : 0) }')"
}

# Starts DOSBox at fixed cycles $1 running the DOS commands that follow (a batch file on its C:
# drive: DOSBox takes no more than a dozen commands on its command line), then ending (a batch
# started from another does not return to it: the EXIT is the batch's own), and waits for its
# window to have the keyboard.
dosbox_pid=0
start_dosbox() {
  local cycles=$1
  shift
  printf '[dosbox]\ncaptures=%s\n[cpu]\ncycles=fixed %s\n' "$PWD/$work/capture" "$cycles" \
    >"$work/session.conf"
  printf '%s\r\n' "$@" EXIT >"$work/c/SESSION.BAT"
  dosbox -conf dos/dosbox.conf -conf "$work/session.conf" -c "mount c \"$PWD/$work/c\"" \
    -c "c:" -c "SESSION" >>"$work/dosbox.log" 2>&1 &
  dosbox_pid=$!
  dosbox_pids+=("$dosbox_pid")
  local window
  window=$(xdotool search --sync --onlyvisible --name '^DOSBox' | head -1)
  xdotool mousemove --window "$window" 100 100 windowfocus --sync "$window"
}
# Keys to the DOSBox window, as typed.
keys() { xdotool key --delay 60 "$@"; }
# One of DOSBox's capture keys, sent again until the file it makes is there (a key sent while
# the window is still settling can be lost): $1 the key, $2 the files' extension. Prints the
# file's name; fails when DOSBox made none.
capture_key() {
  local before
  before=$(captures "$2" | wc -l)
  for _ in 1 2 3; do
    keys "$1"
    for _ in $(seq 30); do
      if [ "$(captures "$2" | wc -l)" -gt "$before" ]; then
        captures "$2" | tail -1
        return 0
      fi
      sleep 0.1
    done
  done
  return 1
}
# Waits for the DOSBox session to end by itself, at most $1 seconds.
wait_dosbox() {
  local waited=0
  while kill -0 "$dosbox_pid" 2>/dev/null && [ "$waited" -lt $(($1 * 5)) ]; do
    sleep 0.2
    waited=$((waited + 1))
  done
  if kill -0 "$dosbox_pid" 2>/dev/null; then
    fail "DOSBox still runs after $1 s"
    kill "$dosbox_pid"
  fi
  wait "$dosbox_pid" 2>/dev/null || true
}
# DOSBox's captures of one kind ($1: png or wav), oldest first.
captures() { ls "$work/capture"/*."$1" 2>/dev/null | sort || true; }

# The pass shown $1 seconds after the program started, if every pass keeps to its frame.
pass_at() { awk -v s="$1" 'BEGIN { printf "%d", s * 28322000 / 404100 }'; }
# The autoexec lines that leave the errorlevel, up to 4, on the last line of the file $1 (DOSBox's
# IF ERRORLEVEL n is true for n and above, and its redirection opens the file even when the
# condition is false).
errorlevel_to() {
  echo "ECHO 0 > $1"
  for level in 1 2 3 4; do echo "IF ERRORLEVEL $level ECHO $level >> $1"; done
}
# The errorlevel that the lines of errorlevel_to left in the file $1 of DOSBox's C: drive.
errorlevel_in() { tr -d '\r ' <"$work/c/$1" 2>/dev/null | tail -1; }
dosbox_check=build/release/tools/dosbox_check/dosbox_check
