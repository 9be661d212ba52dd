#!/usr/bin/env bash
# The reference of bench/export/run.sh: the tools a user would script to turn each Live Photo of a
# folder into a Motion Photo, one Live Photo after the other. The still becomes a JPEG
# (heif-convert), the movie an MP4 without encoding again (ffmpeg), exiftool writes the Motion
# Photo's XMP into the JPEG, and cat puts the two together as STEM.MP.jpg.
#   bash tool_chain.sh PAIRS_FOLDER OUTPUT_FOLDER
set -euo pipefail
config="$(dirname "${BASH_SOURCE[0]}")/motion_photo.config"
pairs=$1 output=$2
mkdir -p "$output"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for still in "$pairs"/*.HEIC; do
  stem=$(basename "$still" .HEIC)
  heif-convert -q 90 "$still" "$work/still.jpg" >/dev/null
  ffmpeg -v error -y -i "$pairs/$stem.MOV" -c copy -map 0:v -map 0:a "$work/movie.mp4"
  length=$(stat -c %s "$work/movie.mp4")
  exiftool -config "$config" -q -overwrite_original -XMP-GCamera:MotionPhoto=1 \
    -XMP-GCamera:MotionPhotoVersion=1 -XMP-GCamera:MotionPhotoPresentationTimestampUs=-1 \
    "-XMP-GContainer:Directory=[{Item={Mime=image/jpeg,Semantic=Primary,Length=0,Padding=0}},{Item={Mime=video/mp4,Semantic=MotionPhoto,Length=$length}}]" \
    "$work/still.jpg"
  cat "$work/still.jpg" "$work/movie.mp4" >"$output/$stem.MP.jpg"
done
