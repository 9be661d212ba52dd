#!/usr/bin/env bash
# The window on a real X display with a window manager (Xvfb and openbox), driven with xdotool as
# a user would:
# - it shows with its icon, and the window manager offers resizing; the keyboard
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
# Every step waits for what it expects under a generous deadline; a step that checks that
# something did not happen first waits for an effect that comes after it.
set -euo pipefail
program=$1
fake_file_manager=$2
for tool in Xvfb openbox xdotool xprop xwininfo dbus-daemon dbus-send import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
source "$(dirname "$0")/end_to_end_common.sh"

start_x_display 1280x800
mkdir -p "$work/data/pkg" "$work/data/second" "$work/data/pkg3"
printf 'photo 1' >"$work/data/pkg/IMG_0001.JPG"
printf 'movie 1' >"$work/data/pkg/IMG_0001.MOV"
printf 'photo 2' >"$work/data/second/IMG_0002.JPG"
printf 'movie 2' >"$work/data/second/IMG_0002.MOV"
printf 'photo 3' >"$work/data/pkg3/IMG_0003.JPG"
printf 'movie 3' >"$work/data/pkg3/IMG_0003.MOV"
printf 'text' >"$work/data/notes.txt"
printf 'more text' >"$work/data/more.txt"
unset QT_QPA_PLATFORM

# A session bus of the test's own, which starts no services: a file manager is on it only while
# the fake one runs.
cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus" &
pids+=($!)
wait_until 120 test -s "$work/bus" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
no_file_manager_on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.FileManager1 | grep -q 'boolean false'
}

# The desktop's associations, of this test alone: this program is the folders' default.
export XDG_DATA_HOME=$work/xdg/data XDG_CONFIG_HOME=$work/xdg/config
export XDG_DATA_DIRS=$work/xdg/system-data XDG_CONFIG_DIRS=$work/xdg/system-config
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$work/bin"
sed "s|^Exec=pairwell|Exec=$program|" "$(dirname "$0")/../../data/com.korvald.pairwell.desktop" \
  >"$XDG_DATA_HOME/applications/com.korvald.pairwell.desktop"
cat >"$work/bin/fake-files" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >"$work/opened"
SCRIPT
chmod +x "$work/bin/fake-files"
printf '[Desktop Entry]\nType=Application\nName=Files\nExec=%s %%U\nMimeType=inode/directory;\n' \
  "$work/bin/fake-files" >"$XDG_DATA_HOME/applications/fake-files.desktop"
folder_default() {
  printf '[Default Applications]\ninode/directory=%s\n' "$1" >"$XDG_CONFIG_HOME/mimeapps.list"
}
folder_default com.korvald.pairwell.desktop

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
shows() { [ -n "$(window "$1")" ]; }
# The program's windows titled "Pairwell": the main window and its alerts; and those titled "照片":
# the library window and its boxes.
pairwell_windows() { xdotool search --onlyvisible --name '^Pairwell$' 2>/dev/null | wc -l; }
photos_windows() { xdotool search --onlyvisible --name '^照片$' 2>/dev/null | wc -l; }
pairwell_windows_are() { [ "$(pairwell_windows)" -eq "$1" ]; }
photos_windows_are() { [ "$(photos_windows)" -eq "$1" ]; }
dialog_open() { shows "选择实况"; }
dialog_closed() { ! dialog_open; }
# An alert other than the main window and `alert` shows: the second alert is another window.
other_alert() {
  [ -n "$(xdotool search --onlyvisible --name '^Pairwell$' | grep -vx -e "$main" -e "$alert")" ]
}
# The program shows a popup, a completion list or a menu: a window the window manager leaves alone.
popup_shows() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
# The program lists the folder $1 (a file dialog watches the folder it shows).
lists_folder() {
  grep -qs "inotify .* ino:$(printf '%x' "$(stat -c %i "$1")") " /proc/"$app"/fdinfo/*
}
# The number of pixels of the window $1 that have exactly the colour $2.
pixels() {
  import -window "$1" png:- 2>/dev/null |
    convert png:- -fill black +opaque "$2" -fill white -opaque "$2" \
      -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
# The colours the program paints with: a link, what is selected (in a window that has the
# keyboard), and the text of a failure.
link_colour='#0000ff' selection_colour='#308cc6' failure_colour='#d70015'
# The window $1 shows the link to 照片, or a selection (a row of a list, a frame round a square).
shows_link() { [ "$(pixels "$1" "$link_colour")" -gt 50 ]; }
shows_selection() { [ "$(pixels "$1" "$selection_colour")" -gt 1000 ]; }
# The digest of what the main window shows in the failure colour, drawn alone (one digest for
# all that show nothing in it).
failure_text() {
  import -window "$main" png:- 2>/dev/null |
    convert png:- -fill white +opaque "$failure_colour" -fill black -opaque "$failure_colour" \
      -trim +repage png:- 2>/dev/null | md5sum | cut -c1-32
}
# The main window says a failure, other than the one whose digest is DIGEST.
failure_text_other_than() {  # DIGEST
  local text
  text=$(failure_text)
  [ "$text" != "$1" ] && [ "$(pixels "$main" "$failure_colour")" -gt 20 ]
}
# The window manager has handled every request made before this one (a window that the program
# asked to show is shown by then): it answers the change of the number of desktops.
desktops=1
window_manager_caught_up() {
  desktops=$((3 - desktops))
  xdotool set_num_desktops "$desktops"
  wait_until 120 desktops_are "$desktops" || fail "the window manager does not answer"
}
desktops_are() { [ "$(xdotool get_num_desktops)" -eq "$1" ]; }
position() {  # WINDOW: its left and top on the screen
  xwininfo -id "$1" |
    awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'
}

"$program" &
app=$!
pids+=("$app")
wait_until 120 shows "^Pairwell$" || fail "the window did not show"
main=$(window "^Pairwell$")
icon=$(xprop -id "$main" _NET_WM_ICON)
[[ $icon == *"Icon ("* ]] || fail "the window has no icon"
# The window manager offers to move, resize, minimise and close it. (The window asks for no
# maximise button, but openbox offers maximising to every window that can be resized.)
actions=$(xprop -id "$main" _NET_WM_ALLOWED_ACTIONS)
[[ $actions == *_NET_WM_ACTION_MINIMIZE* && $actions == *_NET_WM_ACTION_CLOSE* &&
  $actions == *_NET_WM_ACTION_RESIZE* ]] ||
  fail "the window cannot be minimised, closed or resized: $actions"

# The choose button has the focus: Return opens the dialog. A folder path typed into it and
# confirmed with Return while the completion list shows opens that folder; typed file names
# there are imported.
xdotool windowactivate --sync "$main" key Return
wait_until 120 dialog_open || fail "Return did not open the dialog"
xdotool type --delay 30 "$work/data/pk"
wait_until 120 popup_shows || fail "no completion list for a typed path"
xdotool type --delay 30 "g"
xdotool key Return
# Handling Return, the dialog either lists the folder or, had it taken the folder to import,
# closes.
typed_folder_handled() { lists_folder "$work/data/pkg" || dialog_closed; }
wait_until 120 typed_folder_handled || fail "Return did not open the typed folder"
dialog_open || fail "a typed folder closed the dialog"
[ "$(library_files | wc -l)" -eq 0 ] || fail "a typed folder was imported"
xdotool type --delay 30 '"IMG_0001.JPG" "IMG_0001.MOV"'
xdotool key Return
wait_until 120 library_holds 2 || fail "the typed files were not imported"
kill -0 "$app" || fail "the window is gone after the dialog"

# A folder selected in the list (from the keyboard: back from the name field, then its name)
# and confirmed with Return is imported as a folder. The name selects the folder once the list
# shows it, so it is typed again until the list shows a selection.
wait_until 120 dialog_closed || fail "the dialog stayed open"
xdotool windowactivate --sync "$main" key Return
wait_until 120 dialog_open || fail "Return did not open the dialog again"
dialog=$(window "选择实况")
xdotool type --delay 30 "$work/data"
xdotool key Return shift+Tab
type_into_list() { xdotool type --delay 30 "$1" && shows_selection "$dialog"; }
wait_until 120 type_into_list second || fail "typing a folder's name in the list selected nothing"
xdotool key Return
wait_until 120 library_holds 4 || fail "the selected folder was not imported"
wait_until 120 dialog_closed || fail "the dialog stayed open after the folder"

# "在“照片”中查看" is next after the choose button once the import has ended: Space opens the
# library window with the new Live Photo selected. There "在文件夹中显示", the first entry of the
# menu the menu key opens (Down, Return), shows its photo and movie selected in the file manager
# on the bus.
wait_until 120 shows_link "$main" || fail "the window offers no link to 照片 after the import"
xdotool windowactivate --sync "$main" key Tab space
wait_until 120 shows "^照片$" || fail "the link did not open 照片"
photos=$(window "^照片$")
wait_until 120 shows_selection "$photos" || fail "照片 shows no Live Photo selected"
"$fake_file_manager" >"$work/shown" &
pids+=($!)
wait_until 120 grep -qx ready "$work/shown" || fail "the fake file manager did not start"
show_in_folder() {  # from 照片's menu
  xdotool windowactivate --sync "$photos" key Menu
  wait_until 120 popup_shows || fail "the menu key opened no menu in 照片"
  xdotool key Down Return
}
show_in_folder
shown_twice() { [ "$(grep -c "^file://" "$work/shown")" -eq 2 ]; }
wait_until 120 shown_twice || fail "the file manager was not asked to show the Live Photo"
day=$(dirname "$(find "$work/home/Pictures/Pairwell" -name 'IMG_0002.JPG' -not -path '*/.*')")
grep -qx "file://$day/IMG_0002.JPG" "$work/shown" || fail "the new photo is not selected"
grep -qx "file://$day/IMG_0002.MOV" "$work/shown" || fail "its movie is not selected"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
wait_until 120 no_file_manager_on_bus || fail "the fake file manager stayed on the bus"

# Without a file manager, with this program as the folders' default: an information box, and the
# folder is not handed back to the window.
show_in_folder
wait_until 120 photos_windows_are 2 || fail "no box said that the folder cannot open"
xdotool key Escape
wait_until 120 photos_windows_are 1 || fail "Escape did not close the box"
[ "$(library_files | wc -l)" -eq 4 ] || fail "the library folder was imported into itself"
xdotool windowactivate --sync "$photos" key alt+F4
wait_until 120 photos_windows_are 0 || fail "照片 did not close"
kill -0 "$app" || fail "closing 照片 ended the program although the import window is open"

# Failures handed over while an alert is open wait behind it; Return and Escape reach the one in
# front each time, also when the hand-over brought the main window to the front. The main window
# says each failure as it comes in: once it says the second, its alert has been queued.
for keys in "Return Escape" "Return Return"; do
  before=$(failure_text)
  timeout 120 "$program" "$work/data/notes.txt" || fail "the failing start did not hand over"
  wait_until 120 pairwell_windows_are 2 || fail "no alert for the first failure"
  wait_until 120 failure_text_other_than "$before" || fail "the window did not say the first failure"
  first_failure=$(failure_text)
  timeout 120 "$program" "$work/data/more.txt" || fail "the second failing start did not hand over"
  wait_until 120 failure_text_other_than "$first_failure" ||
    fail "the window did not say the second failure"
  window_manager_caught_up
  pairwell_windows_are 2 || fail "the second alert did not wait behind the first"
  alert=$(xdotool search --onlyvisible --name '^Pairwell$' | grep -vx "$main" | head -1)
  [[ $(xprop -id "$alert" _NET_WM_ALLOWED_ACTIONS) != *MAXIMIZE* ]] || fail "an alert can be maximised"
  read -r first second <<<"$keys"
  xdotool key "$first"
  wait_until 120 other_alert || fail "$first: the second alert did not follow"
  wait_until 120 pairwell_windows_are 2 || fail "$first: the first alert stayed open"
  xdotool key "$second"
  wait_until 120 pairwell_windows_are 1 || fail "$keys: an alert stayed open"
done

# The dialog open again and moved aside: the main window's close button ends it all.
xdotool windowactivate --sync "$main" key Return
wait_until 120 dialog_open || fail "Return did not open the dialog for closing"
dialog=$(window "选择实况")
xdotool windowmove "$dialog" 0 400
moved_aside() { read -r _ top <<<"$(position "$dialog")" && [ "$top" -ge 400 ]; }
wait_until 120 moved_aside || fail "the dialog did not move aside"
# The close button sits at the right end of the title bar, above the window's content.
read -r x y <<<"$(position "$main")"
width=$(xwininfo -id "$main" | awk '/Width/ {print $2}')
xdotool mousemove $((x + width - 10)) $((y - 10)) click 1
wait_until 120 has_ended "$app" || fail "closing the window left the process running"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "closing the window ended with status $status"

# Scale factor 2 on the 1280 x 800 screen: the window (640 x 440, so 1280 x 880 and more on this
# screen) opens with its whole title bar on the screen. Another folder application is the
# default now: 照片's "在文件夹中显示" opens the folder with it.
folder_default fake-files.desktop
QT_SCALE_FACTOR=2 "$program" "$work/data/pkg3" &
app=$!
pids+=("$app")
wait_until 120 library_holds 6 || fail "the window at scale 2 imported nothing"
main=$(window "^Pairwell$")
# The frame around the window: the window manager's extents (left, right, top, bottom). The
# window is placed again once the window manager has framed it.
title_bar_on_screen() {
  IFS=', ' read -r left _ top _ <<<"$(xprop -id "$main" _NET_FRAME_EXTENTS | cut -d= -f2)"
  read -r x y <<<"$(position "$main")"
  [ "${top:-0}" -gt 0 ] && [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] && [ "$y" -le 800 ]
}
wait_until 120 title_bar_on_screen ||
  fail "the title bar is not on the screen: the window is at $x,$y, its frame ${left:-no},${top:-no} larger"
# Moved up, the link below shows on the screen once the import has ended. The window may still be
# centring itself after the window manager framed it: it is moved up again until it stays.
shows_link_moved_up() {
  read -r _ y <<<"$(position "$main")"
  [ "$y" -lt 0 ] || xdotool windowmove "$main" 0 -200
  shows_link "$main"
}
wait_until 120 shows_link_moved_up || fail "the window offers no link to 照片 at scale 2"
xdotool windowactivate --sync "$main" key Tab space
wait_until 120 shows "^照片$" || fail "the link did not open 照片 at scale 2"
photos=$(window "^照片$")
wait_until 120 shows_selection "$photos" || fail "照片 shows no Live Photo selected at scale 2"
show_in_folder
wait_until 120 test -s "$work/opened" || fail "the folder's default application was not started"
day3=$(dirname "$(find "$work/home/Pictures/Pairwell" -name 'IMG_0003.JPG' -not -path '*/.*')")
grep -qx -e "$day3" -e "file://$day3" "$work/opened" || fail "another folder was opened: $(cat "$work/opened")"
# A box would come up while the menu's choice is handled: the menu key, handled after it, opens
# the menu again.
xdotool key Menu
wait_until 120 popup_shows || fail "the menu key opened no menu in 照片 after the folder opened"
window_manager_caught_up
[ "$(pairwell_windows)" -eq 1 ] && [ "$(photos_windows)" -eq 1 ] ||
  fail "a box came up although the folder opened"
xdotool key Escape

ends_on_sigterm "$app"
echo passed
