#!/usr/bin/env bash
# Filing Live Photos under the day they were taken, each against a reference measured in the
# same run:
# - a durable import of 300 dated Live Photos with iPhone-sized stills into a new library, against
#   cp -r + sync of the same files (target: at most 1.0 times) and against the same import with
#   the moments not read (target: at most 1.03 times);
# - 10,000 such Live Photos in a library of the previous version brought forward (the catalogue
#   upgraded, every moment read and recorded), against exiftool -fast2 reading every file's
#   DateTimeOriginal, on a warm cache (target: at most 0.2 times);
# - the first screen of "照片" on that library while its moments are read, against the first screen
#   of the same library brought forward (target: at most 2 times).
#   bash bench/moments/run.sh [PAIRS_FOLDER]
# The Live Photos are made once into PAIRS_FOLDER (default
# ~/.cache/pairwell-bench/dated-live-photos, about 6 GB; see dated_live_photos.sh). Everything
# else is written below $TMPDIR (default /var/tmp), on the same file system as the Live Photos
# where it can be, so the library of the previous version links them instead of copying.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
pairs="${1:-$HOME/.cache/pairwell-bench/dated-live-photos}"
count=10000
source "$root/bench/support/prepare.sh"
install_missing_tools exiftool:libimage-exiftool-perl ffmpeg:ffmpeg convert:imagemagick \
  heif-enc:libheif-examples
build_targets pairwell_moments_bench pairwell_library_window_bench
bench="$build/bench/moments/pairwell_moments_bench"
window_bench="$build/bench/library_window/pairwell_library_window_bench"
bash "$root/bench/moments/dated_live_photos.sh" "$pairs" "$count"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/pairwell-moments-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bench" import "$pairs" 300 12 "$work"

library="$work/library"
# The catalogue lives in this computer's state folder, one per library.
export XDG_STATE_HOME="$work/state"
"$bench" previous "$pairs" "$count" "$library"
catalogue=$(echo "$XDG_STATE_HOME"/pairwell/libraries/*/catalogue.sqlite)
cp "$catalogue" "$work/previous.sqlite"
"$bench" bring-forward "$library" 5
cp "$catalogue" "$work/brought-forward.sqlite"

# The window, offscreen, with every thumbnail in the cache.
export QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME=$work/cache HOME=$work
"$window_bench" thumbnails "$library"
sync
# Puts back the catalogue saved as $1.
catalogue_of() {
  rm -f "$catalogue-wal" "$catalogue-shm"
  cp "$work/$1.sqlite" "$catalogue"
}
first_screen() {
  catalogue_of "$1"
  "$window_bench" first-screen "$library" 2>/dev/null
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
# Once each before anything is timed: a warm cache.
first_screen previous >/dev/null
first_screen brought-forward >/dev/null
previous=()
current=()
for round in 1 2 3 4 5; do
  if [ $((round % 2)) -eq 1 ]; then
    previous+=("$(first_screen previous)")
    current+=("$(first_screen brought-forward)")
  else
    current+=("$(first_screen brought-forward)")
    previous+=("$(first_screen previous)")
  fi
  printf '  round %d: while the moments are read %s ms, brought forward %s ms\n' "$round" \
    "${previous[-1]}" "${current[-1]}"
done
before=$(printf '%s\n' "${previous[@]}" | median)
after=$(printf '%s\n' "${current[@]}" | median)
printf 'first screen of %s Live Photos while their moments are read %s ms / brought forward %s ms = %.2f (target at most 2)\n' \
  "$count" "$before" "$after" "$(echo "$before / $after" | bc -l)"
