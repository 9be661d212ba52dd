#!/usr/bin/env bash
# The two Syncthing instances of tests/support/syncthing_pair.sh, as sync tests use them:
# - they start with a home folder that does not exist (and leave it so), connect and reach their
#   first sync;
# - they took the settings that keep them off the internet, and hold no socket but on 127.0.0.1;
# - a photo written on a reaches b whole, and its deletion on b reaches a;
# - paused, they are apart; resumed, what one wrote meanwhile reaches the other, and once in
#   sync both hold the same files, also after a conflict;
# - sync_pair_stop ends both; a script that fails, or is ended by SIGTERM, stops them too, prints
#   their logs and still runs the EXIT trap it had.
# Exits 77 (skipped) when syncthing, curl or jq is missing.
set -euo pipefail
harness=$(realpath "$(dirname "$0")/../support/syncthing_pair.sh")
source "$harness"
missing=$(sync_pair_missing_tools)
[ -z "$missing" ] || { echo "skipped: missing $(echo $missing)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/nowhere TMPDIR=$work
fail() { echo "FAIL: $*" >&2; exit 1; }

pictures_a=$work/a-home/Pictures
pictures_b=$work/b-home/Pictures
sync_pair_start "$work" "$pictures_a" "$pictures_b"
sync_pair_wait_connected
sync_pair_wait_in_sync

# The settings as each instance read them: a misspelt one would silently keep its default.
for side in a b; do
  options=$(sync_pair_rest "$side" GET /rest/config/options)
  jq -e '.globalAnnounceEnabled == false and .localAnnounceEnabled == false and
    .relaysEnabled == false and .natEnabled == false and .urAccepted == -1 and
    .crashReportingEnabled == false and .autoUpgradeIntervalH == 0 and
    .listenAddresses == ["tcp://127.0.0.1:0"]' <<<"$options" >/dev/null ||
    fail "$side runs with $options"
  # The folder as a user adding it would have it (conflict copies kept, names normalised, free
  # space checked), but for the watcher's quick delay and the fallback rescan.
  folder=$(sync_pair_rest "$side" GET /rest/config/folders/pictures)
  defaults=$(sync_pair_rest "$side" GET /rest/config/defaults/folder)
  jq -e --argjson defaults "$defaults" --arg a "${sync_pair_id[a]}" --arg b "${sync_pair_id[b]}" '
    .fsWatcherEnabled and .fsWatcherDelayS == 1 and .rescanIntervalS == 30 and
    ([.devices[].deviceID] | sort) == ([$a, $b] | sort) and
    del(.id, .label, .path, .devices, .fsWatcherDelayS, .rescanIntervalS) ==
      ($defaults | del(.id, .label, .path, .devices, .fsWatcherDelayS, .rescanIntervalS))' \
    <<<"$folder" >/dev/null || fail "$side shares $folder"
done

# Each inet socket of process PID, one a line: protocol, local and remote address as the kernel
# lists them (hexadecimal, 0100007F being 127.0.0.1).
inet_sockets() {
  local inodes
  inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' | tr -dc '0-9\n' | sort -u)
  local table
  for table in tcp tcp6 udp udp6; do
    awk -v protocol="$table" 'NR == FNR { wanted[$1] = 1; next }
      FNR > 1 && ($10 in wanted) { print protocol, $2, $3 }' <(echo "$inodes") "/proc/net/$table"
  done
}
loopback='^(0100007F|0000000000000000FFFF00000100007F):[0-9A-F]+$'
for side in a b; do
  sockets=$(inet_sockets "${sync_pair_pid[$side]}")
  [ -n "$sockets" ] || fail "no socket of $side found"
  while read -r protocol local remote; do
    [[ $protocol == tcp* ]] || fail "$side has a $protocol socket (discovery?): $local"
    [[ $local =~ $loopback ]] || fail "$side listens or connects from $local"
    [[ $remote =~ $loopback || $remote =~ ^0+:0000$ ]] || fail "$side is connected to $remote"
  done <<<"$sockets"
done

# A photo written on a, as large as a small one, reaches b with the same bytes.
mkdir -p "$pictures_a/Pairwell/2026-01-02"
head -c 3000000 /dev/urandom >"$pictures_a/Pairwell/2026-01-02/IMG_0001.HEIC"
sync_pair_wait_until 'cmp -s "$pictures_a/Pairwell/2026-01-02/IMG_0001.HEIC" \
  "$pictures_b/Pairwell/2026-01-02/IMG_0001.HEIC"' 60 "the photo did not reach b"
sync_pair_wait_in_sync

# Its deletion on b reaches a, and the folder is the same on both sides.
rm "$pictures_b/Pairwell/2026-01-02/IMG_0001.HEIC"
sync_pair_wait_until '[ ! -e "$pictures_a/Pairwell/2026-01-02/IMG_0001.HEIC" ]' 60 \
  "the deletion did not reach a"
sync_pair_wait_in_sync
[ "$(cd "$pictures_a" && find . | sort)" = "$(cd "$pictures_b" && find . | sort)" ] ||
  fail "a and b differ after the deletion"

# Paused, each works alone; resumed, what a wrote meanwhile reaches b.
sync_pair_pause
head -c 100000 /dev/urandom >"$pictures_a/Pairwell/2026-01-02/IMG_0002.HEIC"
sync_pair_rest a POST /rest/db/scan?folder=pictures >/dev/null
[ "$(sync_pair_connection a) $(sync_pair_connection b)" = "false false" ] ||
  fail "a scan connected them again"
sync_pair_resume
sync_pair_wait_until 'cmp -s "$pictures_a/Pairwell/2026-01-02/IMG_0002.HEIC" \
  "$pictures_b/Pairwell/2026-01-02/IMG_0002.HEIC"' 60 "the photo written apart did not reach b"

# Two different photos of one name written while apart: once in sync, both sides hold the same
# files with the same bytes, Syncthing's conflict copy among them.
sync_pair_pause
head -c 100000 /dev/urandom >"$pictures_a/Pairwell/2026-01-02/IMG_0003.HEIC"
head -c 100000 /dev/urandom >"$pictures_b/Pairwell/2026-01-02/IMG_0003.HEIC"
sync_pair_resume
sync_pair_wait_in_sync
listing=$(cd "$pictures_a" && find . -type f -not -name '.syncthing.*' | sort)
[ "$listing" = "$(cd "$pictures_b" && find . -type f -not -name '.syncthing.*' | sort)" ] ||
  fail "a and b hold different files after a conflict"
[ "$(grep -c '/IMG_0003' <<<"$listing")" -eq 2 ] || fail "no conflict copy: $listing"
while read -r file; do
  cmp -s "$pictures_a/$file" "$pictures_b/$file" || fail "$file differs on a and b"
done <<<"$listing"

pid_a=${sync_pair_pid[a]} pid_b=${sync_pair_pid[b]}
sync_pair_stop
! kill -0 "$pid_a" 2>/dev/null && ! kill -0 "$pid_b" 2>/dev/null || fail "stop left an instance"

# A script that ends after starting them, by failing or by SIGTERM: both instances end, their
# logs show, and the EXIT trap the script had set before still runs.
for ending in fails sigterm; do
  folder=$work/$ending
  mkdir "$folder"
  bash -c 'set -euo pipefail
    source "$1"
    trap "touch \"$2/own trap ran\"" EXIT
    sync_pair_start "$2" "$2/a-pictures" "$2/b-pictures"
    echo "${sync_pair_pid[a]} ${sync_pair_pid[b]}" >"$2/pids.part"
    mv "$2/pids.part" "$2/pids"
    [ "$3" = fails ] && false
    while :; do sleep 0.1; done' _ "$harness" "$folder" "$ending" 2>"$folder.err" &
  script=$!
  sync_pair_wait_until '[ -s "$folder/pids" ] || ! kill -0 $script 2>/dev/null' 60 \
    "the script that $ending did not start"
  [ "$ending" = fails ] || kill -TERM "$script"
  status=0
  wait "$script" || status=$?
  expected=1
  [ "$ending" = fails ] || expected=143
  [ "$status" -eq "$expected" ] || fail "the script that $ending ended with status $status"
  [ -s "$folder/pids" ] || fail "the script that $ending did not start both: $(cat "$folder.err")"
  for pid in $(cat "$folder/pids"); do
    ! kill -0 "$pid" 2>/dev/null || fail "an instance of the script that $ending still runs"
  done
  grep -q '^--- syncthing a' "$folder.err" && grep -q '^--- syncthing b' "$folder.err" ||
    fail "the script that $ending printed no logs"
  [ -e "$folder/own trap ran" ] || fail "the EXIT trap of the script that $ending did not run"
done
[ ! -e "$HOME" ] || fail "the instances wrote into the home folder"
echo passed
