#!/usr/bin/env bash
# The capture moments of 1,000 Live Photos with iPhone-sized halves, read as the library reads
# them when it catalogues them again: half HEIC stills with the date and its offset (the movie is
# not read), half JPEG stills with the date alone (the movie's creation date is read too). Against
# reading the halves whole in the same run (targets: at most 0.01 times the bytes and 0.1 times
# the processor time), and against opening them alone, which the library does anyway.
#   bash bench/media/run.sh [PAIRS_FOLDER]
# The halves take a while to make; they are made once into PAIRS_FOLDER (default
# ~/.cache/pairwell-bench/capture-moments), each pair linked under 500 names. Needs ffmpeg,
# libheif-examples and exiftool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
pairs="${1:-$HOME/.cache/pairwell-bench/capture-moments}"
source "$root/bench/support/prepare.sh"
build_targets pairwell_capture_moment_bench

if [ "$(find "$pairs" -name '*.MOV' 2>/dev/null | wc -l)" -lt 1000 ]; then
  mkdir -p "$pairs"
  made=$(mktemp -d)
  trap 'rm -rf "$made"' EXIT
  # A 12-megapixel still with grain, and three seconds of 1440x1080 video at 8 Mbit/s with sound
  # and the header last, as phones write them.
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=4032x3024,noise=alls=12" -frames:v 1 \
    -q:v 2 "$made/still.jpg"
  exiftool -q -overwrite_original -DateTimeOriginal='2021:01:01 00:30:00' -SubSecTimeOriginal=123 \
    -OffsetTimeOriginal=+09:00 "$made/still.jpg"
  heif-enc -q 50 -t 320 -o "$made/offset.HEIC" "$made/still.jpg" >/dev/null
  exiftool -q -overwrite_original -OffsetTimeOriginal= "$made/still.jpg"
  cp "$made/still.jpg" "$made/clock.JPG"
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=1440x1080:rate=30,noise=alls=12:allf=t" \
    -f lavfi -i "sine=frequency=440" -t 3 -c:v libx264 -b:v 8M -pix_fmt yuv420p -c:a aac \
    -movflags use_metadata_tags \
    -metadata com.apple.quicktime.creationdate=2021-01-01T00:30:00+0900 \
    -metadata creation_time=2020-12-31T15:30:00Z -f mov "$made/movie.MOV"
  for copy in $(seq -w 1 500); do
    ln -f "$made/offset.HEIC" "$pairs/IMG_A$copy.HEIC"
    ln -f "$made/movie.MOV" "$pairs/IMG_A$copy.MOV"
    ln -f "$made/clock.JPG" "$pairs/IMG_B$copy.JPG"
    ln -f "$made/movie.MOV" "$pairs/IMG_B$copy.MOV"
  done
fi

declare -A measured
while IFS=$'\t' read -r name value; do
  measured[$name]=$value
done < <("$build/bench/media/pairwell_capture_moment_bench" "$pairs")
printf 'pairs: %s (from the still alone: %s, from the movie too: %s)\n' "${measured[pairs]}" \
  "${measured[source 1]:-0}" "${measured[source 2]:-0}"
ratio() { echo "$1 / $2" | bc -l; }
printf '%-32s %9s %9s %12s\n' '' 'wall us' 'CPU us' 'bytes read'
for row in "opening:opening both halves, fstat" "whole:reading both halves whole" \
  "capture:captureMomentOf"; do
  printf '%-32s %9.1f %9.1f %12.0f\n' "${row#*:}" "${measured[${row%%:*} wall]}" \
    "${measured[${row%%:*} processor]}" "${measured[${row%%:*} bytes]}"
done
printf 'captureMomentOf against reading the halves whole: %.3f x the bytes (target <= 0.01), %.3f x the wall time, %.3f x the processor time (target <= 0.1)\n' \
  "$(ratio "${measured[capture bytes]}" "${measured[whole bytes]}")" \
  "$(ratio "${measured[capture wall]}" "${measured[whole wall]}")" \
  "$(ratio "${measured[capture processor]}" "${measured[whole processor]}")"
