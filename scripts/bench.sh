#!/usr/bin/env bash
# Runs every benchmark in bench/, shows what each printed, and ends with one table of the figures
# they report on their `FIGURE<TAB>name<TAB>value<TAB>unit<TAB>target<TAB>holds` lines.
# Benchmarks never fail the run: one that fails or runs too long is marked "(did not finish)".
set -uo pipefail
cd "$(dirname "$0")/.."
LIMIT="${BENCH_LIMIT:-900}"   # seconds for each benchmark
work="$(mktemp -d "${TMPDIR:-/tmp}/zolvira-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
rows="$work/rows"
: >"$rows"

run() {
  local bench="$1"
  shift
  local out="$work/out"
  echo "== $bench"
  timeout --kill-after=30 "$LIMIT" "$@" >"$out" 2>&1
  local status=$?
  grep -v $'^FIGURE\t' "$out"
  grep $'^FIGURE\t' "$out" | sed "s|^FIGURE|${bench#bench/}|" >>"$rows"
  if [[ $status -ne 0 ]]; then
    echo "(did not finish)"
    printf '%s\t(did not finish)\t—\t\t—\t—\n' "${bench#bench/}" >>"$rows"
  fi
}

for bench in bench/*.js bench/*.mjs; do
  [[ -f "$bench" ]] || continue
  case "$bench" in
    bench/startup.*|bench/*app*) run "$bench" scripts/with-session.sh node "$bench";;
    *) run "$bench" node "$bench";;
  esac
done
for bench in bench/*.sh; do
  [[ -f "$bench" ]] || continue
  run "$bench" bash "$bench"
done

echo
echo "== figures"
# Columns padded by characters, not bytes (names and units hold "µ", "×", "—", "≤").
python3 - "$rows" <<'PY' || cat "$rows"
import sys
rows = [line.rstrip('\n').split('\t') for line in open(sys.argv[1], encoding='utf-8') if line.strip()]
head = ['bench', 'figure', 'value', 'unit', 'target', 'holds']
rows = [(r + [''] * 6)[:6] for r in rows]
widths = [max(len(r[i]) for r in rows + [head]) for i in range(6)]
line = lambda r: '  '.join(c.ljust(w) for c, w in zip(r, widths)).rstrip()
print(line(head))
print(line(['-' * w for w in widths]))
for r in rows:
    print(line(r))
holds = [r[5] for r in rows]
unfinished = sum(1 for r in rows if r[1] == '(did not finish)')
print(f"{len(rows) - unfinished} figures: {holds.count('yes')} hold their target, {holds.count('no')} do not, "
      f"{holds.count('—') - unfinished} have none; {unfinished} benchmarks did not finish")
PY
exit 0
