#!/usr/bin/env bash
# Copies the font the game draws its text in, IPA Gothic (ipag.ttf, from
# Debian's fonts-ipafont-gothic), and its licence into a package that ships
# the font with the game instead of finding it on the system (the Windows
# zip; any other build that cannot rely on fontconfig):
#
#   packaging/font/bundle-font.sh DEST
#
# writes DEST/fonts/ipag.ttf and DEST/licenses/fonts-ipafont-gothic/ (the IPA
# Font License Agreement, in Debian's copyright file, and the font's readme).
# The IPA Font License lets the font be shipped unchanged with its licence.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DEST" >&2; exit 2; }
dest=$1
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
doc=/usr/share/doc/fonts-ipafont-gothic
[ -f "$font" ] || { echo "$0: $font is missing: install fonts-ipafont-gothic" >&2; exit 1; }
mkdir -p "$dest/fonts" "$dest/licenses/fonts-ipafont-gothic"
cp "$font" "$dest/fonts/ipag.ttf"
cp "$doc/copyright" "$dest/licenses/fonts-ipafont-gothic/copyright"
for readme in "$doc"/Readme_IPAfont*.txt; do
  [ -f "$readme" ] && cp "$readme" "$dest/licenses/fonts-ipafont-gothic/"
done
version=$(dpkg-query -W -f='${Version}' fonts-ipafont-gothic 2>/dev/null || echo unknown)
echo "fonts-ipafont-gothic $version (Debian): fonts/ipag.ttf" >"$dest/licenses/fonts-ipafont-gothic/VERSION"
