#!/usr/bin/env bash
# Builds the .deb and checks that it installs and starts on a clean Debian 12 that has nothing but
# the package's declared dependencies: a minimal bookworm made with debootstrap, the package
# installed there with apt-get (recommended packages left out), then the program started under
# Xvfb for a few seconds with its data in /tmp, pointed at closed loopback ports so that it reaches
# no outside host. Ends with "check-deb: PASS" or "check-deb: FAIL: <why>". Takes minutes; needs
# root (debootstrap, chroot, mounts) and the Debian archive.
#
#   scripts/check-deb.sh
# Environment:
#   ZOLVIRA_BUILD_DIR   build folder (default /tmp/build-deb)
#   ZOLVIRA_CMAKE_ARGS  extra arguments for the CMake configure step
#   ZOLVIRA_DEB_CACHE   where the base system is kept between runs (default /tmp/zolvira-deb-cache);
#                       delete it to start from a fresh download
#   DEBIAN_MIRROR       the Debian archive (default http://deb.debian.org/debian)
#   ZOLVIRA_RUN_SECONDS how long the program must stay up (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
started=$SECONDS

build_dir="$(realpath -m "${ZOLVIRA_BUILD_DIR:-/tmp/build-deb}")"
cache="$(realpath -m "${ZOLVIRA_DEB_CACHE:-/tmp/zolvira-deb-cache}")"
logs="$cache/logs"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
security_mirror="${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}"
run_seconds="${ZOLVIRA_RUN_SECONDS:-5}"
suite=bookworm
debs_tarball="$cache/$suite-minbase-debs.tgz"   # the base system's packages, as downloaded
base="$cache/base"                               # the base system, installed, never changed after
root="$cache/run"                                # this run's copy of it

say() { printf 'check-deb: %s\n' "$*"; }
fail() {
  say "FAIL: $* ($((SECONDS - started)) s)"
  exit 1
}

[[ "$(id -u)" == 0 ]] || fail "run as root (debootstrap, chroot and mounts need it)"
for tool in cmake cpack dpkg-deb dpkg-shlibdeps debootstrap chroot mount umount findmnt; do
  command -v "$tool" >/dev/null || fail "$tool not found (Debian packages: cmake, dpkg-dev, debootstrap, util-linux)"
done

mounted=()
unmount_all() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount -R "${mounted[index]}" 2>/dev/null || umount -R -l "${mounted[index]}" 2>/dev/null || true
  done
  mounted=()
}
# Removes a tree only when nothing is mounted under it: a bound /dev must never be deleted.
remove_tree() {
  local dir="$1"
  [[ -e "$dir" ]] || return 0
  if findmnt -rn -o TARGET | awk -v dir="$dir" '$0 == dir || index($0, dir "/") == 1 { found = 1 } END { exit !found }'; then
    fail "$dir still has mounts; not removing it"
  fi
  rm -rf --one-file-system "$dir"
}
cleanup() {
  local status=$?
  unmount_all
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# 1. The package.
mkdir -p "$logs"
say "building in $build_dir (logs in $logs)"
# shellcheck disable=SC2086
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ZOLVIRA_CMAKE_ARGS:-} >"$logs/configure.log" 2>&1 \
  || { tail -20 "$logs/configure.log"; fail "CMake configure failed"; }
[[ -f "$build_dir/CPackConfig.cmake" ]] || fail "no packaging in the build: CMakeLists.txt must include cmake/Install.cmake"
cmake --build "$build_dir" -j "$(nproc)" >"$logs/build.log" 2>&1 \
  || { tail -30 "$logs/build.log"; fail "build failed"; }
rm -f "$build_dir"/zolvira_*.deb
(cd "$build_dir" && cpack -G DEB) >"$logs/cpack.log" 2>&1 || { tail -20 "$logs/cpack.log"; fail "cpack failed"; }
shopt -s nullglob
debs=("$build_dir"/zolvira_*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "expected one zolvira_*.deb in $build_dir, found ${#debs[@]}"
deb="${debs[0]}"
say "package $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Package Version Depends Recommends Suggests | sed 's/^/  /'
# Debian's own checks of a package, when lintian is there: any error or warning fails.
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$logs/lintian.log" 2>&1 || true
  if grep -E '^[EW]: ' "$logs/lintian.log"; then fail "lintian found faults (see $logs/lintian.log)"; fi
  say "lintian: no errors or warnings"
fi

contents="$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's#^\./#/#')"
for wanted in /usr/bin/zolvira /usr/share/applications/it.zolvira.Zolvira.desktop \
  /usr/share/metainfo/it.zolvira.Zolvira.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/it.zolvira.Zolvira.svg \
  /usr/share/icons/hicolor/48x48/apps/it.zolvira.Zolvira.png \
  /usr/share/icons/hicolor/128x128/apps/it.zolvira.Zolvira.png \
  /usr/share/icons/hicolor/256x256/apps/it.zolvira.Zolvira.png /usr/share/doc/zolvira/copyright; do
  grep -qx -F "$wanted" <<<"$contents" || fail "the package lacks $wanted"
done

# 2. The clean system: the packages downloaded once, the system installed once, copied per run.
if [[ ! -f "$debs_tarball" ]]; then
  say "downloading the $suite base system (debootstrap --make-tarball)"
  remove_tree "$cache/download"
  debootstrap --variant=minbase --make-tarball="$debs_tarball.part" "$suite" "$cache/download" "$mirror" \
    >"$logs/debootstrap-download.log" 2>&1 || { tail -20 "$logs/debootstrap-download.log"; fail "debootstrap download failed"; }
  mv "$debs_tarball.part" "$debs_tarball"
  remove_tree "$cache/download"
fi
if [[ ! -f "$base/.zolvira-base-ready" ]]; then
  say "installing the $suite base system (debootstrap --unpack-tarball)"
  remove_tree "$base"
  debootstrap --variant=minbase --unpack-tarball="$debs_tarball" "$suite" "$base" "$mirror" \
    >"$logs/debootstrap-install.log" 2>&1 || { tail -20 "$logs/debootstrap-install.log"; fail "debootstrap failed"; }
  cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security_mirror $suite-security main
EOF
  # Nothing installed in the test system starts a service.
  printf '#!/bin/sh\nexit 101\n' >"$base/usr/sbin/policy-rc.d"
  chmod 755 "$base/usr/sbin/policy-rc.d"
  touch "$base/.zolvira-base-ready"
fi

say "copying the base system to $root"
remove_tree "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$cache/apt-archives/partial"

bind() {  # bind SOURCE TARGET-under-root
  mount --rbind "$1" "$root$2"
  mount --make-rslave "$root$2"
  mounted+=("$root$2")
}
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
bind /dev /dev
bind /sys /sys
# Downloads are kept between runs; the lists are fetched anew every time.
bind "$cache/apt-archives" /var/cache/apt/archives

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

# 3. The package with its declared dependencies, and nothing recommended.
mkdir -p "$root/tmp/zolvira-check"
cp "$deb" "$root/tmp/zolvira-check/"
say "apt-get update"
in_root apt-get update -q >"$logs/apt-update.log" 2>&1 || { tail -20 "$logs/apt-update.log"; fail "apt-get update failed"; }
say "apt-get install ./$(basename "$deb") (no recommended packages)"
in_root sh -c 'cd /tmp/zolvira-check && apt-get install -y -q --no-install-recommends ./zolvira_*.deb' \
  >"$logs/apt-install.log" 2>&1 || { tail -30 "$logs/apt-install.log"; fail "the package does not install"; }
say "installed: $(grep -c '^Setting up ' "$logs/apt-install.log") packages set up"
# shellcheck disable=SC2016  # dpkg's own ${Status} field
[[ "$(in_root dpkg-query -W -f='${Status}' zolvira)" == "install ok installed" ]] || fail "dpkg does not list zolvira as installed"

missing_libraries="$(in_root ldd /usr/bin/zolvira | grep 'not found' || true)"
[[ -z "$missing_libraries" ]] || fail "libraries missing after install: $missing_libraries"

# 4. The tools of the check itself, which are not the program's dependencies: a display, a session
#    bus (a desktop always has one; no Secret Service is on it, as with Recommends left out), and
#    the X tools that find the window.
say "installing the check's own tools (xvfb, xauth, x11-utils, x11-apps, dbus-daemon)"
in_root apt-get install -y -q --no-install-recommends xvfb xauth x11-utils x11-apps dbus-daemon dbus-bin \
  >"$logs/apt-tools.log" 2>&1 || { tail -20 "$logs/apt-tools.log"; fail "the check's tools do not install"; }

wm_class="$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/it.zolvira.Zolvira.desktop")"
[[ -n "$wm_class" ]] || fail "the installed .desktop file has no StartupWMClass"

in_root useradd --create-home --uid 4242 --user-group --shell /bin/sh tester
check="$root/tmp/zolvira-check"
mkdir -p "$check/run" "$check/data" "$check/cache" "$check/downloads"
# Every service of the program on a closed loopback port: it starts, fails to reach them, and
# never leaves the machine.
cat >"$check/config.json" <<'EOF'
{
  "hosts": { "telematic": "127.0.0.1:9", "sister": "127.0.0.1:9", "login": "127.0.0.1:9", "portal": "127.0.0.1:9" },
  "domain": "127.0.0.1",
  "mapService": "https://127.0.0.1:9",
  "geoService": "https://127.0.0.1:9",
  "geoKey": "check",
  "dataDir": "/tmp/zolvira-check/data",
  "cacheDir": "/tmp/zolvira-check/cache",
  "downloadsDir": "/tmp/zolvira-check/downloads"
}
EOF
cat >"$check/probe.sh" <<'EOF'
#!/bin/sh
# Inside the display and the session bus: start the program, watch it, find its window, stop it.
seconds="$1" wm_class="$2"
zolvira >/tmp/zolvira-check/zolvira.log 2>&1 &
pid=$!
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  sleep 1
  elapsed=$((elapsed + 1))
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "exited after ${elapsed} s with status $?"
    exit 1
  fi
done
xwininfo -root -tree >/tmp/zolvira-check/windows.txt
window="$(grep -E '^ +0x[0-9a-f]+ "Zolvira": ' /tmp/zolvira-check/windows.txt | head -1)"
status=0
if [ -z "$window" ]; then
  echo "no window titled Zolvira after ${seconds} s"
  status=1
else
  echo "window: $window"
  id="$(echo "$window" | awk '{print $1}')"
  xprop -id "$id" WM_CLASS | tee /tmp/zolvira-check/wm-class.txt
  xwininfo -id "$id" | grep -E 'Map State|Width|Height' | tr -s ' '
  # StartupWMClass may name either part of WM_CLASS, the instance or the class.
  grep -q "\"$wm_class\"" /tmp/zolvira-check/wm-class.txt || { echo "WM_CLASS does not name \"$wm_class\" (StartupWMClass)"; status=1; }
  xwininfo -id "$id" | grep -q 'Map State: IsViewable' || { echo "the window is not mapped"; status=1; }
  # What a person would see, for a look afterwards (an empty page shows there, not here).
  xwd -id "$id" -silent >/tmp/zolvira-check/window.xwd || echo "(no screenshot)"
fi
kill -TERM "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit "$status"
EOF
chmod 755 "$check/probe.sh"
chown -R 4242:4242 "$check"
chmod 700 "$check/run"

say "starting zolvira under xvfb-run for ${run_seconds} s"
set +e
chroot --userspec=4242:4242 "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/tester USER=tester \
  LANG=C.UTF-8 XDG_RUNTIME_DIR=/tmp/zolvira-check/run ZOLVIRA_CONFIG=/tmp/zolvira-check/config.json \
  NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
  timeout 120 xvfb-run -a -s '-screen 0 1400x1000x24 -nolisten tcp' \
  dbus-run-session -- /tmp/zolvira-check/probe.sh "$run_seconds" "$wm_class" 2>&1 | sed 's/^/  /'
probe_status=${PIPESTATUS[0]}
set -e
say "program output (last lines of /tmp/zolvira-check/zolvira.log in the test system):"
tail -15 "$check/zolvira.log" 2>/dev/null | sed 's/^/  | /'
rm -f "$logs/window.png" "$logs/window.xwd"
if [[ -s "$check/window.xwd" ]]; then
  # Debian's ImageMagick reads xwd; a convert elsewhere on PATH may not be it.
  if [[ -x /usr/bin/convert ]] && /usr/bin/convert "xwd:$check/window.xwd" "$logs/window.png" 2>/dev/null; then
    say "screenshot of the window: $logs/window.png"
  else
    cp "$check/window.xwd" "$logs/window.xwd"
    say "screenshot of the window: $logs/window.xwd"
  fi
fi
((probe_status == 0)) || fail "zolvira did not stay up with its window (status $probe_status)"

# 5. The package leaves cleanly.
in_root apt-get purge -y -q zolvira >"$logs/apt-purge.log" 2>&1 || { tail -20 "$logs/apt-purge.log"; fail "apt-get purge failed"; }
[[ ! -e "$root/usr/bin/zolvira" && ! -e "$root/usr/share/applications/it.zolvira.Zolvira.desktop" ]] \
  || fail "files left behind after purge"

unmount_all
remove_tree "$root"
say "PASS ($(basename "$deb") installs, starts and shows its window on a clean Debian 12; $((SECONDS - started)) s)"
