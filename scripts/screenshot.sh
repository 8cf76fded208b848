#!/usr/bin/env bash
# Runs the program under a virtual X server, waits for its main window,
# saves a picture of the screen and ends the program.
#   scripts/screenshot.sh BUILD_DIR [OUT.png]
set -euo pipefail

BUILD_DIR=${1:?usage: screenshot.sh BUILD_DIR [OUT.png]}
OUT=${2:-$BUILD_DIR/screenshot.png}
APP=$(realpath "$BUILD_DIR/Tavelin/bin/tavelin")
OUT=$(realpath -m "$OUT")
[[ -x $APP ]] || { echo "screenshot.sh: no program at $APP" >&2; exit 1; }
for tool in xvfb-run xwininfo import; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

# The update server is left unreachable so that no dialog covers the window.
export TAVELIN_UPDATE_SERVER=${TAVELIN_UPDATE_SERVER:-http://127.0.0.1:9}
export QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
    app=$1 out=$2
    "$app" >/dev/null 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    for _ in $(seq 1 150); do
        if xwininfo -root -tree 2>/dev/null | grep -q "\"Tavelin\""; then break; fi
        kill -0 $pid 2>/dev/null || { echo "screenshot.sh: the program ended early" >&2; exit 1; }
        sleep 0.1
    done
    sleep 1.5   # let the window finish drawing
    import -window root "$out"
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
' _ "$APP" "$OUT"
echo "$OUT"
