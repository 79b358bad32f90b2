#!/usr/bin/env bash
# Builds and runs bench/visura_read_floor.cpp against the archive's own sources.
#   bench/visura-read-floor.sh [bytes] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mktemp -d "${TMPDIR:-/tmp}/zolvira-bench.XXXXXX")"
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -DNDEBUG -I"$root/src" \
  "$root/bench/visura_read_floor.cpp" "$root/src/shell/archive.cpp" "$root/src/shell/base64.cpp" \
  "$root/src/shell/names.cpp" -o "$out/visura_read_floor"
"$out/visura_read_floor" "$@"
