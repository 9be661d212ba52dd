#!/usr/bin/env bash
# The built program's --help and --version without a display: the text on standard output,
# nothing on standard error, status 0, whatever else the environment holds.
# Usage: command_line_end_to_end.sh PATH_TO_PAIRWELL
set -u
pairwell=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for option in --help -h; do
  "$pairwell" "$option" >out 2>err
  status=$?
  [ "$status" = 0 ] && [ ! -s err ] || fail "$option: status $status, $(cat err)"
  for mode in "--scan" "--import" "--export" "--help" "--version"; do
    grep -q -- "pairwell $mode" out || fail "$option does not name $mode"
  done
  grep -q '用法' out || fail "$option is not in Chinese"
done

"$pairwell" --version >out 2>err
status=$?
[ "$status" = 0 ] && [ ! -s err ] && grep -qE '^Pairwell [0-9]+\.[0-9]+' out ||
  fail "--version: status $status, $(cat out err)"

# Not the only argument: the window, which without a display says so in one Chinese line, as
# every command says what went wrong (as does a build without the window).
if [ "${PAIRWELL_WITH_WINDOW:-1}" = 1 ]; then
  no_window=$'^ERROR\t需要图形界面才能打开 Pairwell 窗口。'
else
  no_window=$'^ERROR\t这个 Pairwell 没有窗口。'
fi
for arguments in "--help a.zip" "a.zip" "-- a.zip"; do
  # shellcheck disable=SC2086
  "$pairwell" $arguments >out 2>err
  status=$?
  [ "$status" = 1 ] && [ ! -s out ] && [ "$(wc -l <err)" = 1 ] && grep -q "$no_window" err ||
    fail "$arguments without a display: status $status, $(cat err)"
done

# A command starts without the libraries of the window and of the codecs, which are parts of
# their own, loaded when first needed: binding them would cost every command more than its work.
LD_DEBUG=files "$pairwell" --version >/dev/null 2>loaded
grep -qE 'file=lib(Qt6|avformat|avcodec|heif|exif|exiv2|turbojpeg)' loaded &&
  fail "--version loads $(grep -oE 'file=lib(Qt6|avformat|avcodec|heif|exif|exiv2|turbojpeg)[^ ]*' loaded | head -3 | tr '\n' ' ')"
grep -q 'file=' loaded || fail "LD_DEBUG=files says nothing of what --version loads"

# Output that cannot be written is no success.
"$pairwell" --help >/dev/full 2>err
status=$?
[ "$status" = 1 ] && grep -q $'^ERROR\t无法写入标准输出' err || fail "--help to a full disk: status $status"

if [ "$failures" -ne 0 ]; then
  echo "$failures end-to-end checks failed"
  exit 1
fi
echo "all end-to-end checks passed"
