#!/usr/bin/env bash
# Builds pairwell and the photo library benchmark if needed and runs all seven measurements, each
# against its reference in the same run. The work folder (default: the system's temporary
# folder) holds the sources, the library and the temporary folder of the ZIP import, so all of
# them lie on one file system.
#   bash bench/library/run.sh [work folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PAIRWELL_BUILD_DIR:-$root/build}"
source "$root/bench/support/prepare.sh"
build_targets pairwell pairwell_library_bench
bench="$build/bench/library/pairwell_library_bench"
export PAIRWELL="$build/pairwell"
work="${1:-${TMPDIR:-/tmp}}"
"$bench" durable 300 "$work"
"$bench" reimport 500 "$work"
"$bench" zip 300 "$work"
"$bench" names 2000 "$work"
"$bench" many 100000 "$work"
"$bench" crowded 100000 "$work"
"$bench" neighbour 5 "$work"
