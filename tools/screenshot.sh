#!/usr/bin/env bash
# Starts Pairwell on a virtual display (Xvfb, with the openbox window manager when it is
# installed) and saves a picture of the screen.
#
#   tools/screenshot.sh [--keys KEYS] [--scale FACTOR] OUTPUT.png [SECONDS] [PATH...]
#
# PATH arguments are opened with the program, as a file manager would; SECONDS (default 2) is how
# long to wait before the picture is taken. --keys sends xdotool key names to the window once it
# shows ("Return" opens the file dialog, "Tab" moves the focus to the next control); --scale runs
# it at that Qt scale factor. The program runs with a fresh temporary home folder,
# so imports land in a throwaway photo library. Set PAIRWELL to use another build of the program.
set -euo pipefail

keys=
scale=
while [ $# -gt 0 ]; do
  case $1 in
    --keys) keys=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: $0 [--keys KEYS] [--scale FACTOR] OUTPUT.png [SECONDS] [PATH...]" >&2
  exit 2
fi
output=$(realpath -m "$1")
shift
delay=2
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  delay=$1
  shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
program=${PAIRWELL:-$here/build/pairwell}
[ -x "$program" ] || { echo "$program is missing: build it first" >&2; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"

# The session inside the virtual display: a window manager, the program, the picture, the end.
session=$(cat <<'SESSION'
set -eu
output=$1 delay=$2 program=$3 keys=$4 scale=$5
shift 5
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  sleep 0.5
fi
if [ -n "$scale" ]; then
  export QT_SCALE_FACTOR=$scale
fi
"$program" -- "$@" &
pid=$!
if [ -n "$keys" ]; then
  for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --name '^Pairwell$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 0.5
  # shellcheck disable=SC2086 # one key name per word
  xdotool windowactivate --sync "$window" key --delay 100 $keys
fi
sleep "$delay"
import -window root "$output"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
SESSION
)
HOME=$home XDG_RUNTIME_DIR=$home/runtime TMPDIR=$home xvfb-run -a -s "-screen 0 800x560x24" \
  bash -c "$session" session "$output" "$delay" "$program" "$keys" "$scale" "$@"
echo "$output"
