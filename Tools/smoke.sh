#!/bin/bash
# Starts the built game under a private Xvfb in a temporary copy of Game/ with its own HOME and
# checks its start-up lines. Usage: Tools/smoke.sh <path to Kelpmoor>
#
# The run goes through GameRunTool (Tests/Support/GameRunTool.cpp), built next to the game in
# Tests/, which uses the same helper as the game-run tests: the X server gets its display number
# from -displayfd (never a fixed one) and an xauth cookie of its own; the game runs on X11/GLX
# (SDL_VIDEODRIVER=x11), with a timeout, its output captured.
#
# No level can quit the game by script yet, so the game never ends by itself: the run waits for
# the start-up lines, lets the game run frames for a few seconds, then stops it with SIGTERM. A
# clean start counts as success: the start-up lines were printed and the game was still running
# when it was stopped. A game that ends by itself must end with exit code 0.
# SMOKE_TIMEOUT (default 60) bounds the whole run, SMOKE_SETTLE (default 3) the frames after the
# start-up lines.
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <path to Kelpmoor>" >&2
    exit 2
fi
exe=$(cd "$(dirname "$1")" 2>/dev/null && pwd)/$(basename "$1")
if [ ! -x "$exe" ]; then
    echo "smoke: no game executable at $1" >&2
    exit 2
fi
for tool in Xvfb xauth; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "smoke: $tool is missing (packages xvfb and xauth)" >&2
        exit 2
    fi
done
runner=$(dirname "$exe")/Tests/GameRunTool
if [ ! -x "$runner" ]; then
    echo "smoke: no GameRunTool next to the game at $runner (build the GameRunTool target)" >&2
    exit 2
fi
exec "$runner" "$exe"
