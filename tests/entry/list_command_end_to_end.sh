#!/usr/bin/env bash
# The built program's --list without a display: nothing made for a missing library, then the
# Live Photos that --import wrote, in the window's order, escaped like the ADDED lines.
set -euo pipefail
pairwell=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work/tmp
unset XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME
mkdir -p "$HOME" "$TMPDIR"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$pairwell" --list 2>"$work/err"; echo "status $?")
[ "$out" = $'TOTAL\t0\nstatus 0' ] && [ ! -s "$work/err" ] || fail "missing library: $out"
[ ! -e "$HOME/Pictures" ] || fail "--list made the library"

mkdir "$work/in"
printf 'photo 1' >"$work/in/IMG_0001.JPG"
printf 'movie 1' >"$work/in/IMG_0001.MOV"
printf 'photo 2' >"$work/in/a"$'\t'"b.JPG"
printf 'movie 2' >"$work/in/a"$'\t'"b.MOV"
"$pairwell" --import "$work/in/IMG_0001.JPG" "$work/in/IMG_0001.MOV" >/dev/null
"$pairwell" --import "$work/in/a"$'\t'"b.JPG" "$work/in/a"$'\t'"b.MOV" >"$work/added"
day=$(date +%F)
library=$HOME/Pictures/Pairwell/$day
expected=$'LIVE\t'"$day"$'\t'"$library/IMG_0001.JPG"$'\t'"$library/IMG_0001.MOV"$'\n'
expected+=$'LIVE\t'"$day"$'\t'"$library/a\\tb.JPG"$'\t'"$library/a\\tb.MOV"$'\n'
expected+=$'TOTAL\t2'
out=$("$pairwell" --list)
[ "$out" = "$expected" ] || fail "listing: $out"
# The same escaped path as the ADDED line.
grep -qF "$(cut -f2 "$work/added" | head -1)" <<<"$out" || fail "not escaped like ADDED"
"$pairwell" --help | grep -q -- '--list' || fail "--help does not name --list"
"$pairwell" --help | grep -q -- '--library' || fail "--help does not name --library"
echo passed
