#!/usr/bin/env bash
# "照片" following other programs' changes to whole day folders, offscreen: a day folder of COUNT
# Live Photos (default 1,000) renamed, moved into a Trash and moved back, against a Live Photo's
# two files moved between day folders (the change that needs no folder followed anew), ROUNDS times
# (default 9). Each from the change on disk to the grid listing the new state.
# Target: the renamed folder listed under its new name within 1 s.
#   bash bench/library_window/follow.sh [COUNT] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
count=${1:-1000}
rounds=${2:-9}
source "$root/bench/support/prepare.sh"
build_targets pairwell_follow_bench
work=$(mktemp -d "${TMPDIR:-/var/tmp}/pairwell-follow-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME=$work/cache HOME=$work QT_MEDIA_BACKEND=ffmpeg

"$build/bench/library_window/pairwell_follow_bench" "$work/library" "$count" "$rounds" \
  2>"$work/err" >"$work/out" || { cat "$work/err" >&2; exit 1; }
figures() {  # WORD: median and largest milliseconds of the lines WORD MS
  awk -v word="$1" '$1 == word {print $2}' "$work/out" | sort -n |
    awk '{v[NR]=$1} END {printf "median %s ms, largest %s ms", v[int((NR+1)/2)], v[NR]}'
}
renamed_median=$(awk '$1 == "RENAMED" {print $2}' "$work/out" | sort -n |
  awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
moved_median=$(awk '$1 == "MOVED" {print $2}' "$work/out" | sort -n |
  awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
echo "day folder of $count Live Photos renamed: $(figures RENAMED) (target <= 1000)"
echo "moved into a Trash: $(figures GONE); moved back: $(figures RESTORED)"
echo "one Live Photo moved between day folders: $(figures MOVED)"
printf 'renamed against moved (medians): %.2f x\n' "$(echo "$renamed_median / $moved_median" | bc -l)"
if awk '$1 == "RENAMED" && ($2 < 0 || $2 > 1000) {bad = 1} END {exit !bad}' "$work/out"; then
  echo "target missed" >&2
  exit 1
fi
