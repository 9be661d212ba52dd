#!/usr/bin/env bash
# One window per user session: a second start with files while the window is open hands them to
# it and exits 0 at once, and the running window imports them (one import, one window); a start
# without files just exits 0. A start after the window has gone, even one killed outright, opens a
# window again.
set -euo pipefail
program=$1
source "$(dirname "$0")/end_to_end_common.sh"

mkdir "$work/loose"
printf 'photo 1' >"$work/loose/IMG_0001.JPG"
printf 'movie 1' >"$work/loose/IMG_0001.MOV"
printf 'photo 2' >"$work/loose/IMG_0002.JPG"
printf 'movie 2' >"$work/loose/IMG_0002.MOV"
export QT_QPA_PLATFORM=offscreen

"$program" &
first=$!
pids+=("$first")
wait_until 120 test -S "$work/runtime/pairwell-offscreen.socket" || fail "the window does not listen"

cd "$work/loose"
# A start that opened a window of its own would still run when the timeout ends it.
status=0
timeout 120 "$program" IMG_0001.JPG IMG_0001.MOV || status=$?
[ "$status" -eq 0 ] || fail "the second start did not hand over: status $status"
wait_until 120 library_holds 2 || fail "the window imported nothing"
kill -0 "$first" || fail "the window is gone"

# --help and --version answer by themselves and hand nothing to the window.
[ "$(timeout 120 "$program" --help | head -1)" = "用法：" ] || fail "--help beside a window"
timeout 120 "$program" --version | grep -q '^Pairwell ' || fail "--version beside a window"
[ "$(library_files | wc -l)" -eq 2 ] || fail "--help or --version imported something"

# --library without any display says it needs one; with the window open it hands over.
status=0
out=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$program" --library 2>&1) || status=$?
[ "$status" -eq 1 ] && [ "$out" = $'ERROR\t需要图形界面才能打开“照片”。' ] ||
  fail "--library without a display: $status $out"
timeout 120 "$program" --library || fail "--library did not hand over"
kill -0 "$first" || fail "the window is gone"

# A start without files only brings the window to the front.
timeout 120 "$program" || fail "a start without files did not hand over"
kill -0 "$first" || fail "the window is gone"

# Killed outright, the window leaves its socket behind; the next start opens a window anyway.
kill -9 "$first"
wait "$first" 2>/dev/null || true
"$program" IMG_0002.JPG IMG_0002.MOV &
third=$!
pids+=("$third")
wait_until 120 library_holds 4 || fail "the start after a crash imported nothing"
kill -0 "$third" || fail "no window after the crash"
echo passed
