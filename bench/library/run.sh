#!/usr/bin/env bash
# Builds the photo library benchmark if needed and runs it.
#   bash bench/library/run.sh [pairs [photo KiB [movie KiB [rounds [work folder]]]]]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" pairwell_library_bench >/dev/null
exec "$build/bench/library/pairwell_library_bench" "$@"
