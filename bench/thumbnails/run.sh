#!/usr/bin/env bash
# Thumbnails of 1,000 iPhone-sized HEIC stills (4032x3024 with an embedded 320-pixel thumbnail)
# as the library window makes them, against libheif alone decoding the same embedded thumbnails in
# one process on as many threads (target: at most 1.3 times; the median of ROUNDS rounds, default
# 5, that take turns) and against heif-thumbnailer -s 256 run on each file (target: at most 0.3
# times); then the same thumbnails at the next start, from the cache (target: no still decoded at
# all). Also prints the mean size of a thumbnail written.
#   [ROUNDS=5] bash bench/thumbnails/run.sh [STILLS_FOLDER]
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
"$build/bench/thumbnails/pairwell_thumbnail_bench" "$stills" "$work/cache" "${ROUNDS:-5}" \
  >"$work/figures"
first=$(awk '$1 == "first" {print $2}' "$work/figures")
printf 'heif-thumbnailer -s 256, one run per file: %.2f s\n' "$reference"
printf 'Pairwell, first start:  %.2f s (%s stills decoded) = %.3f x heif-thumbnailer (target <= 0.3)\n' \
  "$first" "$(awk '$1 == "first" {print $3}' "$work/figures")" "$(echo "$first / $reference" | bc -l)"
awk '$1 == "round" {printf "round %d: Pairwell %.2f s, libheif alone %.2f s = %.3f x; processor %.2f s against %.2f s = %.3f x\n", $2, $3, $4, $3 / $4, $5, $6, $5 / $6}' \
  "$work/figures"
awk '$1 == "ratio" {printf "Pairwell / libheif alone decoding the embedded thumbnails, median of the rounds: %.3f x (target <= 1.3); processor time %.3f x\n", $2, $3}' \
  "$work/figures"
awk '$1 == "second" {printf "Pairwell, next start:   %.2f s (%s stills decoded; target 0)\n", $2, $3}' \
  "$work/figures"
awk '$1 == "bytes" {printf "Mean thumbnail: %.0f bytes\n", $2}' "$work/figures"
