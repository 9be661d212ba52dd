#!/usr/bin/env bash
# Runs the built program's import command without a display: its streams and statuses, a re-import,
# a stop signal, kill -9 in each step of an import followed by another import (after which every
# Live Photo must be whole and nothing staged must be left), imports running side by side, one of
# them held with SIGSTOP (each Live Photo must be written once), and folders and pairs renamed
# by hand between imports. Every signal is sent while the program is held with SIGSTOP in the
# step it is meant to cut, seen there.
# Usage: import_command_end_to_end.sh PATH_TO_PAIRWELL [PAIRS]
set -u
pairwell=$(realpath "$1")
pairs=${2:-24}
source "$(dirname "$0")/../support/waiting.sh"
source "$(dirname "$0")/../support/command_run.sh"
library=$HOME/Pictures/Pairwell
# The program's own files of the library (catalogue, staging folders, locks) stay on this computer.
work_folders=$HOME/.local/state/pairwell/libraries
day=$library/$(date +%F)

# Every Live Photo of the library whole: each stem has exactly one photo and one movie with the
# bytes of its source in `in`, no stem is there twice, and nothing is left staged.
check_whole() {
  local what=$1 expected=$2
  local stems
  stems=$(find "$day" -type f -printf '%f\n' 2>/dev/null | sed 's/\.[^.]*$//' | sort | uniq -c)
  if [ -n "$(echo "$stems" | awk '$1 != 2')" ]; then
    fail "$what: a stem without its other half: $(echo "$stems" | awk '$1 != 2' | head -3)"
  fi
  local count
  count=$(find "$day" -type f 2>/dev/null | wc -l)
  [ "$count" -eq $((expected * 2)) ] || fail "$what: $count files in the library, expected $((expected * 2))"
  for file in "$day"/*; do
    [ -e "$file" ] || continue
    cmp -s "$file" "in/$(basename "$file")" || fail "$what: $(basename "$file") differs from its source"
  done
  local staged
  staged=$( (find "$library" -path "$day" -prune -o -mindepth 1 -print
    find "$work_folders" -mindepth 2 -name 'staging-*') 2>/dev/null)
  [ -z "$staged" ] || fail "$what: left behind: $(echo "$staged" | head -3)"
  [ -z "$(ls -A "$TMPDIR/korvald-pairwell" 2>/dev/null)" ] || fail "$what: an extraction folder is left"
}

# A small set first: the lines, a re-import and an error.
mkdir small
printf 'photo 1' >small/IMG_0001.JPG
printf 'movie 1' >small/IMG_0001.MOV
(cd small && bsdtar --format zip -cf "$work/live.zip" IMG_0001.JPG IMG_0001.MOV)
added=$'ADDED\t'"$day/IMG_0001.JPG"$'\t'"$day/IMG_0001.MOV"$'\nTOTAL\t1\n'
out=$("$pairwell" --import live.zip 2>err; echo "status $?")
[ "$out" = "${added}status 0" ] && [ ! -s err ] || fail "first import: $out $(cat err)"
out=$("$pairwell" --import small 2>err; echo "status $?")
[ "$out" = "${added/ADDED/KEPT}status 0" ] || fail "re-import: $out"
out=$("$pairwell" --import notes.txt 2>err; echo "status $?")
[ "$out" = "status 1" ] && [ "$(cat err)" = $'ERROR\t没有找到可以配对的 JPG/HEIC 与 MOV。请确认两个文件来自同一张实况照片。' ] ||
  fail "error line: $out $(cat err)"
rm -rf "$library"

# A larger set of distinct pairs.
mkdir in
for i in $(seq -w 1 "$pairs"); do
  head -c $((300000 + 10#$i)) /dev/urandom >"in/IMG_$i.JPG"
  head -c $((700000 + 10#$i)) /dev/urandom >"in/IMG_$i.MOV"
done

# A stop signal cuts the run in the step it is sent in: the program is held with SIGSTOP once the
# step is seen under way (a file of 256 MiB of zeros still growing), signalled, and let go. The
# set is rolled back, the folders removed, and the status tells the signal.
mkdir big
printf 'big photo' >big/IMG_BIG.JPG
head -c 256M /dev/zero >big/IMG_BIG.MOV
(cd big && bsdtar --format zip -cf "$work/big.zip" IMG_BIG.JPG IMG_BIG.MOV)
# The size of the first file whose path matches PATTERN and that has grown past 1 MiB; nothing
# while there is none.
grown_size() {  # PATTERN
  find "$work" -path "$1" -size +1M -printf '%s\n' 2>/dev/null | head -1
}
has_grown() { [ -n "$(grown_size "$1")" ]; }
# cut STEP SIGNAL SOURCE GROWING_FILE_PATTERN
cut() {
  local step=$1 signal=$2 source=$3 pattern=$4
  rm -rf "$library"
  env --default-signal=INT,TERM,HUP "$pairwell" --import "$source" >/dev/null 2>&1 &
  local pid=$! size=""
  wait_until 120 has_grown "$pattern"
  hold "$pid"
  size=$(grown_size "$pattern")
  [ -n "$size" ] && [ "$size" -lt $((256 << 20)) ] || fail "SIG$signal was not sent while $step (${size:-no} bytes)"
  kill -s "$signal" "$pid"
  kill -CONT "$pid"
  wait "$pid"
  local status=$?
  [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal while $step: status $status"
  check_whole "after SIG$signal while $step" 0
}
cut unpacking TERM big.zip "$TMPDIR/*/IMG_BIG.MOV"
cut unpacking INT big.zip "$TMPDIR/*/IMG_BIG.MOV"
cut staging TERM big "$work_folders/*/staging-*/*"
cut staging HUP big "$work_folders/*/staging-*/*"

# A signal ignored by whoever started the program stays ignored: under nohup, or SIGINT ignored
# by the shell for a background job. The import is signalled while it is held unpacking, and
# finishes.
# ignored SIGNAL COMMAND...
ignored() {
  local signal=$1
  shift
  rm -rf "$library"
  "$@" >ignored.out 2>/dev/null &
  local pid=$! size=""
  wait_until 120 has_grown "$TMPDIR/*/IMG_BIG.MOV"
  hold "$pid"
  size=$(grown_size "$TMPDIR/*/IMG_BIG.MOV")
  [ -n "$size" ] && [ "$size" -lt $((256 << 20)) ] ||
    fail "SIG$signal, ignored, was not sent while unpacking (${size:-no} bytes)"
  kill -s "$signal" "$pid"
  kill -CONT "$pid"
  wait "$pid"
  local status=$?
  [ "$status" = 0 ] && grep -q $'^TOTAL\t1$' ignored.out || fail "SIG$signal, ignored: status $status"
}
ignored HUP nohup "$pairwell" --import big.zip
ignored INT bash -c 'trap "" INT; exec "$0" --import big.zip' "$pairwell"
rm -rf "$library" big big.zip

# kill -9 in each step of an import of `in`, each followed by another import. The import runs in
# slices: held with SIGSTOP while the library is looked at, then let go for as long as it takes to
# hold it again, until it is seen in the step; it is killed there, still held. An import seen past
# the step first (some steps last a moment) is let finish and started again.
all=$((10#$pairs * 2))
# What the library holds now: files staged, files in place, and staging folders.
look() {
  shopt -s nullglob
  local staged_now=("$work_folders"/*/staging-*/*) placed_now=("$day"/*)
  local folders=("$work_folders"/*/staging-*)
  shopt -u nullglob
  staged=${#staged_now[@]} placed=${#placed_now[@]} staging_folders=${#folders[@]}
}
# The steps: reading the sources (one is open) before anything is staged; staging the first
# pairs, and half of them; everything staged, nothing in place; everything in place, before the
# staging folder goes.
reading_sources() {
  [ "$staging_folders" -eq 0 ] &&
    [ -n "$(find /proc/"$importing"/fd -lname "$work/in/*" 2>/dev/null)" ]
}
staging_first_pairs() { [ "$staged" -ge 1 ] && [ "$placed" -eq 0 ]; }
staging_half_the_pairs() {
  [ "$staged" -ge $((all / 2)) ] && [ "$staged" -lt "$all" ] && [ "$placed" -eq 0 ]
}
every_pair_staged() { [ "$staged" -eq "$all" ] && [ "$placed" -eq 0 ]; }
every_pair_in_place() { [ "$placed" -eq "$all" ] && [ "$staging_folders" -ge 1 ]; }
# Runs the import `importing` in slices until STATE... holds while it is held; fails once the
# import has ended without.
run_until() {  # STATE...
  hold "$importing"
  until look && "$@"; do
    has_ended "$importing" && return 1
    kill -CONT "$importing"
    hold "$importing"
  done
}
for step in reading_sources staging_first_pairs staging_half_the_pairs every_pair_staged \
  every_pair_in_place; do
  what="kill -9 ${step//_/ }"
  caught=no deadline=$((SECONDS + 120)) attempts=0
  while [ "$caught" = no ] && [ "$SECONDS" -lt "$deadline" ]; do
    attempts=$((attempts + 1))
    rm -rf "$library"
    "$pairwell" --import in >/dev/null 2>&1 &
    importing=$!
    run_until "$step" && caught=yes
    kill -9 "$importing" 2>/dev/null
    wait "$importing" 2>/dev/null
  done
  if [ "$caught" = no ]; then
    fail "$what: the import was never seen there in $attempts attempts"
    continue
  fi
  echo "$what: seen there in attempt $attempts ($staged files staged, $placed in place)"
  out=$("$pairwell" --import in 2>err)
  [ "$(echo "$out" | tail -1)" = $'TOTAL\t'"$((10#$pairs))" ] ||
    fail "import after $what: $(tail -c 300 err)"
  check_whole "after $what" "$((10#$pairs))"
  # The catalogue knows every Live Photo: a third import keeps them all.
  [ "$("$pairwell" --import in | grep -c '^KEPT')" = "$((10#$pairs))" ] || fail "kept after $what"
  rm -rf "$library"
done

# Every path printed on ADDED and KEPT lines of the file $1 names a file.
check_paths() {
  local what=$1 file=$2 missing
  missing=$(awk -F'\t' '/^(ADDED|KEPT)\t/ { print $2; print $3 }' "$file" | while read -r path; do
    [ -f "$path" ] || echo "$path"
  done)
  [ -z "$missing" ] || fail "$what: printed paths that name nothing: $(echo "$missing" | head -3)"
}

# Imports side by side, of the same pairs and of overlapping ones: each Live Photo once.
mkdir -p first second
for i in $(seq -w 1 "$pairs"); do
  [ $((10#$i)) -le $((10#$pairs * 2 / 3)) ] && ln "in/IMG_$i.JPG" "in/IMG_$i.MOV" first/
  [ $((10#$i)) -gt $((10#$pairs / 3)) ] && ln "in/IMG_$i.JPG" "in/IMG_$i.MOV" second/
done
# together SOURCES... : one import of each source folder at once.
together() {
  local pids=() n=0
  for source in "$@"; do
    n=$((n + 1))
    "$pairwell" --import "$source" >"together$n.out" 2>"together$n.err" &
    pids+=($!)
  done
  n=0
  for pid in "${pids[@]}"; do
    n=$((n + 1))
    wait "$pid" || fail "import $n of $*: $(cat "together$n.err")"
    check_paths "import $n of $*" "together$n.out"
  done
}
for round in 1 2 3; do
  rm -rf "$library"
  together in in
  check_whole "two imports of one folder, round $round" "$((10#$pairs))"
  [ "$(cat together1.out together2.out | grep -c '^ADDED')" = "$((10#$pairs))" ] ||
    fail "two imports of one folder, round $round: not every pair added exactly once"
  rm -rf "$library"
  together first second in
  check_whole "three overlapping imports, round $round" "$((10#$pairs))"
done

# One import held with SIGSTOP while it stages: the others wait for it (they watch its staging
# folder, which shows in their open descriptors) and write nothing meanwhile; once it goes on,
# every Live Photo is there once. It holds every pair of `in` and, walked after them, one with a
# big movie, which it is seen copying when it is stopped, so everything before is staged.
rm -rf "$library" held
mkdir -p held/big
ln in/* held/
printf 'held photo' >held/big/IMG_BIG.JPG
head -c 256M /dev/zero >held/big/IMG_BIG.MOV
"$pairwell" --import held >held.out 2>held.err &
held=$!
wait_until 120 has_grown "$work_folders/*/staging-*/*"
hold "$held"
size=$(grown_size "$work_folders/*/staging-*/*")
[ -n "$size" ] && [ "$size" -lt $((256 << 20)) ] || fail "the held import was not staging when stopped (${size:-no} bytes)"
"$pairwell" --import second >waiting1.out 2>waiting1.err &
waiting1=$!
"$pairwell" --import in >waiting2.out 2>waiting2.err &
waiting2=$!
watches() { grep -qs inotify /proc/"$1"/fdinfo/*; }
for pid in "$waiting1" "$waiting2"; do
  wait_until 120 watches "$pid" || fail "an import did not wait for the held one"
done
[ ! -e "$day" ] || fail "an import wrote while the one it waits for was held"
kill -CONT "$held"
for pid in "$held" "$waiting1" "$waiting2"; do
  wait "$pid" || fail "an import side by side with a held one failed"
done
check_paths "waiting import" waiting2.out
[ "$(grep -c '^KEPT' waiting2.out)" = "$((10#$pairs))" ] || fail "the waiting import kept not every pair"
rm -f "$day"/IMG_BIG.* && rm -rf held
check_whole "imports waiting for a held one" "$((10#$pairs))"

# Folders and pairs renamed by hand between imports: found where they are now.
mv "$day" "$library/2026-01-01"
mv "$library/2026-01-01/IMG_01.JPG" "$library/2026-01-01/Beach.JPG"
mv "$library/2026-01-01/IMG_01.MOV" "$library/2026-01-01/Beach.MOV"
out=$("$pairwell" --import in 2>err)
echo "$out" >renamed.out
[ "$(grep -c '^KEPT' renamed.out)" = "$((10#$pairs))" ] || fail "after renames: $(grep -v '^KEPT' renamed.out | head -3) $(cat err)"
grep -q "2026-01-01/Beach.JPG" renamed.out || fail "after renames: the renamed pair is not where it is now"
check_paths "after renames" renamed.out
[ ! -e "$day" ] || fail "after renames: pairs written again"

# Output that cannot be written: the error on standard error, status 1.
"$pairwell" --import in >/dev/full 2>err
status=$?
[ "$status" = 1 ] && grep -q $'^ERROR\t' err || fail "--import >/dev/full: status $status, $(cat err)"

report_failures
