#!/bin/bash
# Starts the built game under a private Xvfb in a temporary copy of Game/ with its own HOME and
# checks its start-up lines. Usage: Tools/smoke.sh <path to Kelpmoor>
#
# The X server gets its display number from -displayfd (never a fixed one) and an xauth cookie of
# its own; the game runs on X11/GLX (SDL_VIDEODRIVER=x11), with a timeout, its output captured.
#
# No level can quit the game by script yet, so the game never ends by itself: the run waits for
# the start-up lines, lets the game run frames for a few seconds, then stops it with SIGTERM. A
# clean start counts as success: the start-up lines were printed and the game was still running
# when it was stopped. Once the first level quits by script, the stop goes away: the run waits (up
# to the timeout) for the game to end by itself, and its exit code must be 0.
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <path to Kelpmoor>" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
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

timeout_s=${SMOKE_TIMEOUT:-60}   # the whole run, start-up included
settle_s=${SMOKE_SETTLE:-3}      # frames after the start-up lines before the stop

work=$(mktemp -d /tmp/kelpmoor-smoke-XXXXXX)
xpid=""
gpid=""
cleanup() {
    [ -n "$gpid" ] && kill -KILL "$gpid" 2>/dev/null
    [ -n "$xpid" ] && kill -TERM "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cp -r "$here/Game" "$work/game"
mkdir -p "$work/home/.config"

# The X server takes every cookie its -auth file holds; the client's entry for the real display
# number is added once the server has told it.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$work/Xauthority" add :0 . "$cookie" 2>/dev/null
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -auth "$work/Xauthority" -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
xpid=$!
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
done
number=$(head -n1 "$work/display" 2>/dev/null | tr -dc '0-9')
if [ -z "$number" ]; then
    echo "smoke: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
display=":$number"
xauth -q -f "$work/Xauthority" add "$display" . "$cookie"

( cd "$work/game" && exec env -i PATH="/usr/local/bin:/usr/bin:/bin" HOME="$work/home" \
      XDG_CONFIG_HOME="$work/home/.config" DISPLAY="$display" XAUTHORITY="$work/Xauthority" \
      SDL_VIDEODRIVER=x11 LP_NUM_THREADS=2 "$exe" >"$work/out.txt" 2>"$work/err.txt" </dev/null ) &
gpid=$!

started_lines() {
    grep -qx "OpenGL Initialized:" "$work/out.txt" &&
        grep -q "^Vendor: ." "$work/out.txt" &&
        grep -q "^Renderer: ." "$work/out.txt" &&
        grep -q "^Version: ." "$work/out.txt"
}

start=$SECONDS
seen_at=""
how=""
code=""
while :; do
    if ! kill -0 "$gpid" 2>/dev/null; then
        wait "$gpid"
        code=$?
        how="exited"
        break
    fi
    if [ -z "$seen_at" ] && started_lines; then
        seen_at=$SECONDS
    fi
    if [ -n "$seen_at" ] && [ $((SECONDS - seen_at)) -ge "$settle_s" ]; then
        how="stopped"
        break
    fi
    if [ $((SECONDS - start)) -ge "$timeout_s" ]; then
        how="timed out"
        break
    fi
    sleep 0.2
done
if [ "$how" != "exited" ]; then
    kill -TERM "$gpid" 2>/dev/null
    for _ in $(seq 50); do
        kill -0 "$gpid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$gpid" 2>/dev/null
    wait "$gpid"
    code=$?
fi
gpid=""

echo "--- game stdout"
cat "$work/out.txt"
echo "--- game stderr"
cat "$work/err.txt"
echo "--- $how, exit status $code"

if ! started_lines; then
    echo "smoke: the game did not print its start-up lines (OpenGL Initialized:, Vendor, Renderer, Version)" >&2
    exit 1
fi
case "$how" in
    stopped)
        echo "smoke: the game started and was still running after ${settle_s} s; stopped"
        exit 0 ;;
    exited)
        if [ "$code" -eq 0 ]; then
            echo "smoke: the game started and ended with exit code 0"
            exit 0
        fi
        echo "smoke: the game ended by itself with exit status $code" >&2
        exit 1 ;;
    *)
        echo "smoke: the game did not start within ${timeout_s} s" >&2
        exit 1 ;;
esac
