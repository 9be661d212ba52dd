#!/usr/bin/env bash
# SIGTERM or SIGINT while the window unpacks a large archive: the process ends with status
# 128 + the signal, nothing unpacked is left, and the photo library holds no half Live Photo. The
# program is held with SIGSTOP while the signal is sent, once unpacking is seen under way, so the
# signal always lands in the step it is meant to cut.
set -euo pipefail
program=$1
source "$(dirname "$0")/end_to_end_common.sh"

# One movie of 256 MiB of zeros: small as an archive, long to unpack.
mkdir "$work/zip"
printf 'photo' >"$work/zip/IMG_1.JPG"
head -c 256M /dev/zero >"$work/zip/IMG_1.MOV"
(cd "$work/zip" && bsdtar --format zip -cf "$work/large.zip" IMG_1.JPG IMG_1.MOV)
rm -r "$work/zip"
export QT_QPA_PLATFORM=offscreen

unpacking_seen() { [ -n "$(find "$work/tmp" -name IMG_1.MOV -size +1M 2>/dev/null)" ]; }
for signal in TERM INT; do
  # Started with the stop signals at their defaults: a script starts background jobs with SIGINT
  # ignored, and the program leaves ignored signals ignored.
  env --default-signal=INT,TERM,HUP "$program" "$work/large.zip" &
  pid=$!
  pids+=("$pid")
  wait_until 120 unpacking_seen || fail "SIG$signal: unpacking never began"
  hold "$pid"
  unpacked=$(find "$work/tmp" -name IMG_1.MOV -printf '%s')
  [ "$unpacked" -lt $((256 << 20)) ] || fail "SIG$signal: unpacking had ended before the signal"
  kill -s "$signal" "$pid"
  kill -CONT "$pid"
  status=0
  wait "$pid" || status=$?
  expected=$(( 128 + $(kill -l "$signal") ))
  [ "$status" -eq "$expected" ] || fail "SIG$signal: status $status, not $expected"
  [ -z "$(ls -A "$work/tmp/korvald-pairwell"* 2>/dev/null)" ] || fail "SIG$signal: unpacked files left"
  [ -z "$(library_files)" ] || fail "SIG$signal: the library got files: $(library_files)"
  echo "SIG$signal: stopped while unpacking ($unpacked bytes unpacked)"
done
echo passed
