#!/usr/bin/env bash
# The window on a real X display with a window manager (Xvfb and openbox), driven with xdotool as
# a user would:
# - it shows with its icon, and the window manager offers no maximising or resizing; the keyboard
#   alone opens the file dialog;
# - a typed folder path confirmed with Return (while the completion list shows) opens that folder
#   in the dialog and imports nothing; typed file names are imported; a folder selected in the
#   list and confirmed with Return is imported;
# - failures handed over while an alert is open come one after another, each dismissed by Return
#   or Escape, which always reach the alert in front;
# - "在“照片”中查看" (reached with Tab) opens the library window with the new Live Photo
#   selected, whose "在文件夹中显示" (from the menu key) shows its files selected in a file manager
#   on the session bus; without one, with this program as the folders' default application, an
#   information box says so and nothing is imported; with another default, that one opens the
#   folder;
# - at scale factor 2 on a 1280 x 800 screen the window's title bar is on the screen;
# - the title bar's close button ends the process even while the dialog is open; SIGTERM too.
# Exits 77 (skipped) when the X tools are missing.
set -euo pipefail
program=$1
fake_file_manager=$2
for tool in Xvfb openbox xdotool xprop xwininfo dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
source "$(dirname "$0")/end_to_end_common.sh"

Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for '[ -s "$work/display" ]' 100 || fail "no X display"
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
mkdir -p "$work/data/pkg" "$work/data/pkg2" "$work/data/pkg3"
for n in 1 2 3; do
  folder=$work/data/pkg; [ "$n" -eq 1 ] || folder=$work/data/pkg$n
  printf 'photo %s' "$n" >"$folder/IMG_000$n.JPG"
  printf 'movie %s' "$n" >"$folder/IMG_000$n.MOV"
done
printf 'text' >"$work/data/notes.txt"
unset QT_QPA_PLATFORM

# A session bus of the test's own, which starts no services: a file manager is on it only while
# the fake one runs.
cat >"$work/bus.conf" <<EOF
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus" &
pids+=($!)
wait_for '[ -s "$work/bus" ]' 100 || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")

# The desktop's associations, of this test alone: this program is the folders' default.
export XDG_DATA_HOME=$work/xdg/data XDG_CONFIG_HOME=$work/xdg/config
export XDG_DATA_DIRS=$work/xdg/system-data XDG_CONFIG_DIRS=$work/xdg/system-config
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$work/bin"
sed "s|^Exec=pairwell|Exec=$program|" "$(dirname "$0")/../../data/com.korvald.pairwell.desktop" \
  >"$XDG_DATA_HOME/applications/com.korvald.pairwell.desktop"
cat >"$work/bin/fake-files" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/opened"
EOF
chmod +x "$work/bin/fake-files"
printf '[Desktop Entry]\nType=Application\nName=Files\nExec=%s %%U\nMimeType=inode/directory;\n' \
  "$work/bin/fake-files" >"$XDG_DATA_HOME/applications/fake-files.desktop"
folder_default() {
  printf '[Default Applications]\ninode/directory=%s\n' "$1" >"$XDG_CONFIG_HOME/mimeapps.list"
}
folder_default com.korvald.pairwell.desktop
sleep 0.5

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# The program's windows titled "Pairwell": the main window and its alerts; and those titled "照片":
# the library window and its boxes.
pairwell_windows() { xdotool search --onlyvisible --name '^Pairwell$' 2>/dev/null | wc -l; }
photos_windows() { xdotool search --onlyvisible --name '^照片$' 2>/dev/null | wc -l; }
dialog_open() { [ -n "$(window "选择实况")" ]; }

"$program" &
app=$!
pids+=("$app")
wait_for '[ -n "$(window "^Pairwell$")" ]' 100 || fail "the window did not show"
main=$(window "^Pairwell$")
icon=$(xprop -id "$main" _NET_WM_ICON)
[[ $icon == *"Icon ("* ]] || fail "the window has no icon"
# The window manager offers to move, minimise and close it, never to maximise or resize it.
actions=$(xprop -id "$main" _NET_WM_ALLOWED_ACTIONS)
[[ $actions == *_NET_WM_ACTION_MINIMIZE* && $actions == *_NET_WM_ACTION_CLOSE* ]] ||
  fail "the window cannot be minimised or closed: $actions"
[[ $actions != *MAXIMIZE* && $actions != *RESIZE* ]] || fail "the window can be maximised: $actions"

# The choose button has the focus: Return opens the dialog. A folder path typed into it and
# confirmed with Return while the completion list shows opens that folder; typed file names
# there are imported.
xdotool windowactivate --sync "$main" key Return
wait_for dialog_open 50 || fail "Return did not open the dialog"
xdotool type --delay 30 "$work/data/pk"
sleep 0.5
xdotool type --delay 30 "g"
sleep 0.5
xdotool key Return
sleep 1
dialog_open || fail "a typed folder closed the dialog"
[ "$(library_files | wc -l)" -eq 0 ] || fail "a typed folder was imported"
xdotool type --delay 30 '"IMG_0001.JPG" "IMG_0001.MOV"'
xdotool key Return
wait_for '[ "$(library_files | wc -l)" -eq 2 ]' 100 || fail "the typed files were not imported"
kill -0 "$app" || fail "the window is gone after the dialog"

# A folder selected in the list (from the keyboard: back from the name field, then its name)
# and confirmed with Return is imported as a folder.
wait_for '! dialog_open' 50 || fail "the dialog stayed open"
xdotool windowactivate --sync "$main" key Return
wait_for dialog_open 50 || fail "Return did not open the dialog again"
xdotool type --delay 30 "$work/data"
xdotool key Return
sleep 0.5
xdotool key shift+Tab
sleep 0.3
xdotool type --delay 30 "pkg2"
sleep 0.3
xdotool key Return
wait_for '[ "$(library_files | wc -l)" -eq 4 ]' 100 || fail "the selected folder was not imported"
wait_for '! dialog_open' 50 || fail "the dialog stayed open after the folder"

# "在“照片”中查看" is next after the choose button: Space opens the library window with the new
# Live Photo selected. There "在文件夹中显示", the first entry of the menu the menu key opens
# (Down, Return), shows its photo and movie selected in the file manager on the bus.
xdotool windowactivate --sync "$main" key Tab space
wait_for '[ -n "$(window "^照片$")" ]' 100 || fail "the link did not open 照片"
photos=$(window "^照片$")
"$fake_file_manager" >"$work/shown" &
pids+=($!)
wait_for 'grep -qx ready "$work/shown"' 100 || fail "the fake file manager did not start"
xdotool windowactivate --sync "$photos" key Menu
sleep 0.5
xdotool key Down Return
wait_for '[ "$(grep -c "^file://" "$work/shown")" -eq 2 ]' 100 ||
  fail "the file manager was not asked to show the Live Photo"
day=$(dirname "$(find "$work/home/Pictures/Pairwell" -name 'IMG_0002.JPG' -not -path '*/.*')")
grep -qx "file://$day/IMG_0002.JPG" "$work/shown" || fail "the new photo is not selected"
grep -qx "file://$day/IMG_0002.MOV" "$work/shown" || fail "its movie is not selected"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true

# Without a file manager, with this program as the folders' default: an information box, and the
# folder is not handed back to the window.
xdotool windowactivate --sync "$photos" key Menu
sleep 0.5
xdotool key Down Return
wait_for '[ "$(photos_windows)" -eq 2 ]' 50 || fail "no box said that the folder cannot open"
xdotool key Escape
wait_for '[ "$(photos_windows)" -eq 1 ]' 50 || fail "Escape did not close the box"
[ "$(library_files | wc -l)" -eq 4 ] || fail "the library folder was imported into itself"
xdotool windowactivate --sync "$photos" key alt+F4
wait_for '[ "$(photos_windows)" -eq 0 ]' 50 || fail "照片 did not close"
kill -0 "$app" || fail "closing 照片 ended the program although the import window is open"

# Failures handed over while an alert is open wait behind it; Return and Escape reach the one in
# front each time, also when the hand-over brought the main window to the front.
for keys in "Return Escape" "Return Return"; do
  timeout 10 "$program" "$work/data/notes.txt" || fail "the failing start did not hand over"
  wait_for '[ "$(pairwell_windows)" -eq 2 ]' 100 || fail "no alert for the first failure"
  timeout 10 "$program" "$work/data/notes.txt" || fail "the second failing start did not hand over"
  sleep 1
  [ "$(pairwell_windows)" -eq 2 ] || fail "the second alert did not wait behind the first"
  alert=$(xdotool search --onlyvisible --name '^Pairwell$' | grep -vx "$main" | head -1)
  [[ $(xprop -id "$alert" _NET_WM_ALLOWED_ACTIONS) != *MAXIMIZE* ]] || fail "an alert can be maximised"
  read -r first second <<<"$keys"
  xdotool key "$first"
  sleep 0.5
  wait_for '[ "$(pairwell_windows)" -eq 2 ]' 50 || fail "$first: the second alert did not follow"
  xdotool key "$second"
  wait_for '[ "$(pairwell_windows)" -eq 1 ]' 50 || fail "$keys: an alert stayed open"
done

# The dialog open again and moved aside: the main window's close button ends it all.
xdotool windowactivate --sync "$main" key Return
wait_for dialog_open 50 || fail "Return did not open the dialog for closing"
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

# Scale factor 2 on the 1280 x 800 screen: the window (640 x 440, so 1280 x 880 and more on this
# screen) opens with its whole title bar on the screen. Another folder application is the
# default now: 照片's "在文件夹中显示" opens the folder with it.
folder_default fake-files.desktop
QT_SCALE_FACTOR=2 "$program" "$work/data/pkg3" &
app=$!
pids+=("$app")
wait_for '[ "$(library_files | wc -l)" -eq 6 ]' 100 || fail "the window at scale 2 imported nothing"
main=$(window "^Pairwell$")
sleep 0.5
# The frame around the window: the window manager's extents (left, right, top, bottom).
IFS=', ' read -r left _ top _ <<<"$(xprop -id "$main" _NET_FRAME_EXTENTS | cut -d= -f2)"
x=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $4}')
y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $4}')
[ "$top" -gt 0 ] || fail "the window has no title bar"
[ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] && [ "$y" -le 800 ] ||
  fail "the title bar is not on the screen: the window is at $x,$y, its frame $left,$top larger"
xdotool windowactivate --sync "$main" key Tab space
wait_for '[ -n "$(window "^照片$")" ]' 100 || fail "the link did not open 照片 at scale 2"
xdotool windowactivate --sync "$(window "^照片$")" key Menu
sleep 0.5
xdotool key Down Return
wait_for '[ -s "$work/opened" ]' 100 || fail "the folder's default application was not started"
day3=$(dirname "$(find "$work/home/Pictures/Pairwell" -name 'IMG_0003.JPG' -not -path '*/.*')")
grep -qx -e "$day3" -e "file://$day3" "$work/opened" || fail "another folder was opened: $(cat "$work/opened")"
[ "$(pairwell_windows)" -eq 1 ] && [ "$(photos_windows)" -eq 1 ] ||
  fail "a box came up although the folder opened"

ends_on_sigterm "$app"
echo passed
