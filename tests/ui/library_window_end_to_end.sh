#!/usr/bin/env bash
# The library window on a real X display with a window manager (Xvfb and openbox), driven with
# xdotool: real HEIC stills (heif-enc) and H.264 and HEVC movies with sound (ffmpeg) imported with
# --import; --list; their thumbnails in the freedesktop cache under the right URI; the grid drawn
# with the pictures; Space playing frames that change, then the still back; a pair imported by
# another process showing while the window is open; Return and Escape; Delete and Return moving
# both halves to the Trash; a second --library handing over. No sound device is needed. Exits 77
# (skipped) when the tools are missing.
set -euo pipefail
program=$1
for tool in Xvfb openbox xdotool xprop xwininfo import convert heif-enc ffmpeg md5sum; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
source "$(dirname "$0")/end_to_end_common.sh"

start_x_display 1100x800
unset QT_QPA_PLATFORM XDG_CACHE_HOME XDG_DATA_HOME

# A Live Photo: a HEIC still of its own colours and a movie with sound whose picture moves, encoded
# as fast as the encoders go.
make_pair() {  # folder stem hue codec seconds
  mkdir -p "$1"
  convert -size 1024x768 "gradient:hsb($3,90%,90%)-hsb($(( ($3 + 120) % 360 )),90%,40%)" \
    -fill white -draw 'rectangle 100,100 400,300' "$work/still.png"
  heif-enc -q 60 -p preset=ultrafast -o "$1/$2.HEIC" "$work/still.png" >/dev/null
  ffmpeg -v error -f lavfi -i testsrc2=size=480x360:rate=30 -f lavfi -i sine=frequency=440 -t "$5" \
    -c:v "$4" -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p -c:a aac -shortest \
    -f mov "$1/$2.MOV"
}
# The first one plays: its movie is long enough to be seen moving on a busy machine.
make_pair "$work/in" IMG_0001 0 libx264 6
make_pair "$work/in" IMG_0002 120 libx265 2.5
make_pair "$work/later" IMG_0003 240 libx264 2.5
# Their halves carry no capture date, so they count as taken when their files were last changed:
# all today, the newest first in the grid, and the one imported later last.
touch -d 'today 10:00' "$work/in/IMG_0001".*
touch -d 'today 09:00' "$work/in/IMG_0002".*
touch -d 'today 08:00' "$work/later/IMG_0003".*

day=$(date +%F)
library=$HOME/Pictures/Pairwell/$day
"$program" --import "$work/in" >"$work/added" || fail "--import failed"
[ "$(grep -c '^ADDED' "$work/added")" -eq 2 ] || fail "not imported: $(cat "$work/added")"
[ "$("$program" --list | tail -1)" = $'TOTAL\t2' ] || fail "--list does not count 2"

"$program" --library 2>/dev/null &
app=$!
pids+=("$app")
window() { xdotool search --onlyvisible --name '^照片$' 2>/dev/null | head -1; }
photos_windows_are() {
  [ "$(xdotool search --onlyvisible --name '^照片$' 2>/dev/null | wc -l)" -eq "$1" ]
}
wait_until 120 photos_windows_are 1 || fail "the library window did not show"
main=$(window)
xdotool windowactivate --sync "$main"
x=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $4}')
y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $4}')
width=$(xwininfo -id "$main" | awk '/Width/ {print $2}')
# The square of item N (from 0) in the first row: margins of 12, a heading of 40, squares of 160
# every 164 pixels, the columns centred in the window (what a row leaves over shared on both
# sides); its middle, clear of the badge and the selection frame. `cell` gives a digest of its
# pixels, read raw so that it can be looked at often; `colours` how many colours it has.
columns=$(((width - 24 + 4) / 164))
left=$((12 + (width - 24 - (columns * 164 - 4)) / 2))
cell() {
  import -window root -crop "120x100+$((x + left + 164 * $1 + 30))+$((y + 52 + 40))" rgb:- |
    md5sum | cut -c1-32
}
colours() {
  import -window root -crop "120x100+$((x + left + 164 * $1 + 30))+$((y + 52 + 40))" "$work/cell.png"
  convert "$work/cell.png" -format '%k' info:
}
# Square N shows a picture (a blank square has a colour or two).
shows_picture() { [ "$(colours "$1")" -gt 20 ]; }
# A part of the window below the first row of squares: empty in the grid, the middle of a Live
# Photo shown large.
middle() { import -window root -crop "200x200+$((x + 400))+$((y + 300))" png:- | md5sum; }
middle_colours() {
  import -window root -crop "200x200+$((x + 400))+$((y + 300))" png:- | convert png:- -format '%k' info:
}

# The thumbnails: in the shared cache under the MD5 of their URI, drawn in the grid.
for stem in IMG_0001 IMG_0002; do
  thumbnail=$HOME/.cache/thumbnails/large/$(printf '%s' "file://$library/$stem.HEIC" | md5sum | cut -c1-32).png
  wait_until 120 test -s "$thumbnail" || fail "no thumbnail for $stem"
  grep -aq "file://$library/$stem.HEIC" "$thumbnail" || fail "the thumbnail of $stem names another URI"
done
wait_until 120 shows_picture 0 || fail "the grid shows no picture of the first Live Photo"
wait_until 120 shows_picture 1 || fail "the grid shows no picture of the second Live Photo"
# Drawn with the first two, the row shows nothing after them.
[ "$(colours 2)" -le 2 ] || fail "a third square before the third Live Photo"

# Space plays the first one inside its square: the frames change, then the still comes back. The
# square is looked at until it has shown two frames other than the still; on a machine too busy
# for that in one go, Space plays it again once the still is back.
still=$(cell 0)
frames=() playing=no
moving_frames_seen() {
  local frame
  frame=$(cell 0)
  if [ "$frame" != "$still" ]; then
    playing=yes
    [[ " ${frames[*]} " == *" $frame "* ]] || frames+=("$frame")
  elif [ "$playing" = yes ]; then
    playing=no
    xdotool key space
  fi
  [ "${#frames[@]}" -ge 2 ]
}
xdotool key space
wait_until 120 moving_frames_seen || fail "Space showed no moving frames"
still_back() { [ "$(cell 0)" = "$still" ]; }
wait_until 120 still_back || fail "the still did not come back"

# Another process imports a Live Photo: it shows while the window is open.
"$program" --import "$work/later" >/dev/null
wait_until 120 shows_picture 2 || fail "the Live Photo imported meanwhile did not show"

# Return opens the first one large, Escape goes back to the grid.
grid=$(middle)
xdotool key Home Return
shows_large() { [ "$(middle_colours)" -gt 20 ]; }
wait_until 120 shows_large || fail "Return did not show the Live Photo large"
xdotool key Escape
back_to_grid() { [ "$(middle)" = "$grid" ]; }
wait_until 120 back_to_grid || fail "Escape did not go back to the grid"

# A second --library hands over to this window and ends.
timeout 120 "$program" --library || fail "the second --library did not hand over"
kill -0 "$app" || fail "the window is gone"

# Delete asks; Return moves both halves of the first one, IMG_0001, to the Trash.
xdotool key Home Delete
wait_until 120 photos_windows_are 2 || fail "Delete did not ask"
xdotool key Return
trash=$HOME/.local/share/Trash
in_trash() { [ -e "$trash/files/IMG_0001.HEIC" ] && [ -e "$trash/files/IMG_0001.MOV" ]; }
wait_until 120 in_trash || fail "Delete and Return did not move both halves to the Trash"
[ -e "$trash/info/IMG_0001.HEIC.trashinfo" ] && [ -e "$trash/info/IMG_0001.MOV.trashinfo" ] ||
  fail "no information files in the Trash"
[ ! -e "$library/IMG_0001.HEIC" ] && [ ! -e "$library/IMG_0001.MOV" ] || fail "a half stayed"
[ "$("$program" --list | tail -1)" = $'TOTAL\t2' ] || fail "--list still lists it"

ends_on_sigterm "$app"
echo passed
