#!/usr/bin/env bash
# The library window with 100,000 Live Photos whose thumbnails are cached, offscreen: its first
# screen against an empty library's (target: at most 2 times), the longest stall of the event
# loop while scrolling from top to bottom (target: at most 50 ms), the peak memory (target: under
# 300 MiB); the time from Space to the first frame of an H.264 and an HEVC movie; and, with two
# busy processes beside, the first Space after the window opens to the first frame drawn, at the
# 95th percentile of several window starts (target: at most 100 ms), with every frame shown.
#   bash bench/library_window/run.sh [COUNT] [STARTS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
count=${1:-100000}
starts=${2:-20}
source "$root/bench/support/prepare.sh"
build_targets pairwell_library_window_bench
bench="$build/bench/library_window/pairwell_library_window_bench"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/pairwell-window-bench.XXXXXX")
busy=()
trap '[ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null; rm -rf "$work"' EXIT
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

  # A small library whose every movie is a real one of 75 frames with sound.
  "$bench" make "$work/small" 20 >/dev/null
  ffmpeg -v error -f lavfi -i testsrc2=size=480x360:rate=30 -f lavfi -i sine=frequency=440 -t 2.5 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest -f mov "$work/real.MOV" 2>/dev/null
  # Written in place, through every hard link of the library's stand-in movies.
  find "$work/small" -name '*.MOV' -exec sh -c 'cat "$0" >"$1"' "$work/real.MOV" {} \;
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$work/real.MOV")
  for _ in 1 2; do
    yes >/dev/null &
    busy+=($!)
  done
  for _ in $(seq "$starts"); do
    "$bench" first-space "$work/small" 2>/dev/null
  done >"$work/spaces"
  kill "${busy[@]}"
  busy=()
  p95() { sort -n | awk '{v[NR]=$1} END {i=int(NR*0.95+0.999); if (i<1) i=1; print v[i]}'; }
  first=$(cut -f1 "$work/spaces" | p95)
  again=$(cut -f3 "$work/spaces" | p95)
  printf 'first Space after the window opens to the first frame drawn, two busy cores beside: %s ms at the 95th percentile of %s starts (target <= 100); the second Space %s ms = %.2f x\n' \
    "$first" "$starts" "$again" "$(echo "$first / $again" | bc -l)"
  printf 'frames shown of %s: first play %s to %s, second %s to %s\n' "$frames" \
    "$(cut -f2 "$work/spaces" | sort -n | head -1)" "$(cut -f2 "$work/spaces" | sort -n | tail -1)" \
    "$(cut -f4 "$work/spaces" | sort -n | head -1)" "$(cut -f4 "$work/spaces" | sort -n | tail -1)"
fi
