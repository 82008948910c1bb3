#!/usr/bin/env bash
# End to end: `cpack -G DEB` packages the existing build tree; the package
# holds files under /usr only (the programs in /usr/games, each with its man
# page), with its run-time dependencies, and nothing of the build tree;
# lintian finds no error or warning; the unpacked program plays. Where the script runs as root
# on a disposable machine (CI=true), the package is installed with apt-get,
# played for 100 frames by an ordinary user (uid 65534) from their home
# folder, removed, and nothing of it may be left under /usr.
#   package_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
chmod 755 "$tmp"
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ]; then
    apt-get remove -y -qq -o DPkg::Lock::Timeout=120 kovalmi >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
export SDL_AUDIODRIVER=dummy
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1) \
  || { cat "$tmp/cpack.log"; fail "cpack"; }
arch="$(dpkg --print-architecture)"
debs=("$tmp"/pkg/kovalmi_*_"$arch".deb)
[ -f "${debs[0]}" ] || { ls "$tmp/pkg"; fail "no kovalmi_<version>_$arch.deb"; }
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
[ "$(basename "$deb")" = "kovalmi_${version}_$arch.deb" ] || fail "file name $(basename "$deb")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# --- contents: /usr only, nothing from the build tree ---------------------------
dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/list"
if grep -v -E '^\./(usr/.*)?$' "$tmp/list"; then fail "files outside /usr"; fi
for f in usr/games/kovalmi usr/games/kovalmi-pack usr/games/kovalmi-mqo usr/share/kovalmi/installed.txt \
         usr/share/kovalmi/data/push1/Savedata2.dat usr/share/applications/io.github.kovalmi.Kovalmi.desktop \
         usr/share/metainfo/io.github.kovalmi.Kovalmi.metainfo.xml \
         usr/share/icons/hicolor/256x256/apps/io.github.kovalmi.Kovalmi.png \
         usr/share/doc/kovalmi/copyright usr/share/doc/kovalmi/changelog.gz; do
  grep -qx "\./$f" "$tmp/list" || fail "missing from the package: $f"
done
# Every program has its man page.
programs="$(grep -E '^\./usr/(s?bin|games)/[^/]+$' "$tmp/list" | xargs -n1 basename)"
[ -n "$programs" ] || fail "no programs in the package"
for p in $programs; do
  grep -qx "\./usr/share/man/man6/$p\.6\.gz" "$tmp/list" || fail "no man page for $p"
done
if grep -i -E '/Savedata\.dat$|/\.[^/]+$|CMake|_CPack|\.o$' "$tmp/list"; then fail "build-tree files in the package"; fi
dpkg-deb -x "$deb" "$tmp/root"
for bin in "$tmp"/root/usr/games/*; do
  if readelf -d "$bin" | grep -E 'RPATH|RUNPATH'; then fail "$bin carries a library path"; fi
  if grep -a -q -F "$build" "$bin"; then fail "$bin names the build folder"; fi
  if readelf -S "$bin" | grep -q '\.debug_info'; then fail "$bin is not stripped"; fi
done

# --- lintian: no errors and no warnings ------------------------------------------
# (skipped where lintian is not installed; scripts/setup.sh installs it)
if command -v lintian >/dev/null; then
  lintian --no-cfg --fail-on error,warning "$deb" >"$tmp/lintian.txt" 2>&1 \
    || { cat "$tmp/lintian.txt"; fail "lintian"; }
  cat "$tmp/lintian.txt"
else
  echo "lintian is not installed: not checked"
fi

# --- control: dependencies from dpkg-shlibdeps and the font ----------------------
depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
for dep in libc6 'libstdc\+\+6' 'libsdl2-2\.0-0' 'libsdl2-mixer-2\.0-0' 'libsdl2-ttf-2\.0-0' libpng16-16 \
           libvorbisfile3 libepoxy0 libfontconfig1 fonts-ipafont-gothic; do
  echo "$depends" | grep -q -E "(^|, )$dep( |,|$)" || fail "no dependency on $dep"
done
[ "$(dpkg-deb -f "$deb" Package)" = kovalmi ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture"

# --- the unpacked program plays from wherever it is ------------------------------
mkdir -p "$tmp/home"
(cd "$tmp/home" && env HOME="$tmp/home" XDG_DATA_HOME= "$tmp/root/usr/games/kovalmi" --headless --frames 20 \
  --log "$tmp/log.txt")
[ "$(grep -c '^loaded ' "$tmp/log.txt")" = 36 ] || { cat "$tmp/log.txt"; fail "assets of the unpacked package"; }
[ "$(stat -c %s "$tmp/home/.local/share/kovalmi/Savedata.dat")" = 28128 ] || fail "no save from the unpacked package"

# --- installed with apt-get on a disposable machine ------------------------------
if [ "${CI:-}" != true ] || [ "$(id -u)" != 0 ]; then
  echo "package test passed (apt-get install skipped: needs root and CI=true)"
  exit 0
fi
if dpkg-query -W -f='${Status}' kovalmi 2>/dev/null | grep -q "install ok installed"; then
  fail "kovalmi is already installed on this machine; the test would remove it"
fi
installed_here=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$deb" >"$tmp/apt.log" 2>&1 \
  || { cat "$tmp/apt.log"; fail "apt-get install"; }
[ "$(PATH=/usr/games:/usr/bin:/bin command -v kovalmi)" = /usr/games/kovalmi ] || fail "kovalmi is not in /usr/games"
man -w kovalmi >/dev/null || fail "man does not find the installed man page"
player="$tmp/player"
mkdir -p "$player" && chown 65534:65534 "$player"
setpriv --reuid=65534 --regid=65534 --clear-groups \
  env -i HOME="$player" PATH=/usr/games:/usr/bin:/bin SDL_AUDIODRIVER=dummy \
  sh -c 'cd "$HOME" && kovalmi --headless --frames 100' || fail "the player's run"
save="$player/.local/share/kovalmi/Savedata.dat"
[ "$(stat -c %s "$save")" = 28128 ] || fail "no save in the player's XDG folder"
[ "$(stat -c %u "$save")" = 65534 ] || fail "the save does not belong to the player"
[ -z "$(find /usr/share/kovalmi -iname Savedata.dat)" ] || fail "a save in the shared game folder"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=120 kovalmi >"$tmp/apt.log" 2>&1 \
  || { cat "$tmp/apt.log"; fail "apt-get remove"; }
installed_here=0
left=()
while read -r path; do
  p="${path#.}"
  [ -n "$p" ] && [ "$p" != / ] || continue
  if [ -f "$p" ] || [ -L "$p" ]; then left+=("$p"); fi
done <"$tmp/list"
[ -d /usr/share/kovalmi ] && left+=(/usr/share/kovalmi)
[ -d /usr/share/doc/kovalmi ] && left+=(/usr/share/doc/kovalmi)
[ ${#left[@]} -eq 0 ] || fail "left under /usr after removal: ${left[*]}"
echo "package test passed (installed, played as uid 65534, removed)"
