#!/usr/bin/env bash
# The library window with five HEIC stills that claim 16384 x 16384 pixels in a day folder: the
# peak memory of the window until every square is done (target: under 400 MiB), the seconds per
# square (target: under 1), and how long the process takes to end once asked to, while the
# squares are being made (by hand: within a second).
#   bash bench/library_window/bombs.sh [COUNT]
# Each bomb is a small solid picture (640 x 480) with an embedded 320-pixel thumbnail, made by heif-enc, whose
# image extents then say 16384 x 16384: what the window reads before deciding how to decode. Set
# THUMBNAIL=no for bombs without an embedded thumbnail, which get the broken-picture mark.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
count=${1:-5}
source "$root/bench/support/prepare.sh"
install_missing_tools heif-enc:libheif-examples
build_targets pairwell
work=$(mktemp -d "${TMPDIR:-/var/tmp}/pairwell-bombs.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME=$work XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config \
  XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

{ printf 'YUV4MPEG2 W640 H480 F30:1 C420jpeg\nFRAME\n'
  head -c $((640 * 480)) /dev/zero | tr '\0' '\120'
  head -c $((640 * 480 / 2)) /dev/zero | tr '\0' '\200'; } >"$work/solid.y4m"
thumbnail=(-t 320)
[ "${THUMBNAIL:-yes}" = no ] && thumbnail=()
heif-enc -q 50 "${thumbnail[@]}" -o "$work/bomb.HEIC" "$work/solid.y4m" >/dev/null
# The primary picture's extents ('ispe': version and flags, width, height) claim 16384 x 16384.
python3 - "$work/bomb.HEIC" <<'PY'
import struct, sys
path = sys.argv[1]
data = open(path, "rb").read()
old = b"ispe" + b"\0" * 4 + struct.pack(">II", 640, 480)
assert old in data
open(path, "wb").write(data.replace(old, b"ispe" + b"\0" * 4 + struct.pack(">II", 16384, 16384), 1))
PY
# Imported as Live Photos (paired by name), each with a movie of its own.
mkdir "$work/in"
for i in $(seq 1 "$count"); do
  cp "$work/bomb.HEIC" "$work/in/IMG_$i.HEIC"
  printf 'movie %s' "$i" >"$work/in/IMG_$i.MOV"
done
"$build/pairwell" --import "$work/in" >/dev/null

# The squares are done when each still has a thumbnail or a failure record in the cache.
squares() {
  find "$XDG_CACHE_HOME/thumbnails" -name '*.png' 2>/dev/null | wc -l
}
peak() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
start=$(date +%s.%N)
"$build/pairwell" --library >/dev/null 2>&1 &
window=$!
highest=0
while [ "$(squares)" -lt "$count" ]; do
  kill -0 "$window" 2>/dev/null || { echo "the window ended early"; exit 1; }
  now=$(peak "$window"); [ "${now:-0}" -gt "$highest" ] && highest=$now
  sleep 0.05
done
done_after=$(echo "$(date +%s.%N) - $start" | bc)
now=$(peak "$window"); [ "${now:-0}" -gt "$highest" ] && highest=$now
stop=$(date +%s.%N)
kill -TERM "$window"
wait "$window" || true
ended=$(echo "$(date +%s.%N) - $stop" | bc)
printf '%s bombs: every square done after %.2f s (%.2f s a square, target < 1), peak memory %.0f MiB (target < 400)\n' \
  "$count" "$done_after" "$(echo "$done_after / $count" | bc -l)" "$(echo "$highest / 1024" | bc -l)"
printf 'asked to end: the process was gone %.2f s later\n' "$ended"
