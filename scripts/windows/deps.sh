#!/usr/bin/env bash
# The game's libraries for 64-bit Windows, cross-built from Debian's own source
# packages with MinGW-w64 (cmake/toolchains/mingw-w64-x86_64.{cmake,meson}).
#
#   scripts/windows/deps.sh          builds what is missing, prints the prefix
#   . scripts/windows/deps.sh; windows_deps
#                                    the same from another script, which then
#                                    has the prefix in KOVALMI_WINDOWS_DEPS
#
# The prefix is ${KOVALMI_DEPS_CACHE:-$HOME/.cache/kovalmi}/windows-x86_64-<key>,
# where the key is a hash of the pinned source versions, the recipe (the build
# steps below and the two toolchain files) and the cross compiler's and
# MinGW's package versions: change any of them and the libraries are built
# afresh into a new folder; with everything unchanged a run only checks the
# folder.
#
# The sources come with `apt-get source` from the same Debian archive the
# machine installs from, through a private sources list and apt state under
# the cache folder: the machine's own apt configuration is left alone.
#
# Variables: KOVALMI_DEPS_CACHE (cache folder), KOVALMI_JOBS (parallel build
# jobs, 2 unless set), KOVALMI_NICE (niceness of the builds, 19 unless set).

# Debian source package, version, and what is unpacked: "debian" is the whole
# source package with Debian's patches applied (dpkg-source -x); "orig" is the
# upstream tarball alone, for a package whose Debian part the archive does not
# serve (checked against the checksum in its .dsc).
#   libpng1.6: 1.6.39-2+deb12u6 (bookworm-security) is listed but its .dsc and
#     Debian tarball are not served; deb12u5 from the release carries the
#     security patches up to then.
#   libepoxy: 1.5.10-1's Debian tarball is not served (404); the upstream
#     tarball is, and Debian carries no patch that matters on Windows.
#   zlib is not built: it comes from libz-mingw-w64-dev (its security update
#     1.2.13.dfsg-1+deb12u1 is not served as source either).
WINDOWS_DEPS_SOURCES=(
  "libogg 1.3.5-3 debian"
  "libvorbis 1.3.7-1 debian"
  "libpng1.6 1.6.39-2+deb12u5 debian"
  "freetype 2.12.1+dfsg-5+deb12u4 debian"
  "libsdl2 2.26.5+dfsg-1 debian"
  "libsdl2-mixer 2.6.2+dfsg-2 debian"
  "libsdl2-ttf 2.20.1+dfsg-2 debian"
  "libepoxy 1.5.10-1 orig"
)

# What the build machine needs for this and for testing the result under Wine
# (python3 checks the smoke test's picture).
WINDOWS_DEPS_HOST_PACKAGES=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev
  cmake ninja-build meson pkg-config dpkg-dev
  wine wine64 xvfb xauth xdotool zip unzip fonts-ipafont-gothic python3
  libglm-dev libcli11-dev googletest
)

# The files a complete prefix has (a run that finds them all and its stamp
# builds nothing).
WINDOWS_DEPS_PRODUCTS=(
  bin/SDL2.dll bin/SDL2_mixer.dll bin/SDL2_ttf.dll bin/libepoxy-0.dll
  lib/libSDL2main.a lib/libpng16.a lib/libogg.a lib/libvorbis.a lib/libvorbisfile.a
  lib/libvorbisenc.a lib/libfreetype.a
  lib/cmake/SDL2/SDL2Config.cmake lib/pkgconfig/epoxy.pc lib/pkgconfig/vorbisfile.pc
)

windows_deps_log() { echo "windows deps: $*" >&2; }

# Installs the build machine's packages that are missing.
windows_deps_host() {
  local p missing=()
  for p in "${WINDOWS_DEPS_HOST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  windows_deps_log "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
}

# The cache key: the source pins, the build steps (the functions as bash
# holds them, without comments), the toolchain files' settings, and the cross
# compiler's and MinGW's package versions. A comment changed anywhere keeps
# the libraries built.
windows_deps_key() {
  local root=$1
  {
    printf '%s\n' "${WINDOWS_DEPS_SOURCES[@]}"
    declare -f windows_deps_unpack windows_deps_step windows_deps_cmake windows_deps_licences \
      windows_deps_build_all
    grep -hv '^[[:space:]]*#' "$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
      "$root/cmake/toolchains/mingw-w64-x86_64.meson"
    dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
      binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev
  } | sha256sum | cut -c1-16
}

# apt-get with the private sources list and state under $1 (the deb-src lines
# of the archive the machine's own sources name).
windows_deps_apt() {
  local dir=$1
  shift
  apt-get -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/sources.list.d" \
    -o Dir::State="$dir/state" -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" \
    -o Dir::State::status=/var/lib/dpkg/status -o APT::Sandbox::User=root "$@"
}

windows_deps_apt_setup() {
  local dir=$1
  mkdir -p "$dir/sources.list.d" "$dir/state" "$dir/lists/partial" "$dir/cache/archives/partial"
  cat >"$dir/sources.list.new" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
  mv "$dir/sources.list.new" "$dir/sources.list"
}

windows_deps_apt_update() {
  windows_deps_log "reading the archive's source lists"
  windows_deps_apt_setup "$1"
  windows_deps_apt "$1" update -qq >&2
  touch "$1/lists/.updated"
  WINDOWS_DEPS_LISTS_FRESH=1
}

# The file names a .dsc lists (its Checksums-Sha256 section), one a line:
# "sha256 name".
windows_deps_dsc_files() {
  awk '/^Checksums-Sha256:/ {on=1; next} /^[^ ]/ {on=0} on && NF==3 {print $1, $3}' "$1"
}

# Downloads one source package into $downloads unless all its files are there.
windows_deps_fetch() {
  local apt=$1 downloads=$2 pkg=$3 version=$4 form=$5
  local dsc="$downloads/${pkg}_${version#*:}.dsc" sum name have=1
  if [ -f "$dsc" ]; then
    while read -r sum name; do
      [ "$form" = orig ] && [[ $name == *.debian.tar.* ]] && continue
      [ -f "$downloads/$name" ] || have=0
    done < <(windows_deps_dsc_files "$dsc")
    [ $have = 1 ] && return 0
  fi
  # The source lists are read once, and again when a version is not found in
  # lists read by an earlier run.
  if [ ! -f "$apt/lists/.updated" ]; then windows_deps_apt_update "$apt"; fi
  windows_deps_log "fetching $pkg $version"
  [ "$form" = orig ] && windows_deps_log "$pkg: the archive does not serve its Debian part; the upstream tarball alone"
  # For an "orig" package apt-get fails on the Debian tarball it cannot get;
  # the upstream tarball it did get is checked below.
  if ! windows_deps_apt "$apt" source --print-uris -qq "$pkg=$version" >/dev/null 2>&1 && [ -z "${WINDOWS_DEPS_LISTS_FRESH:-}" ]; then
    windows_deps_apt_update "$apt"
  fi
  (cd "$downloads" && windows_deps_apt "$apt" source --download-only -qq "$pkg=$version" >&2) \
    || [ "$form" = orig ] || return 1
  [ -f "$dsc" ] || { windows_deps_log "$pkg $version: no .dsc (is the version still in the archive?)"; return 1; }
  while read -r sum name; do
    [ "$form" = orig ] && [[ $name == *.debian.tar.* ]] && continue
    echo "$sum  $downloads/$name" | sha256sum --quiet -c - || return 1
  done < <(windows_deps_dsc_files "$dsc")
}

# Unpacks one source package into $2 (removed first).
windows_deps_unpack() {
  local downloads=$1 dest=$2 pkg=$3 version=$4 form=$5
  local dsc="$downloads/${pkg}_${version#*:}.dsc" name
  rm -rf "$dest"
  if [ "$form" = debian ]; then
    dpkg-source -x "$dsc" "$dest" >/dev/null 2>&1 || dpkg-source -x "$dsc" "$dest" >&2
  else
    name=$(windows_deps_dsc_files "$dsc" | awk '$2 ~ /\.orig\.tar\./ && $2 !~ /\.orig-/ {print $2}')
    mkdir -p "$dest"
    tar -xf "$downloads/$name" -C "$dest" --strip-components=1
  fi
}

# Runs a build step quietly into the step's log; on failure shows its end.
windows_deps_step() {
  local log=$1
  shift
  if ! nice -n "${KOVALMI_NICE:-19}" "$@" >>"$log" 2>&1; then
    windows_deps_log "failed: $* (log: $log)"
    tail -n 40 "$log" >&2
    return 1
  fi
}

# Configures, builds and installs one CMake project into the prefix.
windows_deps_cmake() {
  local name=$1 src=$2
  shift 2
  local build="$WINDOWS_DEPS_WORK/build/$name" log="$WINDOWS_DEPS_WORK/logs/$name.log"
  windows_deps_log "building $name"
  local t0=$SECONDS
  windows_deps_step "$log" cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_DEPS_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DKOVALMI_WINDOWS_DEPS="$WINDOWS_DEPS_PREFIX" -DCMAKE_INSTALL_PREFIX="$WINDOWS_DEPS_PREFIX" \
    -DCMAKE_BUILD_TYPE=Release "$@"
  windows_deps_step "$log" cmake --build "$build" -j "${KOVALMI_JOBS:-2}"
  windows_deps_step "$log" cmake --install "$build" --strip
  windows_deps_log "built $name in $((SECONDS - t0)) s"
}

# Copies a package's licence files (Debian's copyright and upstream's own)
# into the prefix's share/licenses/<package>, for whatever ships its DLLs.
windows_deps_licences() {
  local src=$1 pkg=$2 f
  mkdir -p "$WINDOWS_DEPS_PREFIX/share/licenses/$pkg"
  for f in debian/copyright LICENSE LICENSE.txt LICENSE.TXT COPYING COPYING.txt docs/FTL.TXT docs/LICENSE.TXT; do
    [ -f "$src/$f" ] && cp "$src/$f" "$WINDOWS_DEPS_PREFIX/share/licenses/$pkg/$(echo "$f" | tr / _)"
  done
  return 0
}

windows_deps_build_all() {
  local src=$WINDOWS_DEPS_WORK/src
  # libogg, libvorbis (the game decodes its Ogg Vorbis sounds itself), libpng
  # (its PNG images, against MinGW's static zlib), freetype (for SDL2_ttf):
  # static, linked into the game or into SDL2_ttf.dll.
  windows_deps_cmake libogg "$src/libogg" -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
  windows_deps_cmake libvorbis "$src/libvorbis" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
  windows_deps_cmake libpng "$src/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF
  windows_deps_cmake freetype "$src/freetype" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  # SDL2, SDL2_mixer (no codecs: it only plays the game's decoded samples),
  # SDL2_ttf: DLLs.
  windows_deps_cmake SDL2 "$src/libsdl2" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF
  windows_deps_cmake SDL2_mixer "$src/libsdl2-mixer" -DBUILD_SHARED_LIBS=ON -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= -DSDL2MIXER_WAVE=OFF
  windows_deps_cmake SDL2_ttf "$src/libsdl2-ttf" -DBUILD_SHARED_LIBS=ON -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
  # libepoxy (OpenGL through WGL): a DLL, built with meson.
  local build="$WINDOWS_DEPS_WORK/build/libepoxy" log="$WINDOWS_DEPS_WORK/logs/libepoxy.log" t0=$SECONDS
  windows_deps_log "building libepoxy"
  windows_deps_step "$log" meson setup "$build" "$src/libepoxy" \
    --cross-file "$WINDOWS_DEPS_ROOT/cmake/toolchains/mingw-w64-x86_64.meson" \
    --prefix "$WINDOWS_DEPS_PREFIX" --libdir lib --buildtype release --default-library shared \
    -Dglx=no -Degl=no -Dx11=false -Dtests=false -Ddocs=false
  windows_deps_step "$log" ninja -C "$build" -j "${KOVALMI_JOBS:-2}"
  windows_deps_step "$log" meson install -C "$build" --strip
  # epoxy.pc asks for a "gl" package, which MinGW has none of: OpenGL is
  # Windows' opengl32, named in Libs.private already.
  sed -i '/^Requires.private: gl$/d' "$WINDOWS_DEPS_PREFIX/lib/pkgconfig/epoxy.pc"
  windows_deps_log "built libepoxy in $((SECONDS - t0)) s"

  local line pkg
  for line in "${WINDOWS_DEPS_SOURCES[@]}"; do
    read -r pkg _ <<<"$line"
    windows_deps_licences "$src/$pkg" "$pkg"
  done
}

windows_deps_complete() {
  local f
  [ -f "$WINDOWS_DEPS_PREFIX/.complete" ] || return 1
  for f in "${WINDOWS_DEPS_PRODUCTS[@]}"; do
    [ -e "$WINDOWS_DEPS_PREFIX/$f" ] || return 1
  done
}

# Makes sure the libraries are built; sets KOVALMI_WINDOWS_DEPS to the prefix.
windows_deps() {
  set -euo pipefail
  WINDOWS_DEPS_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  windows_deps_host
  local cache="${KOVALMI_DEPS_CACHE:-$HOME/.cache/kovalmi}"
  local key
  key=$(windows_deps_key "$WINDOWS_DEPS_ROOT")
  WINDOWS_DEPS_PREFIX="$cache/windows-x86_64-$key"
  WINDOWS_DEPS_WORK="$WINDOWS_DEPS_PREFIX/work"
  mkdir -p "$cache"
  # One build at a time in the cache folder (another checkout may be at it).
  exec 9>"$cache/.windows.lock"
  flock 9
  if windows_deps_complete; then
    windows_deps_log "up to date: $WINDOWS_DEPS_PREFIX"
  else
    local t0=$SECONDS line pkg version form
    windows_deps_log "building into $WINDOWS_DEPS_PREFIX"
    rm -rf "$WINDOWS_DEPS_PREFIX"
    mkdir -p "$WINDOWS_DEPS_WORK/logs" "$WINDOWS_DEPS_WORK/src" "$cache/sources"
    for line in "${WINDOWS_DEPS_SOURCES[@]}"; do
      read -r pkg version form <<<"$line"
      windows_deps_fetch "$cache/apt" "$cache/sources" "$pkg" "$version" "$form"
      windows_deps_unpack "$cache/sources" "$WINDOWS_DEPS_WORK/src/$pkg" "$pkg" "$version" "$form"
    done
    windows_deps_build_all
    # The logs stay (small); build trees and unpacked sources go.
    mv "$WINDOWS_DEPS_WORK/logs" "$WINDOWS_DEPS_PREFIX/logs"
    rm -rf "$WINDOWS_DEPS_WORK"
    printf '%s\n' "${WINDOWS_DEPS_SOURCES[@]}" >"$WINDOWS_DEPS_PREFIX/versions.txt"
    date -u +%FT%TZ >"$WINDOWS_DEPS_PREFIX/.complete"
    windows_deps_log "built in $((SECONDS - t0)) s: $WINDOWS_DEPS_PREFIX"
  fi
  flock -u 9
  exec 9>&-
  export KOVALMI_WINDOWS_DEPS="$WINDOWS_DEPS_PREFIX"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  windows_deps
  echo "$KOVALMI_WINDOWS_DEPS"
fi
