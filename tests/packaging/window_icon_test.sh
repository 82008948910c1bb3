#!/usr/bin/env bash
# The window shows the program's icon: under Xvfb the game's window carries a
# 48 x 48 _NET_WM_ICON whose centre is the gold star coin, and the window
# class the desktop entry names (StartupWMClass=kovalmi).
#   window_icon_test.sh BUILD_DIR     (exit 77 = skipped: no Xvfb, xdotool or xprop)
set -euo pipefail
build="$(cd "$1" && pwd)"
for tool in xvfb-run xdotool xprop; do command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }; done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cp -r "$build/game" "$tmp/game"
rm -f "$tmp/game/data/Savedata.dat"
cat >"$tmp/look.sh" <<'LOOK'
#!/usr/bin/env bash
"$1" -C "$2" --frames 100 --seed 1 &
game=$!
for _ in $(seq 1 100); do
  id="$(xdotool search --name '^Kovalmi$' 2>/dev/null | head -1)"
  [ -n "$id" ] && break
  sleep 0.1
done
# The icon is set right after the window opens: wait for it.
for _ in $(seq 1 50); do
  [ -n "$id" ] || break
  props="$(xprop -id "$id" -f _NET_WM_ICON 32c _NET_WM_ICON WM_CLASS)"
  echo "$props" | grep -q '^_NET_WM_ICON(CARDINAL)' && break
  sleep 0.1
done
echo "${props:-no window}"
wait "$game"
LOOK
chmod +x "$tmp/look.sh"
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy xvfb-run -a "$tmp/look.sh" "$build/kovalmi" "$tmp/game" >"$tmp/props.txt"
grep -q 'WM_CLASS(STRING) = "kovalmi"' "$tmp/props.txt" || { cat "$tmp/props.txt"; echo "FAIL: window class"; exit 1; }
# _NET_WM_ICON = width, height, then width x height ARGB pixels, row by row.
values="$(sed -n 's/^_NET_WM_ICON(CARDINAL) = //p' "$tmp/props.txt" | tr -d ' ' | tr ',' ' ')"
read -r -a icon <<<"$values"
[ "${icon[0]:-} ${icon[1]:-}" = "48 48" ] || { echo "FAIL: icon size ${icon[0]:-none} x ${icon[1]:-none}"; exit 1; }
[ "${#icon[@]}" = $((2 + 48 * 48)) ] || { echo "FAIL: ${#icon[@]} icon values"; exit 1; }
corner=${icon[2]}
centre=${icon[$((2 + 24 * 48 + 24))]}
a=$(((centre >> 24) & 255)) r=$(((centre >> 16) & 255)) g=$(((centre >> 8) & 255)) b=$((centre & 255))
[ $(((corner >> 24) & 255)) = 0 ] || { echo "FAIL: the icon's corner is not clear"; exit 1; }
if [ "$a" != 255 ] || [ "$r" -lt 200 ] || [ "$b" -gt 160 ] || [ "$g" -lt 150 ]; then
  echo "FAIL: the icon's centre is not the gold coin (a=$a r=$r g=$g b=$b)"; exit 1
fi
echo "window icon test passed"
