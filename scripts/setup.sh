#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, when
# any is missing. Safe to run again: with everything present it only checks.
set -euo pipefail

packages=(
  cmake g++ make pkg-config git
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libepoxy-dev libglm-dev
  libpng-dev zlib1g-dev libvorbis-dev libogg-dev libfontconfig-dev fonts-ipafont-gothic
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev
  libegl-mesa0 libgl1-mesa-dri
  clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool x11-utils openbox libx11-dev
  desktop-file-utils appstream dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
