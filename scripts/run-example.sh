#!/usr/bin/env bash
# Sets up a fresh machine, builds Kerfo and opens the simulator on a bundled
# example job (or the job given as $1) through the stand-in host. Without a
# display it runs under Xvfb and saves a screenshot to build/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
job="$(realpath "${1:-resources/examples/pocket.nc}")"
host="build/tarsk"
if [ -n "${DISPLAY:-}" ]; then
    exec "$host/tarsk" "$job"
fi
# No display: run in Xvfb, take a screenshot after a few seconds, then close.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    "$0/tarsk" "$1" &
    pid=$!
    sleep "${KERFO_EXAMPLE_SECONDS:-8}"
    import -window root build/screenshot.png && echo "screenshot: build/screenshot.png"
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
' "$host" "$job"
