#!/usr/bin/env bash
# The window on a real X display with a window manager (Xvfb and openbox), driven with xdotool as
# a user would: it shows with its icon; the keyboard alone opens the file dialog, and a typed path
# confirmed with Return while the completion list shows is imported; the title bar's close button
# ends the process even while the dialog is open; SIGTERM ends it too. Exits 77 (skipped) when the
# X tools are missing.
set -euo pipefail
program=$1
for tool in Xvfb openbox xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
source "$(dirname "$0")/end_to_end_common.sh"

Xvfb -displayfd 3 -screen 0 1024x700x24 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for '[ -s "$work/display" ]' 100 || fail "no X display"
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
mkdir -p "$work/data/pkg" "$work/data/pkg2"
printf 'photo 1' >"$work/data/pkg/IMG_0001.JPG"
printf 'movie 1' >"$work/data/pkg/IMG_0001.MOV"
unset QT_QPA_PLATFORM
sleep 0.5

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }

"$program" &
app=$!
pids+=("$app")
wait_for '[ -n "$(window "^Pairwell$")" ]' 100 || fail "the window did not show"
main=$(window "^Pairwell$")
icon=$(xprop -id "$main" _NET_WM_ICON)
[[ $icon == *"Icon ("* ]] || fail "the window has no icon"

# The choose button has the focus: Return opens the dialog; a path typed into it, confirmed with
# Return while the completion list shows, is imported.
xdotool windowactivate --sync "$main" key Return
wait_for '[ -n "$(window "选择实况")" ]' 50 || fail "Return did not open the dialog"
xdotool type --delay 30 "$work/data/pk"
sleep 0.5
xdotool type --delay 30 "g"
sleep 0.5
xdotool key Return
wait_for '[ "$(library_files | wc -l)" -eq 2 ]' 100 || fail "the typed folder was not imported"
kill -0 "$app" || fail "the window is gone after the dialog"

# The dialog open again and moved aside: the main window's close button ends it all.
xdotool windowactivate --sync "$main" key Return
wait_for '[ -n "$(window "选择实况")" ]' 50 || fail "Return did not open the dialog again"
xdotool windowmove "$(window "选择实况")" 0 400
sleep 0.5
# The close button sits at the right end of the title bar, above the window's content.
x=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $4}')
y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $4}')
width=$(xwininfo -id "$main" | awk '/Width/ {print $2}')
xdotool mousemove $((x + width - 10)) $((y - 10)) click 1
status=0
timeout 5 tail --pid="$app" -f /dev/null || fail "closing the window left the process running"
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "closing the window ended with status $status"

"$program" &
app=$!
pids+=("$app")
wait_for '[ -n "$(window "^Pairwell$")" ]' 100 || fail "the window did not show again"
kill -TERM "$app"
timeout 5 tail --pid="$app" -f /dev/null || fail "SIGTERM left the process running"
status=0
wait "$app" || status=$?
[ "$status" -eq 143 ] || fail "SIGTERM ended with status $status"
echo passed
