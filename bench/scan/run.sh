#!/usr/bin/env bash
# Builds Pairwell and its scan benchmark, then runs it. Extra arguments go to the benchmark, e.g.
#   bash bench/scan/run.sh --pairs 100 --runs 3 --small 2000 --large 20000
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup
if ! command -v rg >/dev/null; then
  # ripgrep is only a reference to measure against.
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq ripgrep >/dev/null; else sudo apt-get install -y -qq ripgrep >/dev/null; fi
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target pairwell pairwell_scan_benchmark
build/bench/scan/pairwell_scan_benchmark build/pairwell "$@"
