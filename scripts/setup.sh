#!/usr/bin/env bash
# Installs everything the build, the demo and the tests need, and nothing twice.
# Debian packages (the one list of them) through apt-get, as root or through sudo; page libraries
# and JavaScript tools through npm ci from the committed lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libxlsxwriter-dev nlohmann-json3-dev
  libpoppler-glib-dev libgtest-dev googletest
  nodejs npm
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools webkit2gtk-driver
  openssl unzip poppler-utils imagemagick chromium fonts-dejavu-core libglib2.0-bin
  librsvg2-bin desktop-file-utils appstream
)

missing=()
for package in "${PACKAGES[@]}"; do
  # A node that is already on PATH (newer than Debian's) is kept.
  if [[ "$package" == nodejs || "$package" == npm ]] && command -v node >/dev/null && command -v npm >/dev/null; then
    continue
  fi
  status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  as_root=()
  [[ "$(id -u)" == 0 ]] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci only when the lock file changed since the last install.
stamp="node_modules/.zolvira-lock"
if [[ ! -f "$stamp" ]] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
