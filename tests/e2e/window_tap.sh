#!/bin/sh
# Runs inside xvfb-run: starts the game, waits for its first frame, clicks the button at
# window pixel (270, 720) and waits for the game to write its screenshot and exit.
# Usage: window_tap.sh GAME ASSETS WORKDIR [SCREENSHOT TIMING...] (default: --at 5)
set -eu
game=$1 assets=$2 work=$3
shift 3
[ $# -gt 0 ] || set -- --at 5
# A real X window, whatever driver the calling environment chose for the other tests.
export SDL_VIDEODRIVER=x11
"$game" --assets "$assets" --data-dir "$work/data" --trace "$work/trace.jsonl" \
    --screenshot "$work/shot.png" "$@" >"$work/game.log" 2>&1 &
pid=$!
tries=0
until grep -q READY "$work/game.log"; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the game ended before its first frame:"; cat "$work/game.log"; exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 1000 ]; then echo "no first frame within 20 s"; kill "$pid"; exit 1; fi
    sleep 0.02
done
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^Pebbleshot$' | head -n 1)
if [ -z "$wid" ]; then echo "no window named Pebbleshot"; kill "$pid"; exit 1; fi
xdotool mousemove --window "$wid" 270 720 click 1
status=0
wait "$pid" || status=$?
cat "$work/game.log"
exit "$status"
