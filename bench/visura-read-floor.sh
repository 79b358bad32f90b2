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
# Each line as it was, then the key figures as FIGURE lines for scripts/bench.sh.
"$out/visura_read_floor" "$@" | awk -v OFS='\t' '
  { print }
  $1 == "floor" { floor = $2 }
  $1 == "VisuraRead" { read = $2 }
  $1 == "ratio" { ratio = $2 }
  END {
    print "FIGURE", "VisuraRead (C++) floor", floor, "ms", "—", "—"
    print "FIGURE", "VisuraRead (C++) vs floor", read " vs " floor, "ms", "—", "—"
    print "FIGURE", "VisuraRead (C++) / floor", ratio, "×", "—", "—"
  }'
