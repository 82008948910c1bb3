#!/usr/bin/env bash
# A game folder whose every model is as large as a model may be, started
# headless: how long the start takes and how much memory it needs, for each
# build given, side by side and alternating.
#
#   bench/model/cap_folder.sh [ROUNDS] BUILD_DIR...
#
# The models: a smooth grid of quads (the shape of a real mesh: every edge
# shared by two faces, so the normals' walk has work) at the triangle cap
# (and at the earlier cap of a million), written with UVs as a modeller
# writes them; and, to show what a refused model costs, one a quad over.
set -euo pipefail
rounds="${1:-3}"
shift
[ $# -ge 1 ] || { echo "usage: $0 [ROUNDS] BUILD_DIR..." >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# grid.mqo: N x N vertices, (N-1)^2 quads, UVs; "over" adds quads past the cap.
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
def grid(n, quads, path):
    with open(path, "w", newline="") as f:
        w = f.write
        w("Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n")
        w('Material 1 {\r\n\t"m" col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(0) power(5)\r\n}\r\n')
        w('Object "grid" {\r\n\tdepth 0\r\n\tvisible 15\r\n\tfacet 59.5\r\n')
        w("\tvertex %d {\r\n" % (n * n))
        for y in range(n):
            w("".join("\t\t%.4f %.4f %.4f\r\n" % (x * 0.5, y * 0.5, ((x * 7 + y * 3) % 11) * 0.01)
                      for x in range(n)))
        w("\t}\r\n\tface %d {\r\n" % quads)
        lines, count = [], 0
        for y in range(n - 1):
            for x in range(n - 1):
                if count == quads: break
                a = y * n + x
                lines.append("\t\t4 V(%d %d %d %d) M(0) UV(%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f)\r\n" % (
                    a, a + n, a + n + 1, a + 1, x / n, y / n, x / n, (y + 1) / n,
                    (x + 1) / n, (y + 1) / n, (x + 1) / n, y / n))
                count += 1
        w("".join(lines))
        w("\t}\r\n}\r\nEof\r\n")
# 1,000,000 triangles (the cap until it was lowered), 250,000 (the cap) and a
# quad more than the cap.
grid(709, 500000, work + "/cap1m.mqo")
grid(355, 125000, work + "/cap.mqo")
grid(355, 125001, work + "/over.mqo")
EOF
ls -la "$work"/*.mqo | awk '{ print $5, $9 }'

for build in "$@"; do
  b="$(cd "$build" && pwd)"
  for kind in cap1m cap over; do
    d="$work/$(echo "$b" | md5sum | cut -c1-8)-$kind"
    cp -r "$b/game" "$d"
    rm -f "$d/data/Savedata.dat"
    for m in "$d"/data/push1/*.mqo; do cp "$work/$kind.mqo" "$m"; done
  done
done

printf '%-40s %-5s %8s %8s %10s\n' build models wall_s cpu_s max_rss_MB
for ((r = 1; r <= rounds; r++)); do
  for build in "$@"; do
    b="$(cd "$build" && pwd)"
    for kind in cap1m cap over; do
      d="$work/$(echo "$b" | md5sum | cut -c1-8)-$kind"
      rm -f "$d/data/Savedata.dat"
      /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$b/kovalmi" --headless -C "$d" --frames 2 \
        --seed 1 >/dev/null 2>&1 || true
      awk -v b="$build" -v k="$kind" '{ printf "%-40s %-5s %8.2f %8.2f %10.0f\n", b, k, $1, $2 + $3, $4 / 1024 }' "$work/t"
    done
  done
done
