# Sourced by the window's end-to-end scripts. Each run gets a work folder with a home, temporary
# and runtime folder of its own (exported), removed on exit together with every process listed
# in `pids`.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/tmp"
mkdir -m 700 "$work/runtime"
export HOME=$work/home TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime

fail() { echo "$*" >&2; exit 1; }
wait_for() {  # condition, tenths of a second
  for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
# The names of the files in the photo library, one a line.
library_files() {
  find "$work/home/Pictures/Pairwell" -type f -not -path '*/.*' -printf '%f\n' 2>/dev/null || true
}
# SIGTERM ends the program `pid` (a child of this shell) at once, with the status it asks for.
ends_on_sigterm() {
  kill -TERM "$1"
  timeout 5 tail --pid="$1" -f /dev/null || fail "SIGTERM left the process running"
  local status=0
  wait "$1" || status=$?
  [ "$status" -eq 143 ] || fail "SIGTERM ended with status $status"
}
