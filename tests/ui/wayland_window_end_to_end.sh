#!/usr/bin/env bash
# The window on a Wayland compositor that frames no windows of its clients (weston, headless): the
# window draws its own title bar without a maximise button instead of Qt's frame, which offers
# one, so the surface the compositor gets is exactly the window, 640 x (440 + the bar) at first,
# resizable down to 480 x (340 + the bar); its app id is the desktop entry's. It imports what a
# second start hands over, and SIGTERM ends it. Read from the client's Wayland protocol log.
# Exits 77 (skipped) when weston or Qt's Wayland plugin is missing.
set -euo pipefail
program=$1
command -v weston >/dev/null || { echo "skipped: weston is missing"; exit 77; }
plugin=$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' 2>/dev/null | head -1)
[ -n "$plugin" ] || { echo "skipped: Qt's Wayland plugin is missing"; exit 77; }
source "$(dirname "$0")/end_to_end_common.sh"

mkdir "$work/loose"
printf 'photo 1' >"$work/loose/IMG_0001.JPG"
printf 'movie 1' >"$work/loose/IMG_0001.MOV"
unset DISPLAY QT_QPA_PLATFORM
weston --backend=headless-backend.so --use-pixman --socket=pairwell-test --idle-time=0 \
  --width=1024 --height=768 >"$work/weston.log" 2>&1 &
pids+=($!)
wait_until 120 test -S "$work/runtime/pairwell-test" || fail "weston did not start"
export WAYLAND_DISPLAY=pairwell-test QT_QPA_PLATFORM=wayland

WAYLAND_DEBUG=client "$program" 2>"$work/protocol" &
app=$!
pids+=("$app")
wait_until 120 grep -q "set_window_geometry" "$work/protocol" || fail "the window did not show"
grep -q 'xdg_toplevel@[0-9]*\.set_app_id("com.korvald.pairwell")' "$work/protocol" ||
  fail "the app id is not the desktop entry's"
geometry=$(grep -o 'set_window_geometry([^)]*)' "$work/protocol" | tail -1)
[[ $geometry =~ ^set_window_geometry\(0,\ 0,\ 640,\ ([0-9]+)\)$ ]] ||
  fail "a frame of Qt's surrounds the window: $geometry"
height=${BASH_REMATCH[1]}
[ "$height" -gt 440 ] || fail "no title bar above the content: $geometry"
# Resizable, down to 480 x 340 of content under the bar.
grep -q "set_min_size(480, $((height - 100)))" "$work/protocol" ||
  fail "the window cannot be made smaller, or too small: $(grep -o 'set_min_size([^)]*)' "$work/protocol" | tail -1)"

timeout 120 "$program" "$work/loose/IMG_0001.JPG" "$work/loose/IMG_0001.MOV" ||
  fail "the second start did not hand over"
wait_until 120 library_holds 2 || fail "the window imported nothing"

ends_on_sigterm "$app"
echo passed
