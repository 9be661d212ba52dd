#!/usr/bin/env bash
# `pairwell --export` of iPhone-sized Live Photos (4032x3024 HEIC stills made by make-live-photo,
# half of the movies H.264 and half HEVC, with sound) out of a library, against what a user would
# do instead, in the same run:
# - COUNT Live Photos (default 300) as original pairs against `cp` of the same files into an empty
#   folder on the same disk followed by `sync` (target: at most 1.0 times);
# - the library's distinct Live Photos of the corpus as Motion Photos (`--motion-photo`) against
#   bench/export/tool_chain.sh (heif-convert, ffmpeg, exiftool, cat for each; target: at most 0.8
#   times).
#   bash bench/export_command/run.sh [COUNT] [RUNS] [PAIRS_FOLDER]
# Each side runs RUNS times (default 3), in turn, with a warm cache; the medians are compared. The
# Live Photos are made once into PAIRS_FOLDER (default
# ~/.cache/pairwell-bench/live-photos-4032x3024, shared with bench/export) and imported into
# throwaway libraries below /var/tmp, where the exports go too. Needs heif-convert, ffmpeg and
# exiftool (installed here when missing) and, to make the Live Photos, imagemagick and heif-enc.
set -euo pipefail
unset XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
count="${1:-300}"
runs="${2:-3}"
pairs="${3:-$HOME/.cache/pairwell-bench/live-photos-4032x3024}"
source "$root/bench/support/prepare.sh"
install_missing_tools heif-convert:libheif-examples ffmpeg:ffmpeg exiftool:libimage-exiftool-perl \
  convert:imagemagick bc:bc
build_targets pairwell
pairwell="$build/pairwell"

# The corpus: six pictures, each with an H.264 and an HEVC movie (as bench/export makes it).
make_live_photo="$root/../shared/tools/make-live-photo"
if [ "$(find "$pairs" -name '*.MOV' 2>/dev/null | wc -l)" -lt 12 ]; then
  mkdir -p "$pairs"
  for hue in 0 60 120 180 240 300; do
    for codec in h264 hevc; do
      movie=()
      [ "$codec" = hevc ] && movie=(--hevc)
      "$make_live_photo" --size 4032x3024 --hue "$hue" "${movie[@]}" --offset +08:00 "$pairs" \
        "IMG_${hue}_${codec}_1" >/dev/null
    done
  done
fi

work=$(mktemp -d /var/tmp/pairwell-export-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
seconds() {  # command...: the seconds it took
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null
  echo "$(date +%s.%N) - $start" | bc
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# library NAME SOURCE: imports SOURCE into a library of its own; prints its Live Photos' photos.
library() {
  HOME="$work/$1" "$pairwell" --import "$2" >/dev/null
  HOME="$work/$1" "$pairwell" --list | awk -F'\t' '/^LIVE\t/ { print $3 }'
}

# COUNT Live Photos of their own: the corpus's pairs again and again, each movie with a few bytes
# of its own after its end, so no two are the same Live Photo.
mkdir "$work/many"
mapfile -t stills < <(find "$pairs" -name '*_1.HEIC' | sort)
for n in $(seq "$count"); do
  still=${stills[$((n % ${#stills[@]}))]}
  stem=$(printf 'IMG_%04d' "$n")
  cp "$still" "$work/many/$stem.HEIC"
  { cat "${still%.HEIC}.MOV"; printf '%08d' "$n"; } >"$work/many/$stem.MOV"
done
mapfile -t originals < <(library originals "$work/many")
[ "${#originals[@]}" = "$count" ] || { echo "the library holds ${#originals[@]} Live Photos" >&2; exit 1; }
files=()
for photo in "${originals[@]}"; do
  files+=("$photo" "${photo%.*}.MOV")
done
bytes=$(du -cb "${files[@]}" | tail -1 | cut -f1)
copy_and_sync() {
  cp "${files[@]}" "$work/copied/"
  sync
}
export_originals() {
  HOME="$work/originals" "$pairwell" --export "$work/exported" "${originals[@]}"
}

# The distinct Live Photos of the corpus, for the Motion Photos.
mkdir "$work/distinct"
cp "$pairs"/*_1.HEIC "$pairs"/*_1.MOV "$work/distinct/"
mapfile -t distinct < <(library motion "$work/distinct")
day=$(dirname "${distinct[0]}")
for photo in "${distinct[@]}"; do
  [ "$(dirname "$photo")" = "$day" ] || { echo "the corpus spans several days" >&2; exit 1; }
done
chain() {
  bash "$root/bench/export/tool_chain.sh" "$day" "$work/chain"
}
export_motion_photos() {
  HOME="$work/motion" "$pairwell" --export "$work/motion-photos" --motion-photo "${distinct[@]}"
}

# fresh FOLDER...: empties the folders, and the disk's cache of what they held, before a run.
fresh() {
  rm -rf "$@"
  mkdir -p "$@"
  sync
}
# A first run of each warms the cache and the tools' libraries; it is not counted.
fresh "$work/copied" "$work/exported" "$work/chain" "$work/motion-photos"
copy_and_sync
export_originals >/dev/null
chain
export_motion_photos >/dev/null
cp_times=() ours=() chain_times=() motion=()
for _ in $(seq "$runs"); do
  fresh "$work/copied" "$work/exported"
  cp_times+=("$(seconds copy_and_sync)")
  fresh "$work/copied" "$work/exported"
  ours+=("$(seconds export_originals)")
  fresh "$work/chain" "$work/motion-photos"
  chain_times+=("$(seconds chain)")
  fresh "$work/chain" "$work/motion-photos"
  motion+=("$(seconds export_motion_photos)")
done
cmp -s "${files[0]}" "$work/exported/$(basename "${files[0]}")" || { echo "not the same bytes" >&2; exit 1; }
cp_median=$(printf '%s\n' "${cp_times[@]}" | median)
ours_median=$(printf '%s\n' "${ours[@]}" | median)
chain_median=$(printf '%s\n' "${chain_times[@]}" | median)
motion_median=$(printf '%s\n' "${motion[@]}" | median)
printf 'Original pairs, %d Live Photos (%.1f MB):\n' "$count" "$(echo "$bytes / 1000000" | bc -l)"
printf '  cp, then sync:                  %.2f s\n' "$cp_median"
printf '  pairwell --export:              %.2f s = %.3f x cp and sync (target <= 1.0)\n' \
  "$ours_median" "$(echo "$ours_median / $cp_median" | bc -l)"
printf 'Motion Photos, %d Live Photos:\n' "${#distinct[@]}"
printf '  the tool chain:                 %.2f s\n' "$chain_median"
printf '  pairwell --export --motion-photo: %.2f s = %.3f x the tool chain (target <= 0.8)\n' \
  "$motion_median" "$(echo "$motion_median / $chain_median" | bc -l)"
