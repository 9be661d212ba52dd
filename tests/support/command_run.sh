# Sourced by the end-to-end scripts of the headless commands. Each run gets a work folder, its
# working folder, with a home and a temporary folder of its own, removed on exit whatever rights
# a check took from it; no display and none of the user's XDG folders. `fail` notes a failed
# check and goes on; `report_failures` ends the script with how many failed.
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work/tmp
unset XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME" "$TMPDIR"
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
report_failures() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures end-to-end checks failed"
    exit 1
  fi
  echo "all end-to-end checks passed"
}
