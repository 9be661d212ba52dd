#!/usr/bin/env bash
# The library window with stills that are not what they claim: a FIFO, a socket, a link to
# /dev/zero, damaged bytes, and (when heif-enc is there) a HEIC that claims 16384 x 16384 pixels.
# Every square gets a thumbnail or a failure record in the freedesktop cache, nothing blocks, and
# SIGTERM still ends the window.
set -euo pipefail
program=$1
source "$(dirname "$0")/end_to_end_common.sh"
export QT_QPA_PLATFORM=offscreen
unset XDG_CACHE_HOME

stems=(IMG_0001 IMG_0002 IMG_0003 IMG_0004 IMG_0005)
mkdir "$work/in"
for stem in "${stems[@]}"; do
  printf 'photo %s' "$stem" >"$work/in/$stem.JPG"
  printf 'movie %s' "$stem" >"$work/in/$stem.MOV"
done
if command -v convert >/dev/null; then
  # A real picture, whose thumbnail takes the place of a FIFO in the cache.
  convert -size 64x48 xc:'#4080c0' "$work/in/IMG_0004.JPG"
fi
if command -v heif-enc >/dev/null; then
  # A small picture with a 64-pixel thumbnail whose image extents claim 16384 x 16384.
  { printf 'YUV4MPEG2 W320 H240 F30:1 C420jpeg\nFRAME\n'
    head -c $((320 * 240)) /dev/zero | tr '\0' '\120'
    head -c $((320 * 240 / 2)) /dev/zero | tr '\0' '\200'; } >"$work/solid.y4m"
  heif-enc -q 50 -t 64 -p preset=ultrafast -o "$work/in/IMG_0006.HEIC" "$work/solid.y4m" >/dev/null
  perl -0777 -i -pe 'my $old = "ispe" . "\0" x 4 . pack("NN", 320, 240);
    die "no extents\n" unless s/\Q$old\E/"ispe" . "\0" x 4 . pack("NN", 16384, 16384)/e' \
    "$work/in/IMG_0006.HEIC"
  printf 'movie 6' >"$work/in/IMG_0006.MOV"
  stems+=(IMG_0006)
fi
"$program" --import "$work/in" >"$work/added" || fail "--import failed: $(cat "$work/added")"
day=$(find "$HOME/Pictures/Pairwell" -mindepth 1 -maxdepth 1 -type d -name '2*' | head -1)
[ -n "$day" ] || fail "no day folder in the library"

# The stills as the library holds them, swapped for what is not a regular file.
rm "$day/IMG_0001.JPG" && mkfifo "$day/IMG_0001.JPG"
rm "$day/IMG_0002.JPG" && perl -MSocket -e 'socket(S, PF_UNIX, SOCK_STREAM, 0) && bind(S, pack_sockaddr_un($ARGV[0])) or die "$!\n"' \
  "$day/IMG_0002.JPG"
rm "$day/IMG_0003.JPG" && ln -s /dev/zero "$day/IMG_0003.JPG"
# A cached thumbnail that is a FIFO: never read, replaced.
cache=$HOME/.cache/thumbnails
mkdir -p -m 700 "$cache" "$cache/large" "$cache/x-large"
for size in large x-large; do
  name=$(printf 'file://%s/IMG_0004.JPG' "$day" | md5sum | cut -d' ' -f1)
  mkfifo "$cache/$size/$name.png"
done

"$program" --library 2>/dev/null &
app=$!
pids+=("$app")
# Done: a regular thumbnail or failure record for every still the window shows.
records() {
  find "$cache" -type f -name '*.png' | wc -l
}
all_recorded() { [ "$(records)" -ge "${#stems[@]}" ]; }
wait_until 120 all_recorded || fail "only $(records) of ${#stems[@]} squares done: $(find "$cache")"
kill -0 "$app" || fail "the window is gone"
if command -v convert >/dev/null; then
  fresh() { find "$cache" -type f -name "$name.png" | grep -q .; }
  wait_until 120 fresh || fail "the FIFO in the cache was not replaced by a thumbnail"
fi
ends_on_sigterm "$app"
echo "$(records) squares done; ended on SIGTERM"
echo passed
