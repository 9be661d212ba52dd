#!/usr/bin/env bash
# How soon a Live Photo imported on one computer shows in "照片" on another that shares the
# Pictures folder through Syncthing (two real instances on 127.0.0.1, as the sync tests start
# them), and how soon one removed there leaves it:
#   bash bench/sync/run.sh [COUNT]
# "照片" runs offscreen on b (pairwell_shown_bench) while a imports COUNT Live Photos (default 30)
# one after another, a quarter of them taken on a day b has no folder for yet, and removes every
# fifth again. Each is timed from the moment its later half is named in b's day folder (inotify,
# in the same process) to its square in b's grid; each removal from its first half leaving to its
# square going. Target: every Live Photo shown within 5 s of its later half's arrival.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
count="${1:-30}"
source "$root/tests/support/syncthing_pair.sh"
missing=$(sync_pair_missing_tools)
[ -z "$missing" ] || apt-get install -y -qq --no-install-recommends $missing >/dev/null
source "$root/bench/support/prepare.sh"
build_targets pairwell pairwell_shown_bench
pairwell="$build/pairwell"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/pairwell-sync-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
unset XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
on() {  # SIDE ARGUMENTS...
  local side=$1
  shift
  HOME=$work/$side-home "$pairwell" "$@"
}

# One Live Photo's halves, made once; each new one is a copy with an identifier of its own in
# both halves and, for a quarter of them, a capture day of its own.
template=2A5E1A0C-1D2B-4C3D-9E4F-5A6B7C8D9E0F
bash "$root/tests/support/make_live_photo_halves.sh" --jpeg --silent "$work/template" IMG
ffmpeg -v error -i "$work/template/IMG.MOV" -c copy -movflags use_metadata_tags \
  -metadata "com.apple.quicktime.content.identifier=$template" "$work/template/IMG.mov"
mv "$work/template/IMG.mov" "$work/template/IMG.MOV"
new_live_photo() {  # DIR STEM N
  local identifier day=2026:05:01
  identifier=$(tr a-f A-F </proc/sys/kernel/random/uuid)
  [ $(($3 % 4)) -ne 0 ] || day=$(date -d "2020-01-01 + $3 days" +%Y:%m:%d)
  mkdir -p "$1"
  for ending in JPG MOV; do
    perl -0777 -pe "s/$template/$identifier/g; s/2026:05:01 10:00:00/$day 10:00:00/g" \
      "$work/template/IMG.$ending" >"$1/$2.$ending"
  done
}

sync_pair_start "$work" "$work/a-home/Pictures" "$work/b-home/Pictures"
sync_pair_wait_connected
new_live_photo "$work/in/first" IMG_0000 1
on a --import "$work/in/first" >/dev/null
sync_pair_wait_in_sync 120

coproc shown { HOME=$work/b-home QT_QPA_PLATFORM=offscreen \
  "$build/bench/sync/pairwell_shown_bench" "$work/b-home/Pictures/Pairwell" 2>"$work/shown.err"; }
# Reads the bench's lines until one starts with WORD; prints its milliseconds.
await() {  # WORD
  local line
  while IFS= read -r -t 60 line <&"${shown[0]}"; do
    [[ $line == "$1 "* ]] && { echo "${line##* }"; return 0; }
  done
  echo "no $1 within 60 s: $(cat "$work/shown.err")" >&2
  return 1
}
read -r -t 60 ready <&"${shown[0]}" && [ "$ready" = READY ] || { echo "照片 did not list" >&2; exit 1; }

shown_times=() gone_times=()
for n in $(seq "$count"); do
  stem=$(printf 'IMG_%04d' "$n")
  new_live_photo "$work/in/$n" "$stem" "$n"
  on a --import "$work/in/$n" >"$work/import.out"
  shown_times+=("$(await SHOWN)")
  if [ $((n % 5)) -eq 0 ]; then
    IFS=$'\t' read -r _ photo movie < <(grep '^ADDED' "$work/import.out")
    rm "$photo" "$movie"
    gone_times+=("$(await GONE)")
  fi
done
exec {shown[1]}>&-

summary() {  # WHAT TIMES...
  local what=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v what="$what" '{ v[NR] = $1 }
    END { printf "%s: %d, median %d ms, slowest %d ms\n", what, NR, v[int((NR + 1) / 2)], v[NR] }'
}
summary "shown on b after the later half arrived" "${shown_times[@]}"
summary "gone from b after the first half left" "${gone_times[@]}"
slowest=$(printf '%s\n' "${shown_times[@]}" | sort -n | tail -1)
echo "target: every one shown within 5000 ms: $([ "$slowest" -le 5000 ] && echo met || echo missed)"
