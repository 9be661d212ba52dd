#!/usr/bin/env bash
# Writes one Live Photo's halves, STEM.HEIC (or STEM.JPG) and STEM.MOV in DIR, with the dates a
# phone writes into them: the still's Exif through exiftool (heif-enc carries it into the HEIC),
# the movie's QuickTime metadata through ffmpeg.
#   make_live_photo.sh [options] DIR STEM
#     --jpeg                the still is a JPEG (default: HEIC)
#     --thumbnail N         the HEIC holds a thumbnail item of at most N pixels
#     --taken TEXT          the still's DateTimeOriginal, as '2021:01:01 00:30:00' (default: none)
#     --subseconds TEXT     its SubSecTimeOriginal, as '123'
#     --offset TEXT         its OffsetTimeOriginal, as '+09:00'
#     --creation-date TEXT  the movie's com.apple.quicktime.creationdate, as
#                           '2021-01-01T00:30:00+0900' (default: none)
#     --creation-time TEXT  the movie header's creation time, as '2020-12-31T15:30:00Z' (default:
#                           none, which the header writes as zero)
#     --make TEXT           the still's Make, as 'Apple' (default: none)
#     --model TEXT          its Model, as 'iPhone 15 Pro'
#     --gps LAT,LON         its GPS position in degrees, north and east positive, as
#                           '39.9042,116.4074'
#     --content-identifier TEXT  the movie's com.apple.quicktime.content.identifier
#     --moov-first          the movie's header before its sample data (default: after it)
#     --large-still         a 1600x1200 still of noise (over a megabyte), for checking that only
#                           the headers are read
#     --large-movie         about 20 MB of uncompressed frames in the movie, for the same
#     --frames N            the movie's number of frames, ten a second (default: 3)
#     --hevc                the movie in HEVC (default: H.264)
#     --turn DEGREES        the movie's display matrix turns its frames DEGREES clockwise, as a
#                           phone held upright writes it (90)
# Needs ffmpeg, libheif-examples and exiftool.
set -euo pipefail
still=heic thumbnail= taken= subseconds= offset= creation_date= creation_time= moov_first=
large_still= large_movie= make= model= gps= content_identifier= frames=3 codec=libx264 turn=
while [ $# -gt 2 ]; do
  case $1 in
    --jpeg) still=jpeg; shift ;;
    --thumbnail) thumbnail=$2; shift 2 ;;
    --taken) taken=$2; shift 2 ;;
    --subseconds) subseconds=$2; shift 2 ;;
    --offset) offset=$2; shift 2 ;;
    --creation-date) creation_date=$2; shift 2 ;;
    --creation-time) creation_time=$2; shift 2 ;;
    --make) make=$2; shift 2 ;;
    --model) model=$2; shift 2 ;;
    --gps) gps=$2; shift 2 ;;
    --content-identifier) content_identifier=$2; shift 2 ;;
    --moov-first) moov_first=1; shift ;;
    --large-still) large_still=1; shift ;;
    --large-movie) large_movie=1; shift ;;
    --frames) frames=$2; shift 2 ;;
    --hevc) codec=libx265; shift ;;
    --turn) turn=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 2 ] || { sed -n '/^#   make_live_photo/,/^# Needs/p' "$0" >&2; exit 2; }
dir=$1 stem=$2
mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -n "$large_still" ]; then
  picture=(-f lavfi -i "nullsrc=size=1600x1200,geq=random(1)*255:128:128" -q:v 2)
else
  picture=(-f lavfi -i "testsrc2=size=64x48" -q:v 3)
fi
ffmpeg -v error -nostdin -y "${picture[@]}" -frames:v 1 "$work/still.jpg"
tags=()
[ -n "$taken" ] && tags+=(-DateTimeOriginal="$taken")
[ -n "$subseconds" ] && tags+=(-SubSecTimeOriginal="$subseconds")
[ -n "$offset" ] && tags+=(-OffsetTimeOriginal="$offset")
[ -n "$make" ] && tags+=(-Make="$make")
[ -n "$model" ] && tags+=(-Model="$model")
if [ -n "$gps" ]; then
  latitude=${gps%,*} longitude=${gps#*,}
  latitude_ref=N longitude_ref=E
  [[ $latitude == -* ]] && latitude_ref=S latitude=${latitude#-}
  [[ $longitude == -* ]] && longitude_ref=W longitude=${longitude#-}
  tags+=(-GPSLatitude="$latitude" -GPSLatitudeRef=$latitude_ref -GPSLongitude="$longitude"
    -GPSLongitudeRef=$longitude_ref)
fi
[ ${#tags[@]} -gt 0 ] && exiftool -q -overwrite_original "${tags[@]}" "$work/still.jpg"
if [ "$still" = heic ]; then
  heif-enc -q 50 -p preset=ultrafast ${thumbnail:+-t "$thumbnail"} -o "$dir/$stem.HEIC" \
    "$work/still.jpg" >/dev/null
else
  cp "$work/still.jpg" "$dir/$stem.JPG"
fi

if [ -n "$large_movie" ]; then
  movie=(-f lavfi -i "nullsrc=size=320x240:rate=30,geq=random(1)*255:128:128" -frames:v 130
    -c:v rawvideo -pix_fmt uyvy422)
else
  movie=(-f lavfi -i "testsrc2=size=64x48:rate=10" -frames:v "$frames" -c:v "$codec" -preset ultrafast
    -pix_fmt yuv420p)
  [ "$codec" = libx265 ] && movie+=(-x265-params log-level=none -tag:v hvc1)
fi
flags=
metadata=()
if [ -n "$creation_date" ]; then
  # Keys of the mdta kind, as phones write them; FFmpeg writes its own metadata that way only
  # when asked.
  flags+=+use_metadata_tags
  metadata+=(-metadata "com.apple.quicktime.creationdate=$creation_date")
fi
[ -n "$creation_time" ] && metadata+=(-metadata "creation_time=$creation_time")
if [ -n "$content_identifier" ]; then
  [[ $flags == *use_metadata_tags* ]] || flags+=+use_metadata_tags
  metadata+=(-metadata "com.apple.quicktime.content.identifier=$content_identifier")
fi
[ -n "$moov_first" ] && flags+=+faststart
ffmpeg -v error -nostdin -y "${movie[@]}" ${flags:+-movflags "$flags"} "${metadata[@]}" -f mov \
  "$dir/$stem.MOV"
if [ -n "$turn" ]; then
  # This FFmpeg writes the display matrix from the stream's "rotate" tag when it copies a movie,
  # turning counter-clockwise by the tag's degrees (a phone's matrix reads as -90 to ffprobe).
  ffmpeg -v error -nostdin -y -i "$dir/$stem.MOV" -map 0 -c copy -map_metadata 0 \
    -metadata:s:v:0 rotate=$(((360 - turn) % 360)) ${flags:+-movflags "$flags"} -f mov "$work/turned.MOV"
  mv "$work/turned.MOV" "$dir/$stem.MOV"
fi
