#!/usr/bin/env bash
# The library window with 100,000 Live Photos whose thumbnails are cached, offscreen: its first
# screen against an empty library's (target: at most 2 times), the longest stall of the event
# loop while scrolling from top to bottom (target: at most 50 ms), the peak memory (target: under
# 300 MiB); and the time from Space to the first frame of an H.264 and an HEVC movie.
#   bash bench/library_window/run.sh [COUNT]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
count=${1:-100000}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" pairwell_library_window_bench >/dev/null
bench="$build/bench/library_window/pairwell_library_window_bench"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/pairwell-window-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME=$work/cache HOME=$work

"$bench" make "$work/library" "$count"
# The thumbnails just written go to the disk before anything is timed.
sync
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
empty=$(for _ in 1 2 3 4 5; do "$bench" first-screen "$work/none" 2>/dev/null; done | median)
full=$(for _ in 1 2 3 4 5; do "$bench" first-screen "$work/library" 2>/dev/null; done | median)
printf 'first screen: empty library %s ms, %s Live Photos %s ms = %.2f x (target <= 2)\n' \
  "$empty" "$count" "$full" "$(echo "$full / $empty" | bc -l)"
read -r stall memory < <("$bench" scroll "$work/library" 2>/dev/null)
printf 'scrolling top to bottom: longest event-loop stall %s ms (target <= 50), peak memory %s MiB (target < 300)\n' \
  "$stall" "$memory"

if command -v ffmpeg >/dev/null; then
  for codec in libx264 libx265; do
    ffmpeg -v error -f lavfi -i testsrc2=size=480x360:rate=30 -f lavfi -i sine=frequency=440 -t 2.5 \
      -c:v "$codec" -pix_fmt yuv420p -c:a aac -shortest -f mov "$work/$codec.MOV" 2>/dev/null
    first=$(for _ in 1 2 3; do "$bench" motion "$work/$codec.MOV" 2>/dev/null; done | median)
    printf 'Space to the first movie frame (%s): %s ms\n' "$codec" "$first"
  done
fi
