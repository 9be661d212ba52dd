# Sourced by the window's end-to-end scripts. Each run gets a work folder with a home, temporary
# and runtime folder of its own (exported), removed on exit together with every process listed
# in `pids`.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  # Reaped here, so the shell does not report them killed.
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/tmp"
mkdir -m 700 "$work/runtime"
export HOME=$work/home TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime
unset XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME

fail() { echo "$*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../support/waiting.sh"

# The names of the files in the photo library, one a line.
library_files() {
  find "$work/home/Pictures/Pairwell" -type f -not -path '*/.*' -printf '%f\n' 2>/dev/null || true
}
# The photo library holds COUNT files.
library_holds() { [ "$(library_files | wc -l)" -eq "$1" ]; }

# SIGTERM ends the program `pid` (a child of this shell), with the status it asks for.
ends_on_sigterm() {
  kill -TERM "$1"
  wait_until 120 has_ended "$1" || fail "SIGTERM left the process running"
  local status=0
  wait "$1" || status=$?
  [ "$status" -eq 143 ] || fail "SIGTERM ended with status $status"
}

# Starts a virtual X display (Xvfb) of WIDTHxHEIGHT pixels with the openbox window manager on it,
# both ended on exit, and exports DISPLAY once the window manager has taken the screen, so every
# window mapped from then on is framed and placed by it.
start_x_display() {  # WIDTHxHEIGHT
  Xvfb -displayfd 3 -screen 0 "$1x24" 3>"$work/display" 2>/dev/null &
  pids+=($!)
  wait_until 120 test -s "$work/display" || fail "no X display"
  export DISPLAY=:$(cat "$work/display")
  openbox >/dev/null 2>&1 &
  pids+=($!)
  wait_until 120 window_manager_runs || fail "openbox did not take the display"
}
# A window manager has taken the screen: it names its window on the root window once it
# redirects the other windows' mapping to itself.
window_manager_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
