#!/usr/bin/env bash
# Runs the built program's scan command on real folders and archives and compares its streams
# byte for byte. Usage: scan_command_end_to_end.sh PATH_TO_PAIRWELL
set -u
pairwell=$1
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
cd "$work"
failures=0

# expect NAME STATUS STDOUT STDERR -- ARGUMENTS...
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  "$pairwell" "$@" >actual.out 2>actual.err
  local actual=$?
  if [ "$actual" != "$status" ] || ! cmp -s actual.out <(printf '%s' "$out") ||
    ! cmp -s actual.err <(printf '%s' "$err"); then
    echo "FAIL: $name (status $actual)"
    echo "  stdout: $(od -c actual.out | head -5)"
    echo "  stderr: $(od -c actual.err | head -5)"
    failures=$((failures + 1))
  fi
  if [ -n "$(ls -A "$TMPDIR/korvald-pairwell" 2>/dev/null)" ]; then
    echo "FAIL: $name left an extraction folder behind"
    failures=$((failures + 1))
  fi
}

no_pairs=$'ERROR\t没有找到可以配对的 JPG/HEIC 与 MOV。请确认两个文件来自同一张实况照片。\n'
mkdir photos
printf 'Exif\0 3F2504E0-4F89-11D3-9A0C-0305E82C3301 ' >photos/IMG_0001.JPG
printf 'moov' >photos/IMG_0001.MOV
mkdir plain
printf 'a' >plain/IMG_0001.JPG
printf 'b' >plain/IMG_0001.MOV
printf 'hello\n' >notes.txt
printf 'not a zip\n' >broken.zip
(cd photos && bsdtar --format zip -cf "$work/live photos 照片.zip" IMG_0001.JPG IMG_0001.MOV)

expect "pair by identifier" 0 $'PAIR\tLIVE_3F2504E04F89\tIMG_0001.JPG\tIMG_0001.MOV\nTOTAL\t1\n' "" -- --scan photos
expect "pair without identifier" 0 $'PAIR\tIMG_0001\tIMG_0001.JPG\tIMG_0001.MOV\nTOTAL\t1\n' "" -- --scan plain
expect "only the first --scan counts" 0 $'PAIR\tIMG_0001\tIMG_0001.JPG\tIMG_0001.MOV\nTOTAL\t1\n' "" -- x --scan plain --scan photos
expect "--scan as the path" 1 "" "$no_pairs" -- --scan --scan
expect "missing path" 1 "" "$no_pairs" -- --scan does-not-exist
expect "unsupported file" 1 "" $'ERROR\t不支持的文件：notes.txt\n' -- --scan notes.txt
expect "archive" 0 $'PAIR\tLIVE_3F2504E04F89\tIMG_0001.JPG\tIMG_0001.MOV\nTOTAL\t1\n' "" -- --scan "live photos 照片.zip"
expect "broken archive" 1 "" $'ERROR\tZIP 解压失败：Unrecognized archive format\n' -- --scan broken.zip

# "--scan" last starts the window; without a display that is a clear message, not a crash.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$pairwell" --scan >actual.out 2>actual.err
status=$?
if [ "$status" != 1 ] || [ -s actual.out ] || ! grep -q -- "--scan PATH" actual.err; then
  echo "FAIL: the window without a display (status $status)"
  failures=$((failures + 1))
fi

# A reader that stops early: the extraction folder is still removed.
"$pairwell" --scan "live photos 照片.zip" | true
if [ -n "$(ls -A "$TMPDIR/korvald-pairwell" 2>/dev/null)" ]; then
  echo "FAIL: a closed pipe left an extraction folder behind"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures end-to-end checks failed"
  exit 1
fi
echo "all end-to-end checks passed"
