#!/usr/bin/env bash
# What Syncthing does to a photo library that two computers share, seen on two real instances on
# this machine (tests/support/syncthing_pair.sh), each situation over several rounds. It prints
# what each side holds and when things arrived; it asserts nothing.
#   bash bench/sync/syncthing_observations.sh [--rounds N] [SECTION...]
# Sections (all by default, in this order):
#   same-name   two different files of one name written on both sides at about the same time
#   pairs       two different Live Photos of one name, each placed as the library places one
#   catalogue   a SQLite catalogue in WAL mode, in a hidden folder, written on both sides
#   arrival     Syncthing's temporary files on the receiving side, the order and gap of two halves
#   renames     a file and a folder renamed on one side, as the other side sees it
#   latency     how soon a new file shows on the other side, and whether its time is kept
#   deletions   deletions on one side while the other writes new files
#   replacing   inodes, folder times, files written slowly in place, staging folders removed
# Needs syncthing, curl, jq, sqlite3 and inotifywait (installs inotify-tools when missing).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rounds=10
sections=()
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    *) sections+=("$1"); shift ;;
  esac
done
[ ${#sections[@]} -gt 0 ] ||
  sections=(same-name pairs catalogue arrival renames latency deletions replacing)

if ! command -v inotifywait >/dev/null; then
  # Only these observations watch the receiving folder; the tests do not need it.
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq inotify-tools >/dev/null
  else sudo apt-get install -y -qq inotify-tools >/dev/null; fi
fi
source "$root/tests/support/syncthing_pair.sh"
for tool in $(sync_pair_missing_tools) sqlite3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/syncthing-observations.XXXXXX")
watchers=()
sqlite_shells=()
cleanup() {
  local pid
  for pid in "${watchers[@]}" "${sqlite_shells[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
declare -A pictures=([a]=$work/a-home/Pictures [b]=$work/b-home/Pictures)
# Staging folders beside each Pictures folder, on the same file system, as the library's own.
declare -A staging=([a]=$work/a-home/staging [b]=$work/b-home/staging)
mkdir -p "${staging[a]}" "${staging[b]}"
sync_pair_start "$work" "${pictures[a]}" "${pictures[b]}"
sync_pair_wait_connected
sync_pair_wait_in_sync
short_a=${sync_pair_id[a]:0:7}
short_b=${sync_pair_id[b]:0:7}
echo "device ids: a ${sync_pair_id[a]} (short $short_a), b ${sync_pair_id[b]} (short $short_b)"
echo "syncthing: $(syncthing --version | cut -d' ' -f2), watcher delay 1 s, rescan 30 s," \
  "pull order $(sync_pair_rest a GET /rest/config/folders/pictures | jq -r .order)," \
  "max conflicts $(sync_pair_rest a GET /rest/config/folders/pictures | jq -r .maxConflicts)"

# ---------------------------------------------------------------------------------------------
# Helpers

now() { echo "$EPOCHREALTIME"; }
# Milliseconds from time FROM to time TO (both from `now`).
ms() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%d", (to - from) * 1000 }'; }

# Writes PATH with a first line naming its ORIGIN (a tag such as "a" or "b"), then SIZE random
# bytes; the folder is made when missing.
write_file() {
  local path=$1 origin=$2 size=$3
  mkdir -p "$(dirname "$path")"
  { echo "$origin"; head -c "$size" /dev/urandom; } >"$path"
}
# The origin tag a file was written with.
origin() { head -n 1 "$1" 2>/dev/null | tr -d '\0' | cut -c1-20; }

# Places a Live Photo into the day folder DAY of SIDE as the library does: both halves written in
# the staging folder first, then renamed into place, the movie first. ORIGIN tags both halves;
# MTIME_PHOTO and MTIME_MOVIE, when given, are the sources' times the copies keep.
place_pair() {
  local side=$1 day=$2 stem=$3 origin=$4 mtime_photo=${5-} mtime_movie=${6-}
  local stage=${staging[$side]} target=${pictures[$side]}/Pairwell/$day
  write_file "$stage/$stem.HEIC" "$origin" $((1500000 + RANDOM * 30))
  write_file "$stage/$stem.MOV" "$origin" $((3000000 + RANDOM * 60))
  [ -z "$mtime_photo" ] || touch -d "$mtime_photo" "$stage/$stem.HEIC"
  [ -z "$mtime_movie" ] || touch -d "$mtime_movie" "$stage/$stem.MOV"
  mkdir -p "$target"
  mv "$stage/$stem.MOV" "$target/$stem.MOV"
  mv "$stage/$stem.HEIC" "$target/$stem.HEIC"
}

# The entries of folder DIR (relative to Pictures) on SIDE, one a line: name, origin tag,
# inode and modification time.
entries() {
  local dir=${pictures[$1]}/$2 name
  [ -d "$dir" ] || return 0
  while IFS= read -r name; do
    printf '%s\t%s\t%s\t%s\n' "$name" "$(origin "$dir/$name")" \
      "$(stat -c %i "$dir/$name")" "$(stat -c %y "$dir/$name")"
  done < <(ls -A "$dir")
}
# The names and origins in DIR on SIDE, on one line.
summary() {
  entries "$1" "$2" | awk -F'\t' '{ printf "%s%s[%s]", sep, $1, $2; sep = "  " }'
}
# The entries of DIR on SIDE with their sizes, on one line.
sizes() {
  (cd "${pictures[$1]}/$2" && ls -A | while IFS= read -r name; do
    printf '%s (%s bytes) ' "$name" "$(stat -c %s "$name")"
  done)
}
# Whether DIR holds the same names with the same origins on both sides, Syncthing's temporary
# files aside.
same_on_both() {
  [ "$(entries a "$1" | grep -v '^\.syncthing\.' | cut -f1,2)" = \
    "$(entries b "$1" | grep -v '^\.syncthing\.' | cut -f1,2)" ]
}
# Syncthing's temporary files left in DIR on either side, as "side:name[origin]".
leftovers() {
  local side
  for side in a b; do
    entries "$side" "$1" |
      awk -F'\t' -v side="$side" '/^\.syncthing\./ { printf "%s:%s[%s] ", side, $1, $2 }'
  done
}

# Starts watching SIDE's Pictures folder: every inotify event, stamped with the time it was read,
# goes to FILE ("time|EVENTS|path", and "|size" for a file renamed into place). Returns once the
# watches are in place.
watch_folder() {
  local side=$1 file=$2
  : >"$file.ready"
  inotifywait -m -r --format '%e|%w%f' "${pictures[$side]}" 2>"$file.ready" \
    > >(while IFS= read -r line; do
      if [[ $line == MOVED_TO\|* ]]; then
        echo "$EPOCHREALTIME|$line|$(stat -c %s "${line#*|}" 2>/dev/null)"
      else
        echo "$EPOCHREALTIME|$line"
      fi
    done >"$file") &
  watchers+=($!)
  sync_pair_wait_until 'grep -q "Watches established" "$file.ready"' 60 "inotifywait did not start"
}
stop_watching() {
  local pid
  for pid in "${watchers[@]}"; do kill "$pid" 2>/dev/null || true; done
  watchers=()
}

# The time stamp of the first event of TRACE whose events match EVENT and whose path ends in NAME.
event_time() {
  awk -F'|' -v event="$2" -v name="$3" \
    '$2 ~ event && substr($3, length($3) - length(name) + 1) == name { print $1; exit }' "$1"
}

# The events of TRACE that change something, on one line, each path without what matches PREFIX.
changes() {
  awk -F'|' -v prefix="$2" '$2 !~ /OPEN|ACCESS|CLOSE|MODIFY/ {
    n = $3; sub(prefix, "", n); printf "%s%s %s", sep, $2, n; sep = ", " }' "$1"
}

# Waits until every file of DIR on side FROM is on side TO with the same bytes.
wait_until_arrived() {
  local from=$1 to=$2 dir=$3
  sync_pair_wait_until "all_arrived $from $to '$dir'" 120 "$dir did not reach $to"
}
all_arrived() {
  local from=$1 to=$2 dir=$3 name
  for name in $(ls -A "${pictures[$from]}/$dir"); do
    cmp -s "${pictures[$from]}/$dir/$name" "${pictures[$to]}/$dir/$name" || return 1
  done
}

# Parses a conflict copy's name NAME.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.EXT into
# "timestamp device"; nothing for other names.
conflict_parts() {
  sed -n 's/.*\.sync-conflict-\([0-9]\{8\}-[0-9]\{6\}\)-\([A-Z2-7]\{7\}\)\..*/\1 \2/p' <<<"$1"
}
side_of_short_id() {
  case $1 in "$short_a") echo a ;; "$short_b") echo b ;; *) echo "?" ;; esac
}

# Runs SQL in an sqlite3 shell that stays open (named NAME, on database DB), as a program keeps
# its catalogue open. sql_open starts it; sql_run sends statements and waits for their output.
declare -A sql_in=() sql_out=() sql_count=()
sql_open() {
  local name=$1 db=$2
  mkfifo "$work/$name.in"
  sqlite3 -batch "$db" <"$work/$name.in" >"$work/$name.out" 2>&1 &
  sqlite_shells+=($!)
  exec {sql_in[$name]}>"$work/$name.in"
  sql_out[$name]=$work/$name.out
  sql_count[$name]=0
}
sql_run() {
  local name=$1 statements=$2
  sql_count[$name]=$((sql_count[$name] + 1))
  local marker="@@done ${sql_count[$name]}"
  printf '%s\n.print %s\n' "$statements" "$marker" >&"${sql_in[$name]}"
  sync_pair_wait_until "grep -qx '$marker' '${sql_out[$name]}'" 60 "sqlite3 $name did not answer"
  # The output of these statements alone: what follows the previous marker.
  awk -v marker="$marker" -v previous="@@done $((sql_count[$name] - 1))" '
    $0 == previous { keep = 1; out = ""; next } $0 == marker { printf "%s", out; exit }
    keep || previous == "@@done 0" { out = out $0 "\n" }' "${sql_out[$name]}"
}
sql_close() {
  exec {sql_in[$1]}>&-
}

# ---------------------------------------------------------------------------------------------
# a. Two different files of one name, new on both sides

section_same_name() {
  echo
  echo "== same-name: two different new files of one name on a and b"
  local round variant dir winner copies copy parts made_on tally_copies=0 tally_newer=0
  local tally_ties=0 tally_leftovers=0
  local variants=()
  for ((round = 1; round <= rounds; round++)); do variants+=(at-once); done
  variants+=(apart-a-newer apart-b-newer apart-same-time)
  round=0
  for variant in "${variants[@]}"; do
    round=$((round + 1))
    dir=Pairwell/same-name-$round
    mkdir -p "${pictures[a]}/$dir" "${pictures[b]}/$dir"
    sync_pair_wait_in_sync
    case $variant in
      at-once)
        write_file "${pictures[a]}/$dir/IMG_0001.HEIC" a 200000 &
        local writer=$!
        write_file "${pictures[b]}/$dir/IMG_0001.HEIC" b 200000
        wait "$writer"
        ;;
      apart-*)
        sync_pair_pause
        if [ "$variant" = apart-a-newer ]; then
          write_file "${pictures[b]}/$dir/IMG_0001.HEIC" b 200000
          write_file "${pictures[a]}/$dir/IMG_0001.HEIC" a 200000
        else
          write_file "${pictures[a]}/$dir/IMG_0001.HEIC" a 200000
          write_file "${pictures[b]}/$dir/IMG_0001.HEIC" b 200000
        fi
        if [ "$variant" = apart-same-time ]; then
          touch -d '2026-01-01 10:00:00.123456789' \
            "${pictures[a]}/$dir/IMG_0001.HEIC" "${pictures[b]}/$dir/IMG_0001.HEIC"
        fi
        sync_pair_rest a POST /rest/db/scan?folder=pictures >/dev/null
        sync_pair_rest b POST /rest/db/scan?folder=pictures >/dev/null
        ;;
    esac
    local inode_a inode_b mtime_a mtime_b
    inode_a=$(stat -c %i "${pictures[a]}/$dir/IMG_0001.HEIC")
    inode_b=$(stat -c %i "${pictures[b]}/$dir/IMG_0001.HEIC")
    mtime_a=$(stat -c %.9Y "${pictures[a]}/$dir/IMG_0001.HEIC")
    mtime_b=$(stat -c %.9Y "${pictures[b]}/$dir/IMG_0001.HEIC")
    [[ $variant != apart-* ]] || sync_pair_resume
    sync_pair_wait_in_sync
    winner=$(origin "${pictures[a]}/$dir/IMG_0001.HEIC")
    local newer=a
    awk -v x="$mtime_a" -v y="$mtime_b" 'BEGIN { exit !(x < y) }' && newer=b
    [ "$mtime_a" != "$mtime_b" ] || newer=same
    copies=$(ls -A "${pictures[a]}/$dir" | grep -c 'sync-conflict' || true)
    tally_copies=$((tally_copies + copies))
    echo "round $round ($variant): plain name holds ${winner}'s (newer mtime: $newer);" \
      "conflict copies: $copies; same on both: $(same_on_both "$dir" && echo yes || echo NO)"
    local left
    left=$(leftovers "$dir")
    if [ -n "$left" ]; then
      echo "    temporary files left: $left"
      tally_leftovers=$((tally_leftovers + 1))
    fi
    same_on_both "$dir" ||
      echo "    a holds $(summary a "$dir")"$'\n'"    b holds $(summary b "$dir")"
    if [ "$newer" = same ]; then tally_ties=$((tally_ties + 1));
    elif [ "$newer" = "$winner" ]; then tally_newer=$((tally_newer + 1)); fi
    for copy in $(ls -A "${pictures[a]}/$dir" | grep 'sync-conflict' || true); do
      parts=$(conflict_parts "$copy")
      made_on=?
      [ "$(stat -c %i "${pictures[a]}/$dir/$copy")" != "$inode_a" ] || made_on=a
      [ "$(stat -c %i "${pictures[b]}/$dir/$copy")" != "$inode_b" ] || made_on=b
      echo "    $copy holds $(origin "${pictures[a]}/$dir/$copy")'s; made on $made_on" \
        "(its file renamed); id in the name: ${parts#* } = $(side_of_short_id "${parts#* }")"
    done
  done
  echo "same-name: $tally_copies conflict copies in $round rounds; the newer file kept its" \
    "name in $tally_newer, equal times in $tally_ties; temporary files left in $tally_leftovers"
}

# ---------------------------------------------------------------------------------------------
# b. Two different Live Photos of one name

# Whether the plain names in DIR hold halves from different sides; prints a round's line.
report_pair_round() {
  local label=$1 dir=$2
  local photo movie copies mixed=no stamps ids
  photo=$(origin "${pictures[a]}/$dir/IMG_0002.HEIC")
  movie=$(origin "${pictures[a]}/$dir/IMG_0002.MOV")
  [ "$photo" = "$movie" ] || mixed=YES
  copies=$(ls -A "${pictures[a]}/$dir" | grep 'sync-conflict' || true)
  stamps=$(for copy in $copies; do conflict_parts "$copy" | cut -d' ' -f1; done | sort -u | xargs)
  ids=$(for copy in $copies; do conflict_parts "$copy" | cut -d' ' -f2; done | sort -u | xargs)
  echo "$label: plain photo ${photo}'s, plain movie ${movie}'s, mixed: $mixed;" \
    "$(echo "$copies" | grep -c . || true) copies, time stamps [$stamps], ids [$ids];" \
    "same on both: $(same_on_both "$dir" && echo yes || echo NO)"
  [ -z "$copies" ] || echo "    a holds: $(summary a "$dir")"
  local left
  left=$(leftovers "$dir")
  [ -z "$left" ] || echo "    temporary files left: $left"
  [ "$mixed" = no ]
}

section_pairs() {
  echo
  echo "== pairs: two different Live Photos IMG_0002 placed on a and b at once"
  local round dir mixed=0 total=0 writer
  for ((round = 1; round <= rounds; round++)); do
    dir=Pairwell/pairs-$round
    sync_pair_wait_in_sync
    place_pair a "pairs-$round" IMG_0002 a &
    writer=$!
    place_pair b "pairs-$round" IMG_0002 b
    wait "$writer"
    sync_pair_wait_in_sync
    total=$((total + 1))
    report_pair_round "round $round (times of writing)" "$dir" || mixed=$((mixed + 1))
  done
  echo "pairs, times of writing: mixed in $mixed of $total rounds"

  # As the library copies: the sources' times kept, each Live Photo's halves a moment apart,
  # the two Live Photos taken at random times of one day.
  mixed=0 total=0
  for ((round = 1; round <= rounds; round++)); do
    dir=Pairwell/pairs-kept-$round
    local base_a=$((RANDOM % 86400)) base_b=$((RANDOM % 86400))
    local time_a="2026-01-01 00:00:00 UTC + $base_a seconds"
    local time_b="2026-01-01 00:00:00 UTC + $base_b seconds"
    sync_pair_wait_in_sync
    place_pair a "pairs-kept-$round" IMG_0002 a "$time_a" "$time_a + 1 second" &
    writer=$!
    place_pair b "pairs-kept-$round" IMG_0002 b "$time_b" "$time_b + 1 second"
    wait "$writer"
    sync_pair_wait_in_sync
    total=$((total + 1))
    report_pair_round "round $round (sources' times, a at +${base_a}s, b at +${base_b}s)" "$dir" ||
      mixed=$((mixed + 1))
  done
  echo "pairs, sources' times kept: mixed in $mixed of $total rounds"

  # The sources' times interleaved: a's photo newer than b's, b's movie newer than a's.
  dir=Pairwell/pairs-interleaved
  sync_pair_wait_in_sync
  place_pair a pairs-interleaved IMG_0002 a "2026-01-01 10:00:02" "2026-01-01 10:00:01" &
  writer=$!
  place_pair b pairs-interleaved IMG_0002 b "2026-01-01 10:00:01" "2026-01-01 10:00:02"
  wait "$writer"
  sync_pair_wait_in_sync
  report_pair_round "interleaved sources' times" "$dir" || true

  # The same Live Photo (the same bytes) placed on both sides, its times kept, and not kept.
  local kept
  for kept in yes no; do
    dir=Pairwell/pairs-same-$kept
    sync_pair_wait_in_sync
    write_file "$work/same.HEIC" same 1500000
    write_file "$work/same.MOV" same 3000000
    touch -d "2026-01-01 09:00:00" "$work/same.HEIC" "$work/same.MOV"
    local side
    for side in a b; do
      mkdir -p "${pictures[$side]}/$dir"
      if [ "$kept" = yes ]; then
        cp -p "$work/same.MOV" "${pictures[$side]}/$dir/IMG_0002.MOV"
        cp -p "$work/same.HEIC" "${pictures[$side]}/$dir/IMG_0002.HEIC"
      else
        cp "$work/same.MOV" "${pictures[$side]}/$dir/IMG_0002.MOV"
        cp "$work/same.HEIC" "${pictures[$side]}/$dir/IMG_0002.HEIC"
      fi
    done
    sync_pair_wait_in_sync
    echo "one Live Photo placed on both, times kept: $kept: a holds $(summary a "$dir");" \
      "same on both: $(same_on_both "$dir" && echo yes || echo NO)"
  done
}

# ---------------------------------------------------------------------------------------------
# c. A SQLite catalogue in WAL mode, in a hidden folder, written on both sides

# Makes the catalogue DB in WAL mode with one row, WHO.
make_catalogue() {
  sqlite3 "$1" "PRAGMA journal_mode=WAL; CREATE TABLE photos(who TEXT);
    INSERT INTO photos VALUES('$2');" >/dev/null
}

# Prints what SIDE's .pairwell folder holds and what a fresh connection reads from it.
report_catalogue() {
  local side=$1 label=$2 folder=${pictures[$1]}/Pairwell/.pairwell name
  echo "  $side $label: files: $(cd "$folder" && ls -A | xargs)"
  for name in $(cd "$folder" && ls -A | grep '^catalogue.*\.sqlite$'); do
    local check rows
    check=$(sqlite3 -readonly "$folder/$name" 'PRAGMA integrity_check;' 2>&1 | head -3 | xargs) ||
      true
    rows=$(sqlite3 -readonly "$folder/$name" \
      "SELECT group_concat(who, ' ') FROM (SELECT who FROM photos ORDER BY who);" 2>&1 | xargs) ||
      true
    echo "    $name, opened afresh: integrity: $check; rows: [$rows]"
  done
}

section_catalogue() {
  echo
  echo "== catalogue: .pairwell/catalogue.sqlite in WAL mode, held open and written on both sides"
  local folder_a=${pictures[a]}/Pairwell/.pairwell folder_b=${pictures[b]}/Pairwell/.pairwell
  local round
  for ((round = 1; round <= 3; round++)); do
    rm -rf "$folder_a" "$folder_b"
    sync_pair_wait_in_sync
    echo "round $round: made on a, synced to b, then both write while open"
    mkdir -p "$folder_a"
    make_catalogue "$folder_a/catalogue.sqlite" first
    wait_until_arrived a b Pairwell/.pairwell
    sync_pair_wait_in_sync
    sql_open "a$round" "$folder_a/catalogue.sqlite"
    sql_open "b$round" "$folder_b/catalogue.sqlite"
    sql_run "a$round" 'PRAGMA journal_mode=WAL;' >/dev/null
    sql_run "b$round" 'PRAGMA journal_mode=WAL;' >/dev/null
    local i
    for i in 1 2 3; do
      sql_run "a$round" "INSERT INTO photos VALUES('a$i');" >/dev/null &
      local writer=$!
      sql_run "b$round" "INSERT INTO photos VALUES('b$i');" >/dev/null
      wait "$writer"
    done
    sync_pair_wait_in_sync
    report_catalogue a "after both wrote, while open"
    report_catalogue b "after both wrote, while open"
    local side
    for side in a b; do
      local seen
      seen=$(sql_run "$side$round" \
        "INSERT INTO photos VALUES('${side}-later'); SELECT group_concat(who, ' ') FROM photos;" |
        xargs)
      echo "  $side's open connection writes once more and reads: [${seen:-nothing}]"
    done
    sync_pair_wait_in_sync
    sql_close "a$round"
    sql_close "b$round"
    sync_pair_wait_in_sync
    report_catalogue a "after both closed and synced"
    report_catalogue b "after both closed and synced"
  done

  echo "round 4: both make a new catalogue at once"
  rm -rf "$folder_a" "$folder_b"
  sync_pair_wait_in_sync
  mkdir -p "$folder_a" "$folder_b"
  local side makers=()
  for side in a b; do
    make_catalogue "${pictures[$side]}/Pairwell/.pairwell/catalogue.sqlite" "$side" &
    makers+=($!)
  done
  wait "${makers[@]}"
  sync_pair_wait_in_sync
  report_catalogue a "after both made one"
  report_catalogue b "after both made one"
}

# ---------------------------------------------------------------------------------------------
# d. Temporary files on the receiving side; the order and gap of a Live Photo's halves

section_arrival() {
  echo
  echo "== arrival: what b's folder shows while a Live Photo placed on a arrives"
  local trace=$work/arrival.trace round dir
  local movie_first=0 photo_first=0 partial=0
  for ((round = 1; round <= rounds; round++)); do
    dir=Pairwell/arrival-$round
    # The day folder is there on both sides first: a folder made meanwhile is watched only once
    # inotifywait sees it, and the first files in it would go unseen.
    mkdir -p "${pictures[a]}/$dir"
    sync_pair_wait_in_sync
    watch_folder b "$trace.$round"
    local placed
    place_pair a "arrival-$round" IMG_0003 a
    placed=$(now)
    wait_until_arrived a b "$dir"
    sync_pair_wait_in_sync
    stop_watching
    local t_photo t_movie tmp_created tmp_moved names_before
    t_photo=$(event_time "$trace.$round" MOVED_TO /IMG_0003.HEIC)
    t_movie=$(event_time "$trace.$round" MOVED_TO /IMG_0003.MOV)
    if awk -v p="$t_photo" -v m="$t_movie" 'BEGIN { exit !(m < p) }'; then
      movie_first=$((movie_first + 1))
    else
      photo_first=$((photo_first + 1))
    fi
    # A real name written to (rather than renamed into place) would show a partial file.
    names_before=$(awk -F'|' '($3 ~ /\/IMG_0003\.(HEIC|MOV)$/) &&
      $2 ~ /CREATE|MODIFY|CLOSE_WRITE/' "$trace.$round" | wc -l)
    partial=$((partial + names_before))
    local attributes
    attributes=$(awk -F'|' '($3 ~ /\/IMG_0003\.(HEIC|MOV)$/) && $2 ~ /ATTRIB/' "$trace.$round" |
      wc -l)
    local temporaries
    temporaries=$(awk -F'|' '$2 ~ /CREATE/ && $3 ~ /syncthing/ {
      n = $3; sub(".*/", "", n); print n }' "$trace.$round" | sort -u | xargs)
    local life_photo life_movie
    tmp_created=$(event_time "$trace.$round" CREATE .syncthing.IMG_0003.HEIC.tmp)
    tmp_moved=$(event_time "$trace.$round" MOVED_FROM .syncthing.IMG_0003.HEIC.tmp)
    life_photo=$(ms "$tmp_created" "$tmp_moved")
    tmp_created=$(event_time "$trace.$round" CREATE .syncthing.IMG_0003.MOV.tmp)
    tmp_moved=$(event_time "$trace.$round" MOVED_FROM .syncthing.IMG_0003.MOV.tmp)
    life_movie=$(ms "$tmp_created" "$tmp_moved")
    echo "round $round: movie at +$(ms "$placed" "$t_movie") ms, photo at" \
      "+$(ms "$placed" "$t_photo") ms after placing (gap $(ms "$t_movie" "$t_photo") ms);" \
      "temporaries: $temporaries (photo's lived $life_photo ms, movie's $life_movie ms);" \
      "writes to the real names: $names_before, attribute changes after the rename: $attributes"
  done
  echo "arrival: movie first $movie_first, photo first $photo_first of $rounds;" \
    "events on real names before the rename: $partial"
  echo "  the events of round 1 on b, in order:"
  awk -F'|' -v start="$(head -1 "$trace.1" | cut -d'|' -f1)" \
    '$2 !~ /OPEN|ACCESS|CLOSE_NOWRITE/ && !($2 == "MODIFY" && last == $3) {
       printf "    +%5d ms %-22s %s\n", ($1 - start) * 1000, $2, $3; last = $3 }
     $2 == "MODIFY" { last = $3 } $2 != "MODIFY" { last = "" }' "$trace.1" |
    sed "s|${pictures[b]}/||"

  # A large movie whose transfer is cut off: what b holds meanwhile, and after.
  dir=Pairwell/arrival-cut
  sync_pair_wait_in_sync
  write_file "${staging[a]}/IMG_0004.MOV" a 300000000
  mkdir -p "${pictures[a]}/$dir"
  mv "${staging[a]}/IMG_0004.MOV" "${pictures[a]}/$dir/IMG_0004.MOV"
  sync_pair_wait_until "ls -A '${pictures[b]}/$dir' 2>/dev/null | grep -q syncthing" 120 \
    "no temporary file on b"
  sync_pair_pause
  echo "a 300 MB movie cut off while arriving: b holds $(sizes b "$dir")"
  sync_pair_resume
  wait_until_arrived a b "$dir"
  sync_pair_wait_in_sync
  echo "  after resuming: b holds $(sizes b "$dir")"
  rm -rf "${pictures[a]}/$dir"
  sync_pair_wait_in_sync
}

# ---------------------------------------------------------------------------------------------
# e. Renames

section_renames() {
  echo
  echo "== renames: mv on a, as b sees it"
  local round trace dir
  for ((round = 1; round <= rounds; round++)); do
    dir=renames-$round
    place_pair a "$dir" IMG_0005 a
    wait_until_arrived a b "Pairwell/$dir"
    sync_pair_wait_in_sync
    local inode_photo inode_movie inode_dir
    inode_photo=$(stat -c %i "${pictures[b]}/Pairwell/$dir/IMG_0005.HEIC")
    inode_dir=$(stat -c %i "${pictures[b]}/Pairwell/$dir")

    trace=$work/renames-file.$round
    watch_folder b "$trace"
    mv "${pictures[a]}/Pairwell/$dir/IMG_0005.HEIC" "${pictures[a]}/Pairwell/$dir/IMG_0105.HEIC"
    sync_pair_wait_until "[ -e '${pictures[b]}/Pairwell/$dir/IMG_0105.HEIC' ] &&
      [ ! -e '${pictures[b]}/Pairwell/$dir/IMG_0005.HEIC' ]" 60 "the rename did not reach b"
    sync_pair_wait_in_sync
    stop_watching
    echo "round $round: file renamed in its folder: b's inode $inode_photo ->" \
      "$(stat -c %i "${pictures[b]}/Pairwell/$dir/IMG_0105.HEIC");" \
      "b's events: $(changes "$trace" ".*/")"

    inode_movie=$(stat -c %i "${pictures[b]}/Pairwell/$dir/IMG_0005.MOV")
    trace=$work/renames-move.$round
    watch_folder b "$trace"
    mkdir -p "${pictures[a]}/Pairwell/$dir-other"
    mv "${pictures[a]}/Pairwell/$dir/IMG_0005.MOV" "${pictures[a]}/Pairwell/$dir-other/IMG_0005.MOV"
    sync_pair_wait_until "[ -e '${pictures[b]}/Pairwell/$dir-other/IMG_0005.MOV' ] &&
      [ ! -e '${pictures[b]}/Pairwell/$dir/IMG_0005.MOV' ]" 60 "the move did not reach b"
    sync_pair_wait_in_sync
    stop_watching
    echo "  file moved to another folder: b's inode $inode_movie ->" \
      "$(stat -c %i "${pictures[b]}/Pairwell/$dir-other/IMG_0005.MOV");" \
      "b's events: $(changes "$trace" ".*/Pictures/")"

    inode_photo=$(stat -c %i "${pictures[b]}/Pairwell/$dir/IMG_0105.HEIC")
    trace=$work/renames-folder.$round
    watch_folder b "$trace"
    mv "${pictures[a]}/Pairwell/$dir" "${pictures[a]}/Pairwell/$dir-renamed"
    sync_pair_wait_until "[ -e '${pictures[b]}/Pairwell/$dir-renamed/IMG_0105.HEIC' ] &&
      [ ! -e '${pictures[b]}/Pairwell/$dir' ]" 60 "the folder rename did not reach b"
    sync_pair_wait_in_sync
    stop_watching
    echo "  folder renamed: b's folder inode $inode_dir ->" \
      "$(stat -c %i "${pictures[b]}/Pairwell/$dir-renamed"), its photo's $inode_photo ->" \
      "$(stat -c %i "${pictures[b]}/Pairwell/$dir-renamed/IMG_0105.HEIC");" \
      "b's events: $(changes "$trace" ".*/Pictures/")"
  done
}

# ---------------------------------------------------------------------------------------------
# f. How soon a new file shows on the other side; its modification time

section_latency() {
  echo
  echo "== latency: a file written on a, until it shows on b under its name"
  local round trace=$work/latency.trace written arrived times=()
  mkdir -p "${pictures[a]}/Pairwell/latency" "${pictures[b]}/Pairwell/latency"
  sync_pair_wait_in_sync
  watch_folder b "$trace"
  for ((round = 1; round <= rounds; round++)); do
    write_file "${staging[a]}/IMG_1$round.HEIC" a 1000000
    mv "${staging[a]}/IMG_1$round.HEIC" "${pictures[a]}/Pairwell/latency/IMG_1$round.HEIC"
    written=$(now)
    sync_pair_wait_until "[ -n \"\$(event_time '$trace' MOVED_TO /IMG_1$round.HEIC)\" ]" 60 \
      "IMG_1$round.HEIC did not reach b"
    arrived=$(event_time "$trace" MOVED_TO "/IMG_1$round.HEIC")
    times+=("$(ms "$written" "$arrived")")
    local mtime_a mtime_b
    mtime_a=$(stat -c %y "${pictures[a]}/Pairwell/latency/IMG_1$round.HEIC")
    mtime_b=$(stat -c %y "${pictures[b]}/Pairwell/latency/IMG_1$round.HEIC")
    echo "round $round: ${times[-1]} ms; mtime a $mtime_a, b $mtime_b" \
      "($([ "$mtime_a" = "$mtime_b" ] && echo same || echo DIFFERENT))"
    sync_pair_wait_in_sync
  done
  stop_watching
  echo "latency: $(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 }
    END { printf "min %d ms, median %d ms, max %d ms", v[1], v[int((NR + 1) / 2)], v[NR] }')"
  local mode_a mode_b
  chmod 600 "${pictures[a]}/Pairwell/latency/IMG_11.HEIC"
  sync_pair_wait_in_sync
  mode_a=$(stat -c %a "${pictures[a]}/Pairwell/latency/IMG_11.HEIC")
  mode_b=$(stat -c %a "${pictures[b]}/Pairwell/latency/IMG_11.HEIC")
  echo "permissions 600 on a arrive as $mode_b on b (a: $mode_a)"
}

# ---------------------------------------------------------------------------------------------
# g. Deletions on one side while the other writes new files

section_deletions() {
  echo
  echo "== deletions: b deletes while a places new Live Photos"
  local round variant lost=0 writer
  for ((round = 1; round <= rounds; round++)); do
    for variant in folder-removed pairs-removed; do
      local day=deletions-$round-$variant
      place_pair a "$day" IMG_0001 a
      place_pair a "$day" IMG_0002 a
      wait_until_arrived a b "Pairwell/$day"
      sync_pair_wait_in_sync
      local apart=no
      [ $((round % 2)) -eq 0 ] && apart=yes
      [ "$apart" = no ] || sync_pair_pause
      # b removes the day folder (or its two Live Photos) while a places two more in it.
      if [ "$variant" = folder-removed ]; then
        rm -rf "${pictures[b]}/Pairwell/$day" &
      else
        rm -f "${pictures[b]}/Pairwell/$day/IMG_000"[12].* &
      fi
      writer=$!
      place_pair a "$day" IMG_0003 a-new
      place_pair a "$day" IMG_0004 a-new
      wait "$writer"
      [ "$apart" = no ] || sync_pair_resume
      sync_pair_wait_in_sync
      local name missing=""
      for name in IMG_0003.HEIC IMG_0003.MOV IMG_0004.HEIC IMG_0004.MOV; do
        [ -e "${pictures[a]}/Pairwell/$day/$name" ] || missing+=" a:$name"
        [ -e "${pictures[b]}/Pairwell/$day/$name" ] || missing+=" b:$name"
      done
      [ -z "$missing" ] || lost=$((lost + 1))
      echo "round $round ($variant, apart: $apart): a holds $(summary a "Pairwell/$day");" \
        "same on both: $(same_on_both "Pairwell/$day" && echo yes || echo NO);" \
        "new files missing:${missing:- none}"
    done
  done
  echo "deletions: rounds that lost a new file: $lost of $((rounds * 2))"
}

# ---------------------------------------------------------------------------------------------
# h. What a catalogue of the files would notice

section_replacing() {
  echo
  echo "== replacing: inodes, folder times, slow writers, staging folders"
  local dir=Pairwell/replacing round
  place_pair a replacing IMG_0006 a
  wait_until_arrived a b "$dir"
  sync_pair_wait_in_sync
  echo "a day folder made by b's Syncthing: mtime on a $(stat -c %y "${pictures[a]}/$dir"), on b" \
    "$(stat -c %y "${pictures[b]}/$dir")"
  for ((round = 1; round <= 3; round++)); do
    local inode_before folder_before folder_mtime_before
    inode_before=$(stat -c %i "${pictures[b]}/$dir/IMG_0006.HEIC")
    folder_before=$(stat -c %i "${pictures[b]}/$dir")
    folder_mtime_before=$(stat -c %y "${pictures[b]}/$dir")
    write_file "${pictures[a]}/$dir/IMG_0006.HEIC" "a-v$((round + 1))" 1500000
    wait_until_arrived a b "$dir"
    sync_pair_wait_in_sync
    echo "round $round: a rewrites its photo in place; on b the photo's inode $inode_before ->" \
      "$(stat -c %i "${pictures[b]}/$dir/IMG_0006.HEIC"), the folder's $folder_before ->" \
      "$(stat -c %i "${pictures[b]}/$dir"), the folder's mtime $folder_mtime_before ->" \
      "$(stat -c %y "${pictures[b]}/$dir")"
  done

  # A writer that takes a few seconds for one file written in place: what b gets meanwhile.
  for ((round = 1; round <= 3; round++)); do
    local trace=$work/slow.trace.$round
    watch_folder b "$trace"
    local slow=${pictures[a]}/$dir/IMG_0007-$round.MOV
    {
      echo a
      local piece
      for piece in $(seq 12); do head -c 1000000 /dev/urandom; sleep 0.5; done
    } >"$slow"
    wait_until_arrived a b "$dir"
    sync_pair_wait_in_sync
    stop_watching
    echo "round $round: a 12 MB movie written in place over 6 s reached b in sizes:" \
      "$(awk -F'|' -v name="/IMG_0007-$round.MOV" '$2 == "MOVED_TO" &&
        substr($3, length($3) - length(name) + 1) == name { printf "%s ", $4 }' "$trace")"
  done

  # A staging folder of a's, synced to b, that b's library removes as nobody's there.
  local staged=${pictures[a]}/Pairwell/.pairwell/staging-Ab12Cd
  write_file "$staged/1.HEIC" a 1500000
  write_file "$staged/1.MOV" a 3000000
  wait_until_arrived a b Pairwell/.pairwell/staging-Ab12Cd
  sync_pair_wait_in_sync
  exec {lock}<"$staged"
  flock -x "$lock"
  echo "a's staging folder, locked on a (flock), on b is locked: $(flock -n -x \
    "${pictures[b]}/Pairwell/.pairwell/staging-Ab12Cd" true && echo no || echo yes)"
  rm -rf "${pictures[b]}/Pairwell/.pairwell/staging-Ab12Cd"
  sync_pair_wait_in_sync
  local left="(the folder is gone)"
  [ ! -d "$staged" ] || left=$(ls -A "$staged" | xargs)
  echo "b removes its copy of a's staging folder; on a, which still holds it locked: $left"
  exec {lock}<&-

  echo "the root of each Pictures folder holds: a $(ls -A "${pictures[a]}" | xargs);" \
    "b $(ls -A "${pictures[b]}" | xargs)"
}

for section in "${sections[@]}"; do
  "section_${section//-/_}"
done
