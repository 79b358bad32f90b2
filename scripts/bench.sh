#!/usr/bin/env bash
# Runs every benchmark in bench/ and prints what each measured. Benchmarks never fail the run.
set -uo pipefail
cd "$(dirname "$0")/.."
for bench in bench/*.js bench/*.mjs; do
  [[ -f "$bench" ]] || continue
  echo "== $bench"
  case "$bench" in
    bench/startup.*|bench/*app*) scripts/with-session.sh node "$bench" || echo "(did not finish)";;
    *) node "$bench" || echo "(did not finish)";;
  esac
done
for bench in bench/*.sh; do
  [[ -f "$bench" ]] || continue
  echo "== $bench"
  bash "$bench" || echo "(did not finish)"
done
