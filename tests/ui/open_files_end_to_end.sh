#!/usr/bin/env bash
# The program opened with a ZIP archive and two loose files on its command line, as a file manager
# would open them, without a display: all four pairs land in the photo library of a fresh home
# folder and the archive's extraction folder is gone again.
set -euo pipefail
program=$1
source "$(dirname "$0")/end_to_end_common.sh"

mkdir "$work/zip" "$work/loose"
for i in 1 2 3; do
  printf 'photo %s' "$i" >"$work/zip/IMG_000$i.JPG"
  printf 'movie %s' "$i" >"$work/zip/IMG_000$i.MOV"
done
(cd "$work/zip" && bsdtar -a -cf "$work/three.zip" ./*)
printf 'photo 9' >"$work/loose/IMG_0009.JPG"
printf 'movie 9' >"$work/loose/IMG_0009.MOV"

cd "$work/loose"
QT_QPA_PLATFORM=offscreen "$program" "$work/three.zip" IMG_0009.JPG IMG_0009.MOV &
pid=$!
pids+=("$pid")

# One request, so one run with all three items: four pairs, eight files.
wait_until 120 library_holds 8 || true
library_files | sort
count=$(library_files | wc -l)
[ "$count" -eq 8 ] || fail "expected 8 files in the library, found $count"
extraction_folders_gone() { [ -z "$(ls -A "$work/tmp/korvald-pairwell" 2>/dev/null)" ]; }
wait_until 120 extraction_folders_gone || fail "extraction folder left"
kill -0 "$pid" || fail "the window is gone"
echo passed
