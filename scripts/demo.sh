#!/usr/bin/env bash
# The demo: the simulated Agenzia on loopback and the application pointed at it, with a data
# folder and a secret item of its own, so nothing of a real installation is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

demo_home="${ZOLVIRA_DEMO_HOME:-${XDG_STATE_HOME:-$HOME/.local/state}/zolvira-demo}"
mkdir -p "$demo_home"
run_dir="$(mktemp -d "${TMPDIR:-/tmp}/zolvira-demo.XXXXXX")"
agency_pid=""
cleanup() {
  [[ -n "$agency_pid" ]] && kill "$agency_pid" 2>/dev/null || true
  rm -rf "$run_dir"
}
trap cleanup EXIT INT TERM

node tools/agency/server.js --write-config "$run_dir/agency.json" >"$run_dir/agency.log" 2>&1 &
agency_pid=$!
for _ in $(seq 1 200); do [[ -s "$run_dir/agency.json" ]] && break; sleep 0.05; done
[[ -s "$run_dir/agency.json" ]] || { cat "$run_dir/agency.log"; echo "demo: the simulated Agenzia did not start" >&2; exit 1; }

node -e '
  const fs = require("fs");
  const [agency, home, out] = process.argv.slice(1);
  const config = JSON.parse(fs.readFileSync(agency, "utf8"));
  Object.assign(config, {
    appId: "it.zolvira.Zolvira.Demo",
    dataDir: home + "/data", cacheDir: home + "/cache", downloadsDir: home + "/Downloads",
  });
  fs.writeFileSync(out, JSON.stringify(config, null, 2));
  // The simulator makes fictitious sample credentials for each run; show them to the person trying it.
  const https = require("https");
  https.get(config.agencyControl + "/sample", { ca: fs.readFileSync(config.trust.certificate) }, (res) => {
    let body = "";
    res.on("data", (d) => { body += d; });
    res.on("end", () => {
      try {
        const sample = JSON.parse(body);
        const account = sample.credentials.find((c) => c.status === "active") || sample.credentials[0];
        console.log("Simulated Agenzia ready (fictitious data, made for this run).");
        console.log("  Credenziali Fisconline: utente " + account.username + ", password " + account.password + ", PIN " + account.pin);
        console.log("  Codici fiscali to search: " + sample.subjects.slice(0, 4).map((s) => s.code).join(", "));
        console.log("  Everything else: " + config.agencyControl + "/sample");
      } catch (error) {
        console.log("Simulated Agenzia ready; sample data at " + config.agencyControl + "/sample");
      }
    });
  }).on("error", () => console.log("Simulated Agenzia ready; sample data at " + config.agencyControl + "/sample"));
' "$run_dir/agency.json" "$demo_home" "$run_dir/config.json"

display_args=()
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "demo: no display; starting a private one (xvfb) — set DISPLAY to see the window" >&2
  exec_prefix=(scripts/with-session.sh)
else
  exec_prefix=()
fi
ZOLVIRA_CONFIG="$run_dir/config.json" "${exec_prefix[@]}" "$root/build/zolvira" "$@"
