#!/usr/bin/env bash
# Writes the Windows players' zip, dist/kovalmi-<version>-windows-x64.zip:
#
#   kovalmi-<version>/kovalmi.exe        the game (stripped; its icon and version as resources)
#   kovalmi-<version>/*.dll              SDL2, SDL2_mixer, SDL2_ttf, libepoxy
#   kovalmi-<version>/game/              the game folder and installed.txt, the marker
#                                        by which kovalmi.exe keeps the save in %APPDATA%\Kovalmi
#   kovalmi-<version>/fonts/ipag.ttf     IPA Gothic (packaging/font/bundle-font.sh)
#   kovalmi-<version>/README.txt
#   kovalmi-<version>/licenses/          every shipped part's licence, VERSIONS.txt
#
#   scripts/windows/package.sh LINUX_BUILD WINDOWS_BUILD [OUT_DIR]
#
# LINUX_BUILD: a build-machine build with the generated content (its
# content/stage, never played in, is the game folder); WINDOWS_BUILD: the
# cross build holding kovalmi.exe. KOVALMI_WINDOWS_DEPS: the libraries'
# prefix. OUT_DIR defaults to dist/ in the source tree. The same inputs give
# the same zip, byte for byte (fixed times, sorted names). Prints the zip's path.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 LINUX_BUILD WINDOWS_BUILD [OUT_DIR]" >&2; exit 2; }
linux_build="$(cd "$1" && pwd)"
windows_build="$(cd "$2" && pwd)"
out_dir="${3:-$here/dist}"
deps="${KOVALMI_WINDOWS_DEPS:?the libraries prefix (scripts/windows/deps.sh)}"
stage_src="$linux_build/content/stage"
exe="$windows_build/kovalmi.exe"
[ -f "$exe" ] || { echo "package: $exe is missing" >&2; exit 1; }
[ -d "$stage_src/data" ] || { echo "package: $stage_src has no generated game folder" >&2; exit 1; }
version=$(sed -n 's/^project(kovalmi VERSION \([0-9.]*\) .*/\1/p' "$here/CMakeLists.txt")
name="kovalmi-$version"
zip="$out_dir/$name-windows-x64.zip"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
top="$tmp/$name"
mkdir -p "$top/game" "$top/licenses"

# strip writes the time into the program's header: the fixed one.
SOURCE_DATE_EPOCH=1767225600 x86_64-w64-mingw32-strip -o "$top/kovalmi.exe" "$exe"
# The DLLs it imports that are not Windows' own, from the prefix; a DLL
# imported but not found there stops the packaging.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
for dll in $dlls; do
  if [ -f "$deps/bin/$dll" ]; then
    cp "$deps/bin/$dll" "$top/"
  else
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | shell32.dll | advapi32.dll | ole32.dll | oleaut32.dll | \
        msvcrt.dll | winmm.dll | imm32.dll | version.dll | setupapi.dll | opengl32.dll) ;;
      *) echo "package: kovalmi.exe imports $dll, which is neither Windows' nor in $deps/bin" >&2; exit 1 ;;
    esac
  fi
done
# The DLLs' own imports are Windows' or each other's (checked the same way).
for dll in "$top"/*.dll; do
  for imported in $(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p'); do
    [ -f "$top/$imported" ] && continue
    case "${imported,,}" in
      kernel32.dll | user32.dll | gdi32.dll | shell32.dll | advapi32.dll | ole32.dll | oleaut32.dll | \
        msvcrt.dll | winmm.dll | imm32.dll | version.dll | setupapi.dll | opengl32.dll) ;;
      *) echo "package: $(basename "$dll") imports $imported, which is not shipped" >&2; exit 1 ;;
    esac
  done
done

# The game folder as the Debian package installs it: the generator's clean
# stage without a save or hidden files, and the marker.
cp -r "$stage_src/data" "$stage_src/image" "$top/game/"
find "$top/game" \( -name Savedata.dat -o -name '.*' \) -exec rm -rf {} +
crlf() { sed 's/$/\r/' "$1" >"$2"; }  # Windows' line ends, for Notepad
crlf "$here/packaging/windows/installed.txt" "$top/game/installed.txt"

"$here/packaging/font/bundle-font.sh" "$top"
sed "s/@VERSION@/$version/" "$here/packaging/windows/README.txt" | sed 's/$/\r/' >"$top/README.txt"

# Licences: the game's, the libraries' (copied into the prefix by deps.sh),
# and those of the parts of GCC and MinGW-w64 linked into kovalmi.exe
# (libstdc++, libgcc, winpthread, the C run-time's start-up code) and of zlib.
mkdir -p "$top/licenses/kovalmi"
cp "$here/packaging/copyright" "$top/licenses/kovalmi/copyright"
cp -r "$deps/share/licenses/." "$top/licenses/"
for pair in gcc-runtime:gcc-mingw-w64-x86-64-posix-runtime mingw-w64:mingw-w64-x86-64-dev \
  zlib:libz-mingw-w64-dev; do
  mkdir -p "$top/licenses/${pair%%:*}"
  cp "/usr/share/doc/${pair#*:}/copyright" "$top/licenses/${pair%%:*}/copyright"
done
{
  echo "Kovalmi $version for Windows (x86-64), cross-built with MinGW-w64 on Debian."
  echo "Libraries, built from Debian's source packages (package, version, from):"
  sed 's/^/  /' "$deps/versions.txt"
  echo "Linked in from Debian's MinGW-w64 packages:"
  for p in gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev libz-mingw-w64-dev; do
    echo "  $p $(dpkg-query -W -f='${Version}' "$p")"
  done
  echo "Font:"
  echo "  $(cat "$top/licenses/fonts-ipafont-gothic/VERSION")"
} | sed 's/$/\r/' >"$top/licenses/VERSIONS.txt"
rm "$top/licenses/fonts-ipafont-gothic/VERSION"

# A zip that depends only on its files: one time for all, names sorted.
find "$top" -exec touch -h -d @1767225600 {} +
mkdir -p "$out_dir"
rm -f "$zip"
# -X: no extra fields (they would hold the files' access times).
(cd "$tmp" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$zip.new" -@)
mv "$zip.new" "$zip"
echo "$zip"
