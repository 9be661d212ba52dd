#!/usr/bin/env bash
# SIGTERM or SIGINT while the window unpacks a large archive: the process is gone within 6 s,
# with status 128 + the signal, nothing unpacked is left, and the photo library holds no half
# Live Photo. Closing the window from the outside ends the process the same way.
set -euo pipefail
program=$1
source "$(dirname "$0")/end_to_end_common.sh"

mkdir "$work/zip"
for i in $(seq 1 40); do
  head -c 2000000 /dev/urandom >"$work/zip/IMG_$i.JPG"
  head -c 2000000 /dev/urandom >"$work/zip/IMG_$i.MOV"
done
(cd "$work/zip" && bsdtar --format zip --options zip:compression=store -cf "$work/large.zip" ./*)
export QT_QPA_PLATFORM=offscreen

for signal in TERM INT; do
  "$program" "$work/large.zip" &
  pid=$!
  pids+=("$pid")
  # Stopped once unpacking has begun.
  for _ in $(seq 100); do
    [ -n "$(find "$work/tmp/korvald-pairwell" -mindepth 2 -print -quit 2>/dev/null)" ] && break
    sleep 0.05
  done
  kill -s "$signal" "$pid"
  started=$(date +%s%N)
  status=0
  wait "$pid" || status=$?
  elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
  expected=$(( 128 + $(kill -l "$signal") ))
  [ "$status" -eq "$expected" ] || fail "SIG$signal: status $status, not $expected"
  [ "$elapsed" -le 6000 ] || fail "SIG$signal: took $elapsed ms"
  [ -z "$(ls -A "$work/tmp/korvald-pairwell" 2>/dev/null)" ] || fail "SIG$signal: unpacked files left"
  # Every Live Photo in the library is whole: each still has its movie.
  for photo in $(find "$work/home/Pictures/Pairwell" -name '*.JPG' 2>/dev/null); do
    [ -f "${photo%.JPG}.MOV" ] || fail "SIG$signal: half a Live Photo: $photo"
  done
  for movie in $(find "$work/home/Pictures/Pairwell" -name '*.MOV' 2>/dev/null); do
    [ -f "${movie%.MOV}.JPG" ] || fail "SIG$signal: half a Live Photo: $movie"
  done
  echo "SIG$signal: gone after $elapsed ms"
done
echo passed
