#!/usr/bin/env bash
# End to end: `cmake --install` with DESTDIR into a temporary prefix: the
# programs in games/, each with a man page that groff reads without a warning
# and that names every option of the program's --help; then the
# installed program, run headless from another directory with its own HOME
# and XDG_DATA_HOME: every asset loads from the installed game folder, the
# save lands in the XDG folder, a second run resumes it, -C still plays from
# a folder of its own, the install works after being moved, and the desktop
# entry and metainfo validate.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export SDL_AUDIODRIVER=dummy
unset XDG_DATA_HOME
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=/opt/kovalmi-test
DESTDIR="$tmp/dest" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$tmp/dest$prefix"

# --- the installed files -------------------------------------------------------
app=io.github.kovalmi.Kovalmi
for f in share/kovalmi/installed.txt \
         share/kovalmi/data/push1/Savedata2.dat share/kovalmi/data/push1/dai.mqo \
         share/kovalmi/image/Sound/midi2.ogg share/applications/$app.desktop \
         share/metainfo/$app.metainfo.xml share/doc/kovalmi/README.md share/doc/kovalmi/running.md \
         share/doc/kovalmi/copyright share/doc/kovalmi/changelog.gz; do
  [ -f "$root/$f" ] || fail "not installed: $f"
done
# Every program in games/, each with its man page in section 6, which man
# reads without a warning.
programs=(kovalmi kovalmi-mqo kovalmi-pack)  # as ls sorts them
[ "$(ls "$root/games")" = "$(printf '%s\n' "${programs[@]}")" ] || fail "games/ holds $(ls "$root/games")"
[ ! -e "$root/bin" ] || fail "programs installed to bin/: $(ls "$root/bin")"
for p in "${programs[@]}"; do
  [ -x "$root/games/$p" ] || fail "not installed: games/$p"
  [ -f "$root/share/man/man6/$p.6.gz" ] || fail "no man page for $p"
  page="$tmp/$p.6"
  zcat "$root/share/man/man6/$p.6.gz" >"$page"
  warnings="$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)"
  [ -z "$warnings" ] || fail "man page of $p: $warnings"
  # The page's version is the program's.
  version="$("$root/games/$p" --version | awk '{print $2}')"
  grep -q "^\.TH .* \"Kovalmi $version\"" "$page" || fail "man page of $p is not for version $version"
done
# Every long option the programs' --help lists is in their man page.
for help in "kovalmi --help" "kovalmi-pack --help" "kovalmi-pack create --help" \
            "kovalmi-pack list --help" "kovalmi-pack key --help" "kovalmi-mqo --help"; do
  read -r p args <<<"$help"
  # shellcheck disable=SC2086
  for option in $("$root/games/$p" $args | grep -o -E -- '--[a-z][a-z-]+' | sort -u); do
    grep -q -F -- "${option//-/\\-}" "$tmp/$p.6" \
      || fail "$p: $option is missing from the man page"
  done
done
# The Debian changelog's latest version is the program's.
zcat "$root/share/doc/kovalmi/changelog.gz" >"$tmp/changelog"
[ "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" = "$version" ] \
  || fail "changelog.gz is not for version $version"
for size in 48 128 256; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/$app.png"
  [ -f "$icon" ] || fail "no $size px icon"
  # PNG header: width and height, big-endian, at bytes 16..23.
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
  [ "$w $h" = "$size $size" ] || fail "icon $size px is ${w}x$h"
done
if find "$root" -iname 'Savedata.dat' -o -name '.*' | grep -q .; then
  fail "a player's save or a hidden file was installed: $(find "$root" -iname 'Savedata.dat' -o -name '.*')"
fi
desktop-file-validate "$root/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/share/metainfo/$app.metainfo.xml" >/dev/null \
  || { appstreamcli validate --no-net "$root/share/metainfo/$app.metainfo.xml"; fail "appstreamcli validate"; }
grep -q 'XDG_DATA_HOME' "$tmp/kovalmi.6" || fail "the man page lacks the save rules"

# --- playing the installed game ------------------------------------------------
mkdir -p "$tmp/elsewhere" "$tmp/home"
cat >"$tmp/play.txt" <<'KEYS'
3 3 45
5 5 45
8 30 44
10 20 205
KEYS
echo "1 1 1" >"$tmp/esc.txt"
game="$root/share/kovalmi"
factory="$game/data/push1/Savedata2.dat"
chmod -R a-w "$game"   # the game folder is read-only, as under /usr
installed() {  # XDG_DATA_HOME, then options
  local xdg="$1"; shift
  (cd "$tmp/elsewhere" && env HOME="$tmp/home" ${xdg:+XDG_DATA_HOME="$xdg"} "$root/games/kovalmi" --headless "$@")
}

installed "$tmp/xdg" --frames 40 --keys "$tmp/play.txt" --seed 7 --log "$tmp/log1.txt" --trace "$tmp/t1.bin"
save="$tmp/xdg/kovalmi/Savedata.dat"
[ "$(grep -c '^loaded ' "$tmp/log1.txt")" = 36 ] || { cat "$tmp/log1.txt"; fail "not every asset loaded"; }
if grep -v '^loaded ' "$tmp/log1.txt"; then fail "the log reports a fault"; fi
[ -f "$save" ] || fail "no save in the XDG folder"
[ "$(stat -c %s "$save")" = 28128 ] || fail "the save is not 28128 bytes"
[ "$(stat -c %a "$tmp/xdg/kovalmi")" = 700 ] || fail "the save folder is not private"
cmp -s "$save" "$factory" && fail "the first run saved the factory machine unchanged"
[ -z "$(ls -A "$tmp/elsewhere")" ] || fail "the run wrote into its working directory"
[ -z "$(find "$game" -iname 'Savedata.dat')" ] || fail "the run wrote a save into the game folder"

# A second run resumes the saved machine: ESC on frame 1 saves what was loaded.
cp "$save" "$tmp/after1.dat"
installed "$tmp/xdg" --keys "$tmp/esc.txt"
cmp "$save" "$tmp/after1.dat" || fail "the second run did not resume the saved machine"
installed "$tmp/xdg" --frames 20 --seed 7
cmp -s "$save" "$tmp/after1.dat" && fail "the third run did not save"

# Without XDG_DATA_HOME the save goes to ~/.local/share/kovalmi.
installed "" --frames 3 --seed 1
[ "$(stat -c %s "$tmp/home/.local/share/kovalmi/Savedata.dat")" = 28128 ] || fail "no save below HOME"

# -C: a game folder of its own with the save below it; the XDG save is untouched.
cp -r "$game" "$tmp/portable" && chmod -R u+w "$tmp/portable"
cp "$save" "$tmp/xdg-before.dat"
installed "$tmp/xdg" -C "$tmp/portable" --frames 40 --keys "$tmp/play.txt" --seed 7 --trace "$tmp/t2.bin"
[ "$(stat -c %s "$tmp/portable/data/Savedata.dat")" = 28128 ] || fail "-C saved nothing below DIR"
cmp "$save" "$tmp/xdg-before.dat" || fail "-C changed the XDG save"
# Both started from the factory machine with the same keys and seed.
cmp "$tmp/t1.bin" "$tmp/t2.bin" || fail "the installed and the -C run differ"
cmp "$tmp/portable/data/Savedata.dat" "$tmp/after1.dat" || fail "the installed and the -C save differ"

# A moved install finds its game folder beside itself.
chmod -R u+w "$game"
mv "$root" "$tmp/moved"
(cd "$tmp/elsewhere" && env HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg3" "$tmp/moved/games/kovalmi" --headless \
  --frames 3 --log "$tmp/log3.txt")
[ "$(grep -c '^loaded ' "$tmp/log3.txt")" = 36 ] || fail "the moved install does not find its assets"
[ -f "$tmp/xdg3/kovalmi/Savedata.dat" ] || fail "the moved install saved nothing"

# Something in the way of the save folder: a clear error, exit 1.
touch "$tmp/file"
status=0
out="$(cd "$tmp/elsewhere" && env HOME="$tmp/home" XDG_DATA_HOME="$tmp/file" "$tmp/moved/games/kovalmi" \
  --headless --frames 3 2>&1)" || status=$?
[ "$status" = 1 ] || fail "a file in place of the save folder: exit $status, not 1"
echo "$out" | grep -q "save folder" || fail "unclear error: $out"
echo "install test passed"
