#!/usr/bin/env bash
# Starts Pairwell on a virtual display (Xvfb, with the openbox window manager) and saves a picture
# of the screen.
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
for tool in Xvfb openbox xdotool xprop import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (tools/setup installs it)" >&2; exit 1; }
done

# A throwaway home, temporary and runtime folder, and the display the window tests use.
source "$here/tests/ui/end_to_end_common.sh"
start_x_display 800x560
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
if [ -n "$scale" ]; then
  export QT_SCALE_FACTOR=$scale
fi
"$program" -- "$@" &
pids+=($!)
if [ -n "$keys" ]; then
  window_shows() { xdotool search --onlyvisible --name '^Pairwell$' >/dev/null 2>&1; }
  wait_until 120 window_shows || fail "the window did not show"
  window=$(xdotool search --onlyvisible --name '^Pairwell$' | head -1)
  # shellcheck disable=SC2086 # one key name per word
  xdotool windowactivate --sync "$window" key --delay 100 $keys
fi
sleep "$delay"
import -window root "$output"
echo "$output"
