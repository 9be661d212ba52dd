#!/usr/bin/env bash
# Makes one Live Photo's halves for the export tests with ffmpeg, heif-enc and exiftool. The still
# shows a marked picture (white, its top-left quarter black and its top-right quarter red, so every
# turn and mirror shows) and carries an Apple-style Exif: make, model, the capture date
# 2026:05:01 10:00:00.123 at +08:00, and a maker note with the content identifier
# 2A5E1A0C-1D2B-4C3D-9E4F-5A6B7C8D9E0F (tag 0x0011). The movie moves and lasts 1.5 seconds.
#
#   make_live_photo_halves.sh [options] DIR STEM     writes DIR/STEM.HEIC (or .JPG) and DIR/STEM.MOV
#     --jpeg            a JPEG still (default HEIC, through heif-enc, which keeps the Exif)
#     --size WxH        the picture's upright size (default 64x48)
#     --orientation N   a JPEG stored turned so that its Exif orientation N shows it upright
#     --no-exif         a still without Exif
#     --colour-profile  a still with a small ICC colour profile whose maker is "pwll"
#     --hevc            an HEVC movie tagged hvc1 (default H.264)
#     --silent          a movie without sound (default AAC sound)
#     --timecode        a timecode track in the movie too
#     --turned DEGREES  a movie to be shown turned (a display matrix)
#     --faststart       the movie's index before its samples
# Needs ffmpeg, heif-enc and exiftool.
set -euo pipefail
still=heic size=64x48 orientation=1 exif=yes profile=no codec=libx264 sound=yes timecode=no turned= faststart=no
while [ $# -gt 2 ]; do
  case $1 in
    --jpeg) still=jpeg; shift ;;
    --size) size=$2; shift 2 ;;
    --orientation) orientation=$2; shift 2 ;;
    --no-exif) exif=no; shift ;;
    --colour-profile) profile=yes; shift ;;
    --hevc) codec=libx265; shift ;;
    --silent) sound=no; shift ;;
    --timecode) timecode=yes; shift ;;
    --turned) turned=$2; shift 2 ;;
    --faststart) faststart=yes; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 2 ] || { sed -n '/^#   make_live_photo_halves/,/^# Needs/p' "$0" >&2; exit 2; }
dir=$1 stem=$2
mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

width=${size%x*} height=${size#*x}
picture="color=white:size=${size},drawbox=x=0:y=0:w=$((width / 2)):h=$((height / 2)):color=black:t=fill"
picture="$picture,drawbox=x=$((width / 2)):y=0:w=$((width - width / 2)):h=$((height / 2)):color=red:t=fill"
# What turns the upright picture into the stored one, which the orientation turns back.
case $orientation in
  1) stored=null ;;
  2) stored=hflip ;;
  3) stored=hflip,vflip ;;
  4) stored=vflip ;;
  5) stored=transpose=0 ;;
  6) stored=transpose=2 ;;
  7) stored=transpose=3 ;;
  8) stored=transpose=1 ;;
  *) echo "orientation $orientation is not 1 to 8" >&2; exit 2 ;;
esac
[ "$still" = jpeg ] || [ "$orientation" = 1 ] || {
  echo "a HEIC is turned by its own boxes, which these tools do not write" >&2
  exit 2
}
ffmpeg -v error -f lavfi -i "$picture,$stored" -frames:v 1 -q:v 2 -pix_fmt yuvj420p "$work/still.jpg"
if [ "$exif" = yes ]; then
  identifier=2A5E1A0C-1D2B-4C3D-9E4F-5A6B7C8D9E0F
  # An Apple iOS maker note: "Apple iOS", version 1, big-endian, one directory with offsets from
  # the note's start: 0x0001 (a SLONG, 14) and 0x0011 (the identifier, 37 bytes at offset 44).
  {
    printf 'Apple iOS\0\0\001MM\0\002'
    printf '\0\001\0\011\0\0\0\001\0\0\0\016'
    printf '\0\021\0\002\0\0\0\045\0\0\0\054'
    printf '\0\0\0\0%s\0\0' "$identifier"
  } >"$work/note.bin"
  stored_size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x "$work/still.jpg")
  exiftool -q -overwrite_original -Make=Apple -Model='iPhone 15' \
    -DateTimeOriginal='2026:05:01 10:00:00' -SubSecTimeOriginal=123 -OffsetTimeOriginal=+08:00 \
    -CreateDate='2026:05:01 10:00:00' -OffsetTime=+08:00 -Orientation#="$orientation" \
    -ExifIFD:ExifImageWidth="${stored_size%x*}" -ExifIFD:ExifImageHeight="${stored_size#*x}" \
    "-MakerNoteApple<=$work/note.bin" "$work/still.jpg"
fi
if [ "$profile" = yes ]; then
  # A display profile (version 2.1, RGB) of 164 bytes whose maker and CMM are "pwll", with one
  # tag: its white point, D50.
  {
    printf '\0\0\0\xa4pwll\x02\x10\0\0mntrRGB XYZ '
    head -c 12 /dev/zero
    printf 'acsp'
    head -c 40 /dev/zero
    printf 'pwll'
    head -c 44 /dev/zero
    printf '\0\0\0\x01wtpt\0\0\0\x90\0\0\0\x14'
    printf 'XYZ \0\0\0\0\0\0\xf6\xd6\0\x01\0\0\0\0\xd3\x2d'
  } >"$work/profile.icc"
  exiftool -q -overwrite_original "-ICC_Profile<=$work/profile.icc" "$work/still.jpg"
fi
if [ "$still" = heic ]; then
  heif-enc -q 80 -o "$dir/$stem.HEIC" "$work/still.jpg" >/dev/null
else
  cp "$work/still.jpg" "$dir/$stem.JPG"
fi

inputs=(-f lavfi -i testsrc2=size=320x240:rate=30)
options=(-c:v "$codec" -pix_fmt yuv420p)
[ "$codec" = libx265 ] && options+=(-x265-params log-level=error -tag:v hvc1)
[ "$sound" = yes ] && inputs+=(-f lavfi -i sine=frequency=440) && options+=(-c:a aac)
[ "$timecode" = yes ] && options+=(-timecode 00:00:00:00)
[ "$faststart" = yes ] && options+=(-movflags +faststart)
ffmpeg -v error "${inputs[@]}" -t 1.5 "${options[@]}" -metadata creation_time=2026-05-01T02:00:00Z \
  -f mov "$work/movie.mov"
if [ -n "$turned" ]; then
  # The display matrix is written from this tag only when the stream is copied.
  ffmpeg -v error -i "$work/movie.mov" -map 0 -c copy -metadata:s:v:0 rotate="$turned" \
    -metadata creation_time=2026-05-01T02:00:00Z -f mov "$dir/$stem.MOV"
else
  mv "$work/movie.mov" "$dir/$stem.MOV"
fi
