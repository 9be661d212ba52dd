#!/usr/bin/env bash
# Two computers, a and b, whose Pictures folders Syncthing keeps in sync (two real instances on
# 127.0.0.1, tests/support/syncthing_pair.sh), both importing into the one library it holds:
# - ROUNDS times, both import a different Live Photo of the same name at the same moment, as two
#   phones name them; once in sync, every one of them is a Live Photo on both computers, its
#   still beside its own movie;
# - ROUNDS_WITH_REMOVALS times, a imports while b removes a Live Photo: what b removed is gone
#   from both, everything else is on both;
# - an import killed (SIGKILL) on a while it puts its Live Photos in place, b receiving what it
#   placed: once a has opened its library again and the two are in sync, neither holds a part of
#   it;
# - the library copied whole onto a third computer lists the same Live Photos there;
# - throughout, the listings of the two agree, every still's content identifier is its movie's,
#   every file in a day folder belongs to a listed Live Photo, and none of Pairwell's own working
#   files (catalogue, journals, locks, staging) is left in the shared folder.
#   shared_library_end_to_end.sh PAIRWELL [ROUNDS [ROUNDS_WITH_REMOVALS]]   (default 20 and 10)
# Exits 77 (skipped) when syncthing, curl, jq, ffmpeg or exiftool is missing.
set -euo pipefail
pairwell=$1
rounds=${2:-20}
rounds_with_removals=${3:-10}
support=$(realpath "$(dirname "$0")/../support")
source "$support/syncthing_pair.sh"
source "$support/waiting.sh"
missing=$(sync_pair_missing_tools)
for tool in ffmpeg exiftool; do
  command -v "$tool" >/dev/null || missing+=" $tool"
done
[ -z "$missing" ] || { echo "skipped: missing $(echo $missing)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
unset XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_PICTURES_DIR
fail() { sync_pair_fail "$*"; }

# Pairwell as the user of computer SIDE runs it.
on() {  # SIDE ARGUMENTS...
  local side=$1
  shift
  HOME=$work/$side-home "$pairwell" "$@"
}
library() { echo "$work/$1-home/Pictures/Pairwell"; }

# One Live Photo's halves, made once; each new Live Photo is a copy with an identifier of its own
# in both halves (same length, so the files stay whole).
template=2A5E1A0C-1D2B-4C3D-9E4F-5A6B7C8D9E0F
bash "$support/make_live_photo_halves.sh" --jpeg --silent "$work/template" IMG
ffmpeg -v error -i "$work/template/IMG.MOV" -c copy -movflags use_metadata_tags \
  -metadata "com.apple.quicktime.content.identifier=$template" "$work/template/IMG.mov"
mv "$work/template/IMG.mov" "$work/template/IMG.MOV"
imported=()
# Writes a new Live Photo STEM.JPG + STEM.MOV into DIR and notes its identifier.
new_live_photo() {  # DIR STEM
  local identifier
  identifier=$(tr a-f A-F </proc/sys/kernel/random/uuid)
  mkdir -p "$1"
  for ending in JPG MOV; do
    perl -0777 -pe "s/$template/$identifier/g" "$work/template/IMG.$ending" >"$1/$2.$ending"
  done
  imported+=("$identifier")
}
identifier_of() {  # FILE
  grep -aoE -m1 '[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}' "$1" | head -1
}

# Checks what SIDE lists and holds, and sets `identifiers` to its Live Photos' content
# identifiers, one a line, sorted. With "loose", a half in a day folder whose partner has not
# come yet is no failure.
check() {  # SIDE [loose]
  local side=$1 strictness=${2:-strict} root listing kind day photo movie file leftovers
  root=$(library "$side")
  listing=$(on "$side" --list) || fail "--list failed on $side"
  local -A listed=()
  identifiers=
  while IFS=$'\t' read -r kind day photo movie; do
    [ "$kind" = LIVE ] || continue
    [ -f "$photo" ] && [ -f "$movie" ] || fail "$side lists $photo and $movie, which are not there"
    [ "$(identifier_of "$photo")" = "$(identifier_of "$movie")" ] ||
      fail "$side pairs $photo with $movie, a movie of another Live Photo"
    listed[$photo]=1 listed[$movie]=1
    identifiers+="$(identifier_of "$photo")"$'\n'
  done <<<"$listing"
  identifiers=$(sort <<<"$identifiers" | sed '/^$/d')
  while read -r file; do
    [ -z "$file" ] || [ "$strictness" = loose ] || [ -n "${listed[$root/$file]:-}" ] ||
      fail "$side holds $file, which belongs to no Live Photo"
  done < <(cd "$root" && find . -path './[0-9]*/*' -type f ! -name '.syncthing.*' | sed 's|^\./||')
  leftovers=$(find "$work/$side-home/Pictures" \( -name '.pairwell*' -o -name 'catalogue*' \
    -o -name '*.lock' -o -name '*journal*' \) -print)
  [ -z "$leftovers" ] || fail "$side holds working files in the shared folder: $leftovers"
}
# Fails unless SIDE lists the Live Photos of the identifiers EXPECTED, and holds nothing else.
expect_live_photos() {  # SIDE EXPECTED WHEN
  check "$1"
  [ "$identifiers" = "$2" ] || fail "$3, $1 lists: $(on "$1" --list)
missing: $(comm -13 <(echo "$identifiers") <(echo "$2"))
unexpected: $(comm -23 <(echo "$identifiers") <(echo "$2"))"
}
# `wait` on both imports, which must both have added what they were given.
wait_for_imports() {  # PID_A PID_B
  local pid
  for pid in "$@"; do
    wait "$pid" || fail "an import failed: $(cat "$work"/*.err)"
  done
}

sync_pair_start "$work" "$work/a-home/Pictures" "$work/b-home/Pictures"
sync_pair_wait_connected
sync_pair_wait_in_sync

# Both import IMG_0002 at the same moment, round after round.
for round in $(seq "$rounds"); do
  new_live_photo "$work/in/a-$round" IMG_0002
  new_live_photo "$work/in/b-$round" IMG_0002
  on a --import "$work/in/a-$round" >"$work/a.out" 2>"$work/a.err" &
  import_a=$!
  on b --import "$work/in/b-$round" >"$work/b.out" 2>"$work/b.err" &
  wait_for_imports "$import_a" $!
  grep -q '^ADDED' "$work/a.out" && grep -q '^ADDED' "$work/b.out" ||
    fail "round $round: $(cat "$work/a.out" "$work/b.out")"
done
sync_pair_wait_in_sync 180
expected=$(printf '%s\n' "${imported[@]}" | sort)
for side in a b; do
  expect_live_photos "$side" "$expected" "after $rounds rounds of imports of one name"
done

# a imports while b removes a Live Photo imported before.
removed=()
mapfile -t before < <(on b --list | awk -F'\t' '$1 == "LIVE" { print $3 "\t" $4 }' | shuf)
for round in $(seq "$rounds_with_removals"); do
  new_live_photo "$work/in/c-$round" IMG_0002
  on a --import "$work/in/c-$round" >"$work/a.out" 2>"$work/a.err" &
  import_a=$!
  IFS=$'\t' read -r photo movie <<<"${before[$round]}"
  removed+=("$(identifier_of "$photo")")
  rm "$photo" "$movie"
  wait_for_imports "$import_a"
done
sync_pair_wait_in_sync 180
expected=$(printf '%s\n' "${imported[@]}" | grep -vxF -f <(printf '%s\n' "${removed[@]}") | sort)
for side in a b; do
  expect_live_photos "$side" "$expected" "after imports on a and removals on b"
done

# An import killed (SIGKILL) on a while it puts its Live Photos in place, and b receives what it
# placed: b never shows a Live Photo made of two, and once a has opened its library again and the
# two are in sync, the import is there whole on both sides or not at all. The import runs in
# slices, held with SIGSTOP while the day folder is looked at, until its files are in place (the
# renames into place take a moment, so it is mostly seen with all of them there, before the
# catalogue has them); one that ends first is simply imported, and another is started.
placed_of_killed() {  # prints how many files of this attempt's import are in a's day folders
  find "$(library a)" -path "*/[0-9]*/IMG_K${attempt}_*" -type f | wc -l
}
caught=no attempt=0
while [ "$caught" = no ]; do
  attempt=$((attempt + 1))
  [ "$attempt" -le 20 ] || fail "an import was never seen putting its Live Photos in place"
  before_kill=("${imported[@]}")
  for n in $(seq 40); do
    new_live_photo "$work/in/killed-$attempt" "$(printf 'IMG_K%d_%02d' "$attempt" "$n")"
  done
  on a --import "$work/in/killed-$attempt" >/dev/null 2>&1 &
  importing=$!
  hold "$importing"
  until [ "$(placed_of_killed)" -ge 1 ]; do
    has_ended "$importing" && break
    kill -CONT "$importing"
    hold "$importing"
  done
  has_ended "$importing" || caught=yes
  kill -KILL "$importing" 2>/dev/null || true
  wait "$importing" 2>/dev/null || true
done
sync_pair_wait_in_sync 180
check b loose
on a --list >/dev/null || fail "a could not open its library after the kill"
sync_pair_wait_in_sync 180
check a
listed=$identifiers
expect_live_photos b "$listed" "after the kill"
kept=$(printf '%s\n' "${imported[@]}" | grep -vxF -f <(printf '%s\n' "${removed[@]}") | sort)
without=$(printf '%s\n' "${before_kill[@]}" | grep -vxF -f <(printf '%s\n' "${removed[@]}") | sort)
[ "$listed" = "$kept" ] || [ "$listed" = "$without" ] ||
  fail "the killed import is there in part: $(on a --list)"

# The library copied whole onto a computer that never saw it lists the same Live Photos.
mkdir "$work/c-home"
cp -a "$work/a-home/Pictures" "$work/c-home/Pictures"
expect_live_photos c "$listed" "copied whole onto another computer"
echo passed
