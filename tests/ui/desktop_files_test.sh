#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks what the desktop reads from it: the
# desktop entry (valid, named after the AppStream id, with Chinese name and comment, naming the
# icon, offering folders, passing files after "--"), the SVG icon in the hicolor theme, and
# AppStream metadata that appstreamcli accepts and that launches that entry.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/com.korvald.pairwell.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/pairwell.svg
metainfo=$prefix/share/metainfo/com.korvald.pairwell.metainfo.xml
for file in "$prefix/bin/pairwell" "$entry" "$icon" "$metainfo"; do
  [ -f "$file" ] || { echo "not installed: ${file#"$prefix"/}" >&2; exit 1; }
done

desktop-file-validate "$entry"
grep -qx 'Icon=pairwell' "$entry" || { echo "the entry names no icon" >&2; exit 1; }
grep -q '^MimeType=.*inode/directory;' "$entry" || { echo "the entry offers no folders" >&2; exit 1; }
grep -qx 'Exec=pairwell -- %F' "$entry" || { echo "file names could be taken as options" >&2; exit 1; }
grep -q '^Name\[zh_CN\]=.' "$entry" || { echo "the entry has no Chinese name" >&2; exit 1; }
grep -q '^Comment\[zh_CN\]=.' "$entry" || { echo "the entry has no Chinese comment" >&2; exit 1; }
# Wayland's app id, the AppStream id and the desktop entry's name are one name.
grep -q '<id>com.korvald.pairwell</id>' "$metainfo" || { echo "another AppStream id" >&2; exit 1; }
grep -q '<launchable type="desktop-id">com.korvald.pairwell.desktop</launchable>' "$metainfo" ||
  { echo "the metadata launches another entry" >&2; exit 1; }
[ "$(find "$prefix/share/applications" -name '*.desktop' | wc -l)" -eq 1 ] ||
  { echo "more than one desktop entry installed" >&2; exit 1; }
grep -qx 'Exec=pairwell --library' "$entry" || { echo "no desktop action opens the library" >&2; exit 1; }
grep -q '<svg' "$icon" || { echo "the icon is no SVG" >&2; exit 1; }
appstreamcli validate --no-net "$metainfo"
echo passed
