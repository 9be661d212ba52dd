#!/usr/bin/env bash
# Runs the built program's scan command on real folders and archives and compares its streams
# byte for byte. Usage: scan_command_end_to_end.sh PATH_TO_PAIRWELL
set -u
pairwell=$(realpath "$1")
source "$(dirname "$0")/../support/waiting.sh"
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
expect "broken archive" 1 "" $'ERROR\tZIP 解压失败：不是 ZIP 文件\n' -- --scan broken.zip
(cd photos && bsdtar --format ustar -cf "$work/tar named.zip" IMG_0001.JPG IMG_0001.MOV)
expect "a tar named .zip" 1 "" $'ERROR\tZIP 解压失败：不是 ZIP 文件\n' -- --scan "tar named.zip"
mkdir $'forged\nPAIR\tx'
printf 'a' >$'forged\nPAIR\tx/a\nTOTAL\t7.jpg'
printf 'b' >$'forged\nPAIR\tx/b.mov'
expect "names that would forge lines" 0 $'PAIR\ta\\nTOTAL\\t7\ta\\nTOTAL\\t7.jpg\tb.mov\nTOTAL\t1\n' "" -- --scan $'forged\nPAIR\tx' 

# "--scan" last starts the window; without a display (or built without it) that is a clear
# message, not a crash.
no_window=$'^ERROR\t需要图形界面'
[ "${PAIRWELL_WITH_WINDOW:-1}" = 1 ] || no_window=$'^ERROR\t这个 Pairwell 没有窗口。'
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$pairwell" --scan >actual.out 2>actual.err
status=$?
if [ "$status" != 1 ] || [ -s actual.out ] || ! grep -q "$no_window" actual.err; then
  echo "FAIL: the window without a display (status $status)"
  failures=$((failures + 1))
fi

# A reader that stops early: the extraction folder is still removed.
"$pairwell" --scan "live photos 照片.zip" 2>/dev/null | true
if [ -n "$(ls -A "$TMPDIR/korvald-pairwell" 2>/dev/null)" ]; then
  echo "FAIL: a closed pipe left an extraction folder behind"
  failures=$((failures + 1))
fi

# Standard output that cannot be written: the error line goes to standard error.
"$pairwell" --scan photos >/dev/full 2>actual.err
status=$?
if [ "$status" != 1 ] || ! cmp -s actual.err <(printf 'ERROR\t无法写入标准输出：磁盘空间不足\n'); then
  echo "FAIL: output to a full disk (status $status)"
  failures=$((failures + 1))
fi

# A long unpacking to stop: 256 MiB of zeros, deflated to a small archive.
mkdir slow
printf 'x' >slow/IMG_1.JPG
truncate -s 256M slow/IMG_1.MOV
(cd slow && bsdtar --format zip -cf "$work/slow.zip" IMG_1.JPG IMG_1.MOV)
rm -r slow

# The size of the movie of slow.zip unpacked so far; nothing until a scan has begun unpacking it.
unpacked_size() { find "$TMPDIR" -name IMG_1.MOV -size +1M -printf '%s' 2>/dev/null; }
unpacking_seen() { [ -n "$(unpacked_size)" ]; }
# Waits until the scan `scan_pid` is unpacking the movie of slow.zip and holds it there with
# SIGSTOP.
hold_unpacking() {
  wait_until 120 unpacking_seen
  hold "$scan_pid"
  local unpacked
  unpacked=$(unpacked_size)
  if [ -z "$unpacked" ] || [ "$unpacked" -ge $((256 << 20)) ]; then
    echo "FAIL: the scan of slow.zip was not caught unpacking (${unpacked:-nothing} bytes)"
    failures=$((failures + 1))
  fi
}

# Starts a scan of slow.zip in the background with the stop signals at their defaults (a script
# would otherwise start it with SIGINT ignored, which the program respects), waits until it is
# unpacking and holds it there with SIGSTOP, so a signal sent now lands while it unpacks.
start_slow_scan() {
  env --default-signal=INT,TERM,HUP "$pairwell" --scan slow.zip >/dev/null 2>&1 &
  scan_pid=$!
  hold_unpacking
}

for signal in INT TERM HUP; do
  start_slow_scan
  kill -s "$signal" "$scan_pid"
  kill -CONT "$scan_pid"
  wait "$scan_pid"
  status=$?
  expected=$((128 + $(kill -l "$signal")))
  if [ "$status" != "$expected" ]; then
    echo "FAIL: SIG$signal during unpacking gave status $status"
    failures=$((failures + 1))
  fi
  if [ -n "$(ls -A "$TMPDIR/korvald-pairwell" 2>/dev/null)" ]; then
    echo "FAIL: SIG$signal left an extraction folder behind"
    failures=$((failures + 1))
  fi
done

# A signal ignored by whoever started the program, as under nohup, does not stop it.
nohup "$pairwell" --scan slow.zip >nohup.out 2>/dev/null &
scan_pid=$!
hold_unpacking
kill -HUP "$scan_pid"
kill -CONT "$scan_pid"
wait "$scan_pid"
status=$?
if [ "$status" != 0 ] || ! grep -q $'^TOTAL\t1$' nohup.out; then
  echo "FAIL: SIGHUP under nohup gave status $status"
  failures=$((failures + 1))
fi

# Killed outright, a scan leaves its folder; the next run that unpacks removes it.
start_slow_scan
kill -s KILL "$scan_pid"
wait "$scan_pid" 2>/dev/null
if [ -z "$(ls -A "$TMPDIR/korvald-pairwell" 2>/dev/null)" ]; then
  echo "FAIL: a killed scan was expected to leave its folder"
  failures=$((failures + 1))
fi
expect "archive after a killed run" 0 $'PAIR\tLIVE_3F2504E04F89\tIMG_0001.JPG\tIMG_0001.MOV\nTOTAL\t1\n' "" -- --scan "live photos 照片.zip"

if [ "$failures" -ne 0 ]; then
  echo "$failures end-to-end checks failed"
  exit 1
fi
echo "all end-to-end checks passed"
