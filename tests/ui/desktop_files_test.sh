#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks what the desktop reads from it: the
# desktop entry (valid, naming the icon, offering folders, passing files after "--"), the SVG icon
# in the hicolor theme, and AppStream metadata that appstreamcli accepts.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/pairwell.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/pairwell.svg
metainfo=$prefix/share/metainfo/com.korvald.pairwell.metainfo.xml
for file in "$prefix/bin/pairwell" "$entry" "$icon" "$metainfo"; do
  [ -f "$file" ] || { echo "not installed: ${file#"$prefix"/}" >&2; exit 1; }
done

desktop-file-validate "$entry"
grep -qx 'Icon=pairwell' "$entry" || { echo "the entry names no icon" >&2; exit 1; }
grep -q '^MimeType=.*inode/directory;' "$entry" || { echo "the entry offers no folders" >&2; exit 1; }
grep -qx 'Exec=pairwell -- %F' "$entry" || { echo "file names could be taken as options" >&2; exit 1; }
grep -qx 'Exec=pairwell --library' "$entry" || { echo "no desktop action opens the library" >&2; exit 1; }
grep -q '<svg' "$icon" || { echo "the icon is no SVG" >&2; exit 1; }
appstreamcli validate --no-net "$metainfo"
echo passed
