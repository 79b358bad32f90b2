#!/usr/bin/env bash
# The fuzzers for a person: the engine's readers, the engine's operations, the reading of visure and
# the command bridge, each for N seconds (default 300), all at once, under one seed (random unless
# ZOLVIRA_FUZZ_SEED is set). Prints what each found, with the seed and how to replay it; inputs of
# the JavaScript findings are saved under out/fuzz/<seed>/.
#   scripts/fuzz.sh [SECONDS]        ZOLVIRA_FUZZ_RAW_LINES=1 also feeds readVisura lines pdfLines never gives
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-300}"
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2; }
seed="${ZOLVIRA_FUZZ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
build="${BUILD:-build}"
out="out/fuzz"
mkdir -p "$out/$seed"

echo "fuzz: seed $seed, $seconds s for each harness"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$build" -j "$(nproc)" --target zolvira_tests >"$out/build.log" 2>&1 ||
  { echo "fuzz: the native tests do not build (see $out/build.log)" >&2; exit 2; }

ZOLVIRA_FUZZ_SECONDS="$seconds" ZOLVIRA_FUZZ_SEED="$seed" \
  "$build/zolvira_tests" --gtest_filter='FuzzBridgeTest*' >"$out/bridge-$seed.log" 2>&1 &
bridge=$!
trap 'kill "$bridge" 2>/dev/null' EXIT INT TERM

raw=()
[[ "${ZOLVIRA_FUZZ_RAW_LINES:-}" == 1 ]] && raw=(--raw-lines)
node tests/js/fuzz/lib/run.js --seconds "$seconds" --seed "$seed" --save "$out/$seed" "${raw[@]}" | tee "$out/js-$seed.log"
js=${PIPESTATUS[0]}

wait "$bridge"
cpp=$?
trap - EXIT INT TERM
echo
echo "== bridge (log: $out/bridge-$seed.log)"
grep -E '^fuzz bridge: [0-9]+ blocks|^seed [0-9]+ block|a command wrote|handlers reached' "$out/bridge-$seed.log" || true
if [[ "$cpp" -gt 1 ]]; then
  echo "fuzz: the bridge fuzzer ended abnormally (exit $cpp): a crash; replay its blocks with ZOLVIRA_FUZZ_SEED=$seed" \
    "and ZOLVIRA_FUZZ_BLOCK=$(grep -oE '^fuzz bridge: block [0-9]+' "$out/bridge-$seed.log" | tail -1 | grep -oE '[0-9]+$')"
fi
echo
echo "fuzz: seed $seed: javascript $([[ $js == 0 ]] && echo clean || echo 'found something'), bridge $([[ $cpp == 0 ]] && echo clean || echo 'found something')"
[[ "$js" == 0 && "$cpp" == 0 ]]
