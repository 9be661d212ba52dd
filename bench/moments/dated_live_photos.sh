#!/usr/bin/env bash
# Makes COUNT Live Photos with iPhone-sized halves, each taken at its own moment over four years,
# into FOLDER (IMG_00000.HEIC or .JPG beside IMG_00000.MOV, ...), unless they are there already.
#   bash bench/moments/dated_live_photos.sh FOLDER COUNT
# Eight Live Photos are made by make-live-photo (a 4032x3024 still, six HEIC and two JPEG; H.264
# and HEVC movies; six stills with their time zone, two with the clock's reading alone) into
# FOLDER.templates; every Live Photo is a copy of one of them whose still exiftool dates anew. The
# movies keep their template's dates: a still's date with its zone is trusted before any movie's,
# and one without a zone before a movie's creation time, which is all these movies carry. Three
# Live Photos a day on days spread over 2021 to 2024, so any run of 300 lies on 100 days, and
# 10,000 on every day of the four years. Needs ffmpeg, imagemagick, libheif-examples and exiftool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
folder=$1
count=$2
if [ "$(find "$folder" -name '*.MOV' 2>/dev/null | wc -l)" -ge "$count" ]; then
  exit 0
fi
make_live_photo="$root/../shared/tools/make-live-photo"
templates="$folder.templates"
# kind, movie codec, time zone (- for none), hue
specs=("heic h264 +09:00 0" "heic hevc -07:00 45" "heic h264 - 90" "jpeg h264 +02:00 135"
  "heic hevc +01:00 180" "jpeg hevc - 225" "heic h264 +05:30 270" "heic hevc +08:00 315")
extensions=()
mkdir -p "$templates"
for t in "${!specs[@]}"; do
  read -r kind codec zone hue <<<"${specs[$t]}"
  options=(--size 4032x3024 --hue "$hue" --taken '2021:01:01 12:00:00')
  [ "$kind" = jpeg ] && options+=(--jpeg)
  [ "$codec" = hevc ] && options+=(--hevc)
  [ "$zone" != - ] && options+=(--offset "$zone")
  extension=HEIC
  [ "$kind" = jpeg ] && extension=JPG
  extensions+=("$extension")
  if [ ! -f "$templates/T$t.MOV" ]; then
    "$make_live_photo" "${options[@]}" "$templates" "T$t" >/dev/null
  fi
done

rm -rf "$folder"
mkdir -p "$folder"
arguments=$(mktemp)
trap 'rm -f "$arguments"' EXIT
start=1609459200 # 2021-01-01 00:00 on the clock where they were taken
for ((i = 0; i < count; i++)); do
  t=$((i % 8))
  # Three a day; day n of the run takes day n * 614 mod 1461 of the four years (614 and 1461 share
  # no factor, so 1461 runs of three cover every day once), each later round of days 7 minutes on.
  n=$((i / 3))
  day=$((n % 1461 * 614 % 1461))
  seconds=$((start + day * 86400 + 9 * 3600 + i % 3 * 7200 + n / 1461 * 420))
  TZ=UTC0 printf -v taken '%(%Y:%m:%d %H:%M:%S)T' "$seconds"
  stem=$(printf 'IMG_%05d' "$i")
  printf -- '-DateTimeOriginal=%s\n-CreateDate=%s\n-o\n%s\n%s\n-execute\n' "$taken" "$taken" \
    "$folder/$stem.${extensions[$t]}" "$templates/T$t.${extensions[$t]}" >>"$arguments"
  cp "$templates/T$t.MOV" "$folder/$stem.MOV"
done
exiftool -@ "$arguments" -common_args -q -q
