#!/usr/bin/env bash
# The one test run: native unit tests, the JavaScript tests, the page tests and the end-to-end
# tests of the real binary, in that order, then one line "N passed, N failed" over all of them.
# Output of every suite is kept under out/test/.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/out/test"
rm -rf "$out" && mkdir -p "$out"

total_passed=0
total_failed=0
broken=()

# Adds the counts of one suite; a suite that ran nothing or could not report counts as a failure.
count() {
  local suite="$1" status="$2" passed="$3" failed="$4"
  passed="${passed:-0}" failed="${failed:-0}"
  if [[ "$status" != 0 && "$failed" == 0 ]]; then failed=1; broken+=("$suite (exit $status)"); fi
  echo "== $suite: $passed passed, $failed failed"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
}

ctest_suite() {
  local suite="$1" log="$out/$1.log"; shift
  "$@" >"$log" 2>&1
  local status=$?
  local line total failed
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)"
  total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
  failed="$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")"
  [[ -n "$line" ]] || { total=0; failed=0; }
  [[ "$status" == 0 ]] || grep -E '^\s*[0-9]+ - |\*\*\*Failed|Failed' "$log" | tail -20
  count "$suite" "$status" "$((total - failed))" "$failed"
}

node_suite() {
  local suite="$1"; shift
  "$@" >"$out/$suite.log" 2>&1
  node_tally "$suite" $?
}

# The counts of a node:test suite whose log is written, and how it ended.
node_tally() {
  local suite="$1" status="$2" log="$out/$1.log"
  local passed failed
  passed="$(grep -E '^# pass [0-9]+' "$log" | tail -1 | awk '{print $3}')"
  failed="$(grep -E '^# fail [0-9]+' "$log" | tail -1 | awk '{print $3}')"
  [[ "$status" == 0 ]] || grep -E '^not ok|^\s+not ok|error:|Error' "$log" | head -30
  count "$suite" "$status" "$passed" "$failed"
}

# Files of a node:test suite, or nothing when the folder has none yet.
test_files() { find "$@" -type f \( -name '*.test.js' -o -name '*.test.mjs' \) 2>/dev/null | sort; }

# 1. Native unit tests (the GTK ones need a display and a D-Bus session).
ctest_suite cpp ctest --test-dir build --output-on-failure -LE gtk -j "$(nproc)"
if ctest --test-dir build -N -L gtk 2>/dev/null | grep -q 'Total Tests: [1-9]'; then
  ctest_suite cpp-session scripts/with-session.sh ctest --test-dir build --output-on-failure -L gtk
fi

# 2. JavaScript: the engine, the simulated Agenzia, the interface core and pure modules.
mapfile -t js_files < <(test_files tests/js)
((${#js_files[@]})) && node_suite js node --test --test-reporter=tap "${js_files[@]}"

# 2b. The engine against the simulated agency again, its pages in other shapes (tools/agency/shape.js);
# a failing seed is repeated with AGENCY_SHAPE_SEED=<seed> node --test tests/js/agency/engine.test.js.
shape_seeds=(${SHAPE_SEEDS:-3 11 hard})
shape_js_files=(tests/js/agency/engine.test.js)
for seed in "${shape_seeds[@]}"; do
  AGENCY_SHAPE_SEED="$seed" node_suite "js-shape-$seed" node --test --test-reporter=tap "${shape_js_files[@]}"
done

# 3 and 4. End-to-end files that spend minutes waiting out the shell's real time limits run in a
# session of their own beside the rest, from here on.
waiting_files=()
for file in tests/e2e/faults-limits.test.mjs tests/e2e/faults-keyring.test.mjs; do
  [[ -f "$file" ]] && waiting_files+=("$file")
done
waiting_pid=""
if ((${#waiting_files[@]})); then
  (ZOLVIRA_BIN="$root/build/zolvira" ZOLVIRA_TEST_OUT="$out" scripts/with-session.sh \
    node --test --test-concurrency=1 --test-reporter=tap "${waiting_files[@]}" >"$out/e2e-waits.log" 2>&1) &
  waiting_pid=$!
fi

# 3. Pages in Chromium with the sample shell.
mapfile -t ui_files < <(test_files tests/ui)
((${#ui_files[@]})) && node_suite ui scripts/with-session.sh node --test --test-concurrency=1 --test-reporter=tap "${ui_files[@]}"

# 4. The real binary under Xvfb through WebKitWebDriver.
mapfile -t e2e_files < <(test_files tests/e2e | grep -vxF -f <(printf '%s\n' "${waiting_files[@]}" ""))
((${#e2e_files[@]})) && ZOLVIRA_BIN="$root/build/zolvira" ZOLVIRA_TEST_OUT="$out" \
  node_suite e2e scripts/with-session.sh node --test --test-concurrency=1 --test-reporter=tap "${e2e_files[@]}"
# 4b. The journeys of a person once more, the agency’s pages in the hardest shape.
shape_e2e_files=()
for file in tests/e2e/journey-visure.test.mjs tests/e2e/journey-public.test.mjs; do
  [[ -f "$file" ]] && shape_e2e_files+=("$file")
done
for seed in ${SHAPE_E2E_SEEDS:-hard}; do
  ((${#shape_e2e_files[@]})) && AGENCY_SHAPE_SEED="$seed" ZOLVIRA_BIN="$root/build/zolvira" ZOLVIRA_TEST_OUT="$out" \
    node_suite "e2e-shape-$seed" scripts/with-session.sh node --test --test-concurrency=1 --test-reporter=tap "${shape_e2e_files[@]}"
done
if [[ -n "$waiting_pid" ]]; then
  wait "$waiting_pid"
  node_tally e2e-waits $?
fi

for suite in "${broken[@]}"; do echo "broken: $suite"; done
echo "logs: $out"
echo "${total_passed} passed, ${total_failed} failed"
[[ "$total_failed" == 0 ]]
