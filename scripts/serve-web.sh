#!/usr/bin/env bash
# Serves dist/web (scripts/build-web.sh) on 127.0.0.1 and prints the address
# to open. Any static web server does the same; this one is Python's.
#
#   scripts/serve-web.sh [PORT]      (default 8080; Ctrl-C stops it)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
port="${1:-8080}"
dist="$here/dist/web"
[ -f "$dist/kovalmi.wasm" ] || { echo "serve-web: no $dist yet: run scripts/build-web.sh" >&2; exit 1; }
echo "Kovalmi: http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dist"
