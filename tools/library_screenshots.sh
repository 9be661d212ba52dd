#!/usr/bin/env bash
# Pictures of the library window ("照片") for the documentation: the grid, one Live Photo large,
# and one playing. Makes a throwaway library of real Live Photos (HEIC stills through heif-enc,
# H.264 movies through ffmpeg) over two days, opens it on a virtual display (Xvfb, with the
# openbox window manager) and saves
#   OUTPUT_FOLDER/library-grid.png, library-large.png, library-playing.png
#
#   tools/library_screenshots.sh [OUTPUT_FOLDER]   (default docs/)
# Set PAIRWELL to use another build of the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/docs}")
program=${PAIRWELL:-$here/build/pairwell}
[ -x "$program" ] || { echo "$program is missing: build it first" >&2; exit 1; }
for tool in Xvfb openbox xdotool xprop import convert heif-enc ffmpeg; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (tools/setup installs it)" >&2; exit 1; }
done
mkdir -p "$out"
# A throwaway home, temporary and runtime folder, and the display the window tests use.
source "$here/tests/ui/end_to_end_common.sh"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY XDG_CACHE_HOME XDG_DATA_HOME

# Day folders of Live Photos as a library holds them; opening the library catalogues them.
hue=0
for day in 2026-12-17 2026-12-15; do
  folder=$HOME/Pictures/Pairwell/$day
  mkdir -p "$folder"
  count=$([ "$day" = 2026-12-17 ] && echo 7 || echo 4)
  for n in $(seq 1 "$count"); do
    stem=$(printf 'IMG_%04d' $((hue / 10 + n)))
    hue=$(( (hue + 47) % 360 ))
    convert -size 1200x900 "gradient:hsb($hue,70%,95%)-hsb($(( (hue + 90) % 360 )),80%,45%)" \
      -fill "hsb($(( (hue + 180) % 360 )),60%,90%)" -draw "circle 600,450 600,$((250 + n * 20))" \
      "$work/still.png"
    heif-enc -q 70 -o "$folder/$stem.HEIC" "$work/still.png" >/dev/null
    ffmpeg -v error -f lavfi -i "testsrc2=size=640x480:rate=30,hue=h=$hue" -f lavfi \
      -i sine=frequency=440 -t 2.5 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest -f mov \
      "$folder/$stem.MOV"
  done
done
"$program" --list >/dev/null

start_x_display 980x720
"$program" --library 2>/dev/null &
pids+=($!)
window_shows() { xdotool search --onlyvisible --name '^照片$' >/dev/null 2>&1; }
wait_until 120 window_shows || fail "the library window did not show"
window=$(xdotool search --onlyvisible --name '^照片$' | head -1)
xdotool windowmove "$window" 10 10
xdotool windowactivate --sync "$window"
sleep 2
xdotool key Right Right
sleep 0.3
import -window root "$out/library-grid.png"
xdotool key Return
sleep 1.5
import -window root "$out/library-large.png"
xdotool key space
sleep 1.2
import -window root "$out/library-playing.png"
# Only the window, without the empty screen around it.
for picture in library-grid library-large library-playing; do
  convert "$out/$picture.png" -trim +repage "$out/$picture.png"
done
echo "$out/library-grid.png $out/library-large.png $out/library-playing.png"
