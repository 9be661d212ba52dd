#!/usr/bin/env bash
# Starts Pairwell on a virtual display (Xvfb, with the openbox window manager when it is
# installed) and saves a picture of the screen.
#
#   tools/screenshot.sh OUTPUT.png [SECONDS] [PATH...]
#
# PATH arguments are opened with the program, as a file manager would; SECONDS (default 2) is how
# long to wait before the picture is taken. The program runs with a fresh temporary home folder,
# so imports land in a throwaway photo library. Set PAIRWELL to use another build of the program.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 OUTPUT.png [SECONDS] [PATH...]" >&2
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
output=$1 delay=$2 program=$3
shift 3
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  sleep 0.5
fi
"$program" -- "$@" &
pid=$!
sleep "$delay"
import -window root "$output"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
SESSION
)
HOME=$home XDG_RUNTIME_DIR=$home/runtime TMPDIR=$home xvfb-run -a -s "-screen 0 800x560x24" \
  bash -c "$session" session "$output" "$delay" "$program" "$@"
echo "$output"
