#!/usr/bin/env bash
# Motion Photos of 24 iPhone-sized Live Photos (4032x3024 HEIC stills; half of the movies H.264,
# half HEVC, with sound) made by pairwell_export_bench, one Live Photo after the other as an
# export writes them, against the tools a user would script for each Live Photo (tool_chain.sh:
# heif-convert -q 90, ffmpeg -c copy into MP4, exiftool writing the XMP, cat): target at most 0.8
# times. Then the same export on every processor at once (--parallel), reported.
#   bash bench/export/run.sh [PAIRS_FOLDER] [RUNS]
# Each side runs RUNS times (default 3), in turn, over the whole folder with a warm cache; the
# medians are compared. The Live Photos take a while to make; they are made once into
# PAIRS_FOLDER (default ~/.cache/pairwell-bench/live-photos-4032x3024) and kept there. Needs
# heif-convert, ffmpeg and exiftool (installed here when missing) and, to make the Live Photos,
# imagemagick and heif-enc.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
pairs="${1:-$HOME/.cache/pairwell-bench/live-photos-4032x3024}"
runs="${2:-3}"
count=24
source "$root/bench/support/prepare.sh"
install_missing_tools heif-convert:libheif-examples ffmpeg:ffmpeg exiftool:libimage-exiftool-perl \
  convert:imagemagick
build_targets pairwell_export_bench
bench="$build/bench/export/pairwell_export_bench"

make_live_photo="$root/../shared/tools/make-live-photo"
if [ "$(find "$pairs" -name '*.MOV' 2>/dev/null | wc -l)" -lt "$count" ]; then
  mkdir -p "$pairs"
  # Six different pictures, each with an H.264 and an HEVC movie, copied twice: every copy is a
  # file of its own and converts as slowly as the original.
  made=$(mktemp -d)
  for hue in 0 60 120 180 240 300; do
    for codec in h264 hevc; do
      stem="IMG_${hue}_$codec" movie=()
      [ "$codec" = hevc ] && movie=(--hevc)
      "$make_live_photo" --size 4032x3024 --hue "$hue" "${movie[@]}" --offset +08:00 "$made" \
        "$stem" >/dev/null
      for copy in 1 2; do
        cp "$made/$stem.HEIC" "$pairs/${stem}_$copy.HEIC"
        cp "$made/$stem.MOV" "$pairs/${stem}_$copy.MOV"
      done
    done
  done
  rm -rf "$made"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() {  # command...: the seconds it took
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null
  echo "$(date +%s.%N) - $start" | bc
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
sync
# A first run of each warms the cache and the tools' libraries; it is not counted.
bash "$here/tool_chain.sh" "$pairs" "$work/chain" >/dev/null
"$bench" "$pairs" "$work/ours" >/dev/null
chain=() ours=() parallel=()
for _ in $(seq "$runs"); do
  chain+=("$(seconds bash "$here/tool_chain.sh" "$pairs" "$work/chain")")
  ours+=("$(seconds "$bench" "$pairs" "$work/ours")")
  parallel+=("$(seconds "$bench" --parallel "$pairs" "$work/parallel")")
done
chain_median=$(printf '%s\n' "${chain[@]}" | median)
ours_median=$(printf '%s\n' "${ours[@]}" | median)
parallel_median=$(printf '%s\n' "${parallel[@]}" | median)
printf 'Tool chain, one Live Photo after the other: %.2f s for %d Live Photos\n' "$chain_median" "$count"
printf 'Pairwell, one after the other:              %.2f s = %.3f x the tool chain (target <= 0.8)\n' \
  "$ours_median" "$(echo "$ours_median / $chain_median" | bc -l)"
printf 'Pairwell, on every processor at once:       %.2f s = %.3f x the tool chain\n' \
  "$parallel_median" "$(echo "$parallel_median / $chain_median" | bc -l)"
