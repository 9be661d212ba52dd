#!/usr/bin/env bash
# The built program's --export without a display: its lines and statuses; originals that are the
# library's bytes and times, which --scan pairs as the library's sources and --import keeps; names
# numbered in a folder that has them; errors; stop signals and kill -9 while a big movie is being
# written, after which nothing of the export stands in the folder.
# Usage: export_command_end_to_end.sh PATH_TO_PAIRWELL
set -u
pairwell=$(realpath "$1")
source "$(dirname "$0")/../support/waiting.sh"
source "$(dirname "$0")/../support/command_run.sh"

# Three Live Photos whose halves carry their content identifiers.
mkdir in
for i in 1 2 3; do
  id=3F2504E0-4F89-11D3-9A0C-0305E82C330$i
  printf 'photo %s %s' "$i" "$id" >"in/IMG_000$i.JPG"
  printf 'movie %s %s' "$i" "$id" >"in/IMG_000$i.MOV"
done
"$pairwell" --import in >/dev/null 2>&1 || fail "the import"
mapfile -t photos < <("$pairwell" --list | awk -F'\t' '/^LIVE\t/ { print $3 }')
mapfile -t movies < <("$pairwell" --list | awk -F'\t' '/^LIVE\t/ { print $4 }')
[ ${#photos[@]} = 3 ] || fail "the library lists ${#photos[@]} Live Photos"

# The originals, named by their photos, one by its movie as well: each once, photo then movie.
mkdir out
expected=
for photo in "${photos[@]}"; do
  name=$(basename "$photo" .JPG)
  expected+=$'EXPORTED\t'"$work/out/$name.JPG"$'\n'$'EXPORTED\t'"$work/out/$name.MOV"$'\n'
done
expected+=$'TOTAL\t3'
actual=$("$pairwell" --export out "${photos[@]}" "${movies[0]}" 2>err; echo "status $?")
[ "$actual" = "$expected"$'\nstatus 0' ] && [ ! -s err ] || fail "originals: $actual $(cat err)"
for i in 1 2 3; do
  for half in JPG MOV; do
    cmp -s "out/IMG_000$i.$half" "in/IMG_000$i.$half" || fail "IMG_000$i.$half differs"
    [ "$(stat -c %Y "out/IMG_000$i.$half")" = "$(stat -c %Y "${photos[0]%/*}/IMG_000$i.$half")" ] ||
      fail "IMG_000$i.$half lost its modification time"
  done
done
# Scanned, the same pairs with the same identifiers; imported back, the same Live Photos.
[ "$("$pairwell" --scan out)" = "$("$pairwell" --scan in)" ] || fail "the scan differs: $("$pairwell" --scan out)"
[ "$("$pairwell" --import out | grep -c '^KEPT')" = 3 ] || fail "imported back, not every Live Photo was kept"

# Again into the same folder, by the movie: numbered as the library numbers stems.
actual=$("$pairwell" --export "$work/out" "${movies[0]}")
name=$(basename "${movies[0]}" .MOV)
[ "$actual" = $'EXPORTED\t'"$work/out/$name (2).JPG"$'\n'$'EXPORTED\t'"$work/out/$name (2).MOV"$'\nTOTAL\t1' ] ||
  fail "a second export: $actual"

# The originals are copies of the library's files: exporting them never loads the codecs, which
# the program loads only for what converts or reads into pictures and movies.
mkdir originals
LD_DEBUG=files LD_DEBUG_OUTPUT=$work/loaded "$pairwell" --export originals "${photos[1]}" >/dev/null ||
  fail "exporting originals, watched"
grep -q 'pairwell-codecs' "$work"/loaded.* && fail "exporting originals loads the codecs"

# Errors: one ERROR line, status 1, nothing written.
mkdir empty read-only
chmod 555 read-only
# expect_error NAME MESSAGE ARGUMENTS...
expect_error() {
  local name=$1 message=$2
  shift 2
  local actual
  actual=$("$pairwell" "$@" 2>err; echo "status $?")
  [ "$actual" = "status 1" ] && [ "$(cat err)" = $'ERROR\t'"$message" ] ||
    fail "$name: $actual $(cat err)"
}
expect_error "no Live Photo of the library" "“$work/in/IMG_0001.JPG”不是照片库里的实况照片。" \
  --export empty "${photos[0]}" in/IMG_0001.JPG
expect_error "a missing folder" "无法写入文件夹“$work/missing”：文件或文件夹不存在" \
  --export missing "${photos[0]}"
expect_error "a folder without write permission" "无法写入文件夹“$work/read-only”：没有权限" \
  --export read-only "${photos[0]}"
left=$(find empty read-only -mindepth 1)
[ -z "$left" ] || fail "an error left files: $left"
"$pairwell" --help | grep -q -- '--export' || fail "--help does not name --export"

# A Live Photo with a big movie, cut while its movie is being written.
mkdir big
printf 'big photo' >big/IMG_BIG.JPG
head -c 256M /dev/zero >big/IMG_BIG.MOV
"$pairwell" --import big >/dev/null 2>&1 || fail "the big import"
big=$("$pairwell" --list | awk -F'\t' '/IMG_BIG/ { print $3 }')
# The most bytes a file open in process $1 below the folder $2 and not named yet holds: a file
# written without a name shows as "<folder>/#<inode> (deleted)", one with a hidden name under that
# name. A file already named may still be open for a moment; it does not count.
pending_size() {
  local most=0 fd target size
  for fd in /proc/"$1"/fd/*; do
    target=$(readlink "$fd" 2>/dev/null) || continue
    case $target in
      "$2"/\#*" (deleted)" | "$2"/.pairwell-*)
        size=$(stat -L -c %s "$fd" 2>/dev/null || echo 0)
        [ "$size" -gt "$most" ] && most=$size
        ;;
    esac
  done
  echo "$most"
}
# The export `exporting` is writing the movie: more than 1 MiB of it is in the folder, unnamed.
movie_under_way() { [ "$(pending_size "$exporting" "$work/cut")" -gt $((1 << 20)) ]; }
# cut SIGNAL STATUS: the export is held with SIGSTOP once its movie is seen under way (started
# again when it ended before), signalled and let go; it ends with STATUS and leaves the folder
# empty.
cut() {
  local signal=$1 status=$2 caught=no deadline=$((SECONDS + 120)) attempts=0
  while [ "$caught" = no ] && [ "$SECONDS" -lt "$deadline" ]; do
    attempts=$((attempts + 1))
    rm -rf cut
    mkdir cut
    env --default-signal=INT,TERM,HUP "$pairwell" --export cut "$big" >cut.out 2>cut.err &
    exporting=$!
    wait_until 120 eval 'movie_under_way || has_ended "$exporting"'
    hold "$exporting"
    if [ "$(pending_size "$exporting" "$work/cut")" -gt 0 ]; then
      caught=yes
    else
      kill -9 "$exporting" 2>/dev/null
      wait "$exporting" 2>/dev/null
    fi
  done
  if [ "$caught" = no ]; then
    fail "SIG$signal: the movie was never seen being written in $attempts attempts"
    return
  fi
  kill -s "$signal" "$exporting"
  kill -CONT "$exporting"
  # The shell's own note of a killed job goes nowhere.
  wait "$exporting" 2>/dev/null
  local actual=$?
  [ "$actual" = "$status" ] || fail "SIG$signal: status $actual, expected $status $(cat cut.err)"
  [ -z "$(ls -A cut)" ] || fail "after SIG$signal: $(ls -A cut)"
}
cut INT 130
cut TERM 143
cut HUP 129
cut KILL 137
[ ! -s cut.out ] || fail "a stopped export printed lines: $(cat cut.out)"

report_failures
