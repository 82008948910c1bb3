#!/usr/bin/env bash
# The game's libraries for the browser (WebAssembly), built from Debian's own
# source packages with Debian's Emscripten (emcmake), static.
#
#   scripts/web/deps.sh          builds what is missing, prints the prefix
#   . scripts/web/deps.sh; web_deps
#                                the same from another script, which then has
#                                the prefix in KOVALMI_WEB_DEPS
#
# The prefix is ${KOVALMI_DEPS_CACHE:-$HOME/.cache/kovalmi}/web-<key>, where
# the key is a hash of the pinned source versions, the recipe (the build steps
# below) and Emscripten's package version. Sources are fetched and unpacked by
# the Windows build's functions (scripts/windows/deps.sh: a private apt
# sources list and state under the cache folder, checksums from the .dsc), into
# web-sources and web-apt beside it.
#
# Emscripten's own ports (-sUSE_SDL=2, ...) are not used: Debian's Emscripten
# has a frozen cache and would download them. (Its sysroot's SDL2 CMake file
# stands for that port, so SDL2_DIR always names the SDL2 built here.)
#
# Variables: KOVALMI_DEPS_CACHE (cache folder), KOVALMI_JOBS (parallel build
# jobs, 2 unless set), KOVALMI_NICE (niceness of the builds, 19 unless set).

# shellcheck source=../windows/deps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../windows/deps.sh"

# Debian source package, version, form (see scripts/windows/deps.sh).
#   zlib: 1:1.2.13.dfsg-1+deb12u1 is listed but not served as source; the
#     release's 1.2.13.dfsg-1.
WEB_DEPS_SOURCES=(
  "zlib 1:1.2.13.dfsg-1 debian"
  "libogg 1.3.5-3 debian"
  "libvorbis 1.3.7-1 debian"
  "libpng1.6 1.6.39-2+deb12u5 debian"
  "freetype 2.12.1+dfsg-5+deb12u4 debian"
  "libsdl2 2.26.5+dfsg-1 debian"
  "libsdl2-mixer 2.6.2+dfsg-2 debian"
  "libsdl2-ttf 2.20.1+dfsg-2 debian"
)

# What the build machine needs for this, for the game's web build and for its
# tests (node runs the replays and the field's unit tests, built with
# googletest's sources; chromium the page; pyftsubset cuts the font).
WEB_DEPS_HOST_PACKAGES=(
  emscripten chromium cmake ninja-build pkg-config dpkg-dev
  libglm-dev libcli11-dev libfast-float-dev python3-fonttools fonts-ipafont-gothic googletest
)

WEB_DEPS_PRODUCTS=(
  lib/libz.a lib/libpng16.a lib/libogg.a lib/libvorbis.a lib/libvorbisfile.a lib/libvorbisenc.a
  lib/libfreetype.a lib/libSDL2.a lib/libSDL2_mixer.a lib/libSDL2_ttf.a
  lib/cmake/SDL2/SDL2Config.cmake lib/pkgconfig/vorbisfile.pc
)

web_deps_log() { echo "web deps: $*" >&2; }

web_deps_host() {
  local p missing=()
  for p in "${WEB_DEPS_HOST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # node and npm: whichever the machine has (a node that brings its own npm
  # conflicts with Debian's npm package); Debian's when there is none.
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
  [ ${#missing[@]} -eq 0 ] && return 0
  web_deps_log "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
}

web_deps_key() {
  {
    printf '%s\n' "${WEB_DEPS_SOURCES[@]}"
    declare -f web_deps_cmake web_deps_zlib web_deps_build_all web_deps_env
    dpkg-query -W -f='${Package} ${Version}\n' emscripten
  } | sha256sum | cut -c1-16
}

# Emscripten from Debian runs its JavaScript parts on the machine's node,
# which does not search Debian's node modules by itself.
web_deps_env() {
  export NODE_PATH=/usr/share/nodejs
  export EM_FROZEN_CACHE=1
}

web_deps_cmake() {
  local name=$1 src=$2
  shift 2
  local build="$WEB_DEPS_WORK/build/$name" log="$WEB_DEPS_WORK/logs/$name.log"
  web_deps_log "building $name"
  local t0=$SECONDS
  windows_deps_step "$log" emcmake cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_INSTALL_PREFIX="$WEB_DEPS_PREFIX" -DCMAKE_PREFIX_PATH="$WEB_DEPS_PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$WEB_DEPS_PREFIX" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="-O2" -DBUILD_SHARED_LIBS=OFF -DSDL2_DIR="$WEB_DEPS_PREFIX/lib/cmake/SDL2" "$@"
  windows_deps_step "$log" cmake --build "$build" -j "${KOVALMI_JOBS:-2}"
  windows_deps_step "$log" cmake --install "$build"
  web_deps_log "built $name in $((SECONDS - t0)) s"
}

# zlib's CMake project wants files the Debian source leaves out: its handful
# of C files are compiled here directly.
web_deps_zlib() {
  local src=$1 log="$WEB_DEPS_WORK/logs/zlib.log" build="$WEB_DEPS_WORK/build/zlib" f objs=()
  web_deps_log "building zlib"
  mkdir -p "$build" "$WEB_DEPS_PREFIX/lib" "$WEB_DEPS_PREFIX/include" "$WEB_DEPS_PREFIX/lib/pkgconfig"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
    trees uncompr zutil; do
    windows_deps_step "$log" emcc -O2 -DHAVE_UNISTD_H -c "$src/$f.c" -o "$build/$f.o"
    objs+=("$build/$f.o")
  done
  windows_deps_step "$log" emar rcs "$WEB_DEPS_PREFIX/lib/libz.a" "${objs[@]}"
  cp "$src/zlib.h" "$src/zconf.h" "$WEB_DEPS_PREFIX/include/"
  cat >"$WEB_DEPS_PREFIX/lib/pkgconfig/zlib.pc" <<EOF
prefix=$WEB_DEPS_PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

web_deps_build_all() {
  local src=$WEB_DEPS_WORK/src
  local zlib=(-DZLIB_LIBRARY="$WEB_DEPS_PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$WEB_DEPS_PREFIX/include")
  web_deps_zlib "$src/zlib"
  # libogg's configure step checks type sizes by running programs, which a
  # cross build cannot: the sizes of wasm32 are given.
  local sizes=() t
  for t in INT16:2 UINT16:2 U_INT16:2 INT32:4 UINT32:4 U_INT32:4 INT64:8 SHORT:2 INT:4 LONG:4 LONG_LONG:8; do
    sizes+=("-D${t%:*}_SIZE=${t#*:}" "-DHAVE_${t%:*}_SIZE=TRUE")
  done
  web_deps_cmake libogg "$src/libogg" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF "${sizes[@]}"
  web_deps_cmake libvorbis "$src/libvorbis" -DBUILD_TESTING=OFF
  web_deps_cmake libpng "$src/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF "${zlib[@]}"
  web_deps_cmake freetype "$src/freetype" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON "${zlib[@]}"
  web_deps_cmake SDL2 "$src/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_THREADS=OFF
  web_deps_cmake SDL2_mixer "$src/libsdl2-mixer" -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= -DSDL2MIXER_WAVE=OFF
  web_deps_cmake SDL2_ttf "$src/libsdl2-ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
    -DSDL2TTF_SAMPLES=OFF -DFREETYPE_LIBRARY="$WEB_DEPS_PREFIX/lib/libfreetype.a" \
    -DFREETYPE_INCLUDE_DIRS="$WEB_DEPS_PREFIX/include/freetype2"
  local line pkg
  mkdir -p "$WEB_DEPS_PREFIX/share/licenses"
  for line in "${WEB_DEPS_SOURCES[@]}"; do
    read -r pkg _ <<<"$line"
    WINDOWS_DEPS_PREFIX=$WEB_DEPS_PREFIX windows_deps_licences "$src/$pkg" "$pkg"
  done
}

web_deps_complete() {
  local f
  [ -f "$WEB_DEPS_PREFIX/.complete" ] || return 1
  for f in "${WEB_DEPS_PRODUCTS[@]}"; do
    [ -e "$WEB_DEPS_PREFIX/$f" ] || return 1
  done
}

# Makes sure the libraries are built; sets KOVALMI_WEB_DEPS to the prefix.
web_deps() {
  set -euo pipefail
  web_deps_host
  web_deps_env
  local cache="${KOVALMI_DEPS_CACHE:-$HOME/.cache/kovalmi}"
  local key
  key=$(web_deps_key)
  WEB_DEPS_PREFIX="$cache/web-$key"
  WEB_DEPS_WORK="$WEB_DEPS_PREFIX/work"
  mkdir -p "$cache"
  exec 8>"$cache/.web.lock"
  flock 8
  if web_deps_complete; then
    web_deps_log "up to date: $WEB_DEPS_PREFIX"
  else
    local t0=$SECONDS line pkg version form
    web_deps_log "building into $WEB_DEPS_PREFIX"
    rm -rf "$WEB_DEPS_PREFIX"
    # Downloads and apt state of their own (web-sources, web-apt), so that
    # a Windows build holding its lock never holds this one up.
    mkdir -p "$WEB_DEPS_WORK/logs" "$WEB_DEPS_WORK/src" "$cache/web-sources"
    for line in "${WEB_DEPS_SOURCES[@]}"; do
      read -r pkg version form <<<"$line"
      windows_deps_fetch "$cache/web-apt" "$cache/web-sources" "$pkg" "$version" "$form"
      windows_deps_unpack "$cache/web-sources" "$WEB_DEPS_WORK/src/$pkg" "$pkg" "$version" "$form"
    done
    web_deps_build_all
    mv "$WEB_DEPS_WORK/logs" "$WEB_DEPS_PREFIX/logs"
    rm -rf "$WEB_DEPS_WORK"
    printf '%s\n' "${WEB_DEPS_SOURCES[@]}" >"$WEB_DEPS_PREFIX/versions.txt"
    date -u +%FT%TZ >"$WEB_DEPS_PREFIX/.complete"
    web_deps_log "built in $((SECONDS - t0)) s: $WEB_DEPS_PREFIX"
  fi
  flock -u 8
  exec 8>&-
  export KOVALMI_WEB_DEPS="$WEB_DEPS_PREFIX"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  web_deps
  echo "$KOVALMI_WEB_DEPS"
fi
