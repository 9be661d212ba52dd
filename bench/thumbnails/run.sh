#!/usr/bin/env bash
# Thumbnails of 1,000 iPhone-sized HEIC stills (4032x3024 with an embedded 320-pixel thumbnail)
# as the library window makes them, against libheif alone decoding the same embedded thumbnails in
# one process on as many threads (target: at most 1.3 times) and against heif-thumbnailer -s 256
# run on each file (target: at most 0.3 times); then the same thumbnails at the next start, from
# the cache (target: no still decoded at all). Also prints the mean size of a thumbnail written.
#   bash bench/thumbnails/run.sh [STILLS_FOLDER]
# The stills take a while to make; they are made once into STILLS_FOLDER (default
# ~/.cache/pairwell-bench/heic-4032x3024) and kept there. Needs heif-thumbnailer and, to make the
# stills, ffmpeg, imagemagick, libheif-examples and exiftool (installed here when missing).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
stills="${1:-$HOME/.cache/pairwell-bench/heic-4032x3024}"
count=1000
source "$root/bench/support/prepare.sh"
install_missing_tools heif-thumbnailer:heif-thumbnailer ffmpeg:ffmpeg convert:imagemagick \
  heif-enc:libheif-examples exiftool:libimage-exiftool-perl
build_targets pairwell_thumbnail_bench

make_live_photo="$root/../shared/tools/make-live-photo"
if [ "$(find "$stills" -name '*.HEIC' 2>/dev/null | wc -l)" -lt "$count" ]; then
  mkdir -p "$stills"
  # Ten different pictures, each copied a hundred times: every copy is its own file, with its own
  # thumbnail, and the copies decode as slowly as the originals.
  made=$(mktemp -d)
  for hue in 0 36 72 108 144 180 216 252 288 324; do
    "$make_live_photo" --size 4032x3024 --thumb 320 --seconds 0.2 --hue "$hue" "$made" "hue$hue" >/dev/null
    for copy in $(seq -w 1 $((count / 10))); do
      cp "$made/hue$hue.HEIC" "$stills/IMG_${hue}_$copy.HEIC"
    done
  done
  rm -rf "$made"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sync
start=$(date +%s.%N)
for still in "$stills"/*.HEIC; do
  heif-thumbnailer -s 256 "$still" "$work/reference.png"
done
reference=$(echo "$(date +%s.%N) - $start" | bc)
read -r _ first first_decodes _ second second_decodes _ libheif _ bytes _ processor libheif_processor \
  < <("$build/bench/thumbnails/pairwell_thumbnail_bench" "$stills" "$work/cache" | tr '\n' '\t'; echo)
printf 'heif-thumbnailer -s 256, one run per file: %.2f s\n' "$reference"
printf 'Pairwell, first start:  %.2f s (%s stills decoded) = %.3f x heif-thumbnailer (target <= 0.3)\n' \
  "$first" "$first_decodes" "$(echo "$first / $reference" | bc -l)"
printf 'libheif alone, embedded thumbnails: %.2f s; Pairwell = %.3f x (target <= 1.3)\n' \
  "$libheif" "$(echo "$first / $libheif" | bc -l)"
printf 'processor time: Pairwell %.2f s, libheif alone %.2f s = %.3f x\n' \
  "$processor" "$libheif_processor" "$(echo "$processor / $libheif_processor" | bc -l)"
printf 'Pairwell, next start:   %.2f s (%s stills decoded; target 0)\n' "$second" "$second_decodes"
printf 'Mean thumbnail: %.0f bytes\n' "$bytes"
