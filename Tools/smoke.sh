#!/bin/bash
# Starts the built game under Xvfb in a temporary copy of Game/ with its own HOME and checks
# its start-up lines. Usage: Tools/smoke.sh <path to Kelpmoor>
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d /tmp/kelpmoor-smoke-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$here/Game" "$work/game"
mkdir -p "$work/home"
cd "$work/game"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LP_NUM_THREADS=2 \
    timeout 60 xvfb-run -a -s "-screen 0 1280x720x24" "$exe" > "$work/out.txt" 2> "$work/err.txt" < /dev/null
code=$?
echo "--- game stdout"; cat "$work/out.txt"
echo "--- game stderr"; cat "$work/err.txt"
echo "--- exit code $code"
if ! grep -q "Kelpmoor started" "$work/out.txt"; then
    echo "smoke: the game did not report its start" >&2
    exit 1
fi
exit $code
