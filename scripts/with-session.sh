#!/usr/bin/env bash
# Runs a command inside a private desktop session: an Xvfb display, a D-Bus session bus and an
# unlocked gnome-keyring, all torn down afterwards. The keyring lives in a throwaway home so tests
# never touch the user's own secrets.
#   scripts/with-session.sh [--keep-home DIR] command args...
set -euo pipefail

session_dir="$(mktemp -d "${TMPDIR:-/tmp}/zolvira-session.XXXXXX")"
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$session_dir" 2>/dev/null || { sleep 1; rm -rf "$session_dir" 2>/dev/null; } || true
  exit "$status"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display itself and writes its number once it listens, so that sessions
# started side by side never race for the same one.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$session_dir/display" >"$session_dir/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 1 200); do
  display="$(tr -dc '0-9' <"$session_dir/display")"
  [ -n "$display" ] && break
  sleep 0.05
done
[ -n "$display" ] || { echo "with-session: Xvfb did not start: $(cat "$session_dir/xvfb.log")" >&2; exit 1; }
export DISPLAY=":${display}"

export HOME="$session_dir/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" XDG_CONFIG_HOME="$HOME/.config"
export XDG_RUNTIME_DIR="$session_dir/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$HOME/Downloads"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"

bus_address="unix:path=$XDG_RUNTIME_DIR/bus"
dbus-daemon --session --address="$bus_address" --nofork --nopidfile >"$session_dir/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS="$bus_address"

# The keyring's password is throwaway: the keyring itself is deleted with the session.
keyring_env="$(printf 'zolvira-test\n' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null || true)"
eval "$(printf '%s\n' "$keyring_env" | sed -n 's/^\(GNOME_KEYRING_[A-Z_]*=.*\)$/export \1/p')"
keyring_pid="${GNOME_KEYRING_PID:-$(pgrep -n -f "gnome-keyring-daemon.*--unlock" || true)}"
[ -n "$keyring_pid" ] && pids+=("$keyring_pid")

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none MESA_SHADER_CACHE_DISABLE=true
"$@"
