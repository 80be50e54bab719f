#!/bin/sh
# Runs inside xvfb-run: plays the attack-first level 3 in the real window, taps once to start,
# waits for the death card with its MREC, clicks RETRY where it is drawn and waits for the
# level to start again. Usage: death_retry.sh GAME ASSETS WORKDIR
set -eu
game=$1 assets=$2 work=$3
export SDL_VIDEODRIVER=x11
trace="$work/trace.jsonl"
"$game" --assets "$assets" --level 3 --data-dir "$work/data" --trace "$trace" >"$work/game.log" 2>&1 &
pid=$!
# Waits up to $2 s for a trace (or log) line matching $1.
await() {
    tries=0
    until grep -q "$1" "$3" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null; then echo "the game ended while waiting for $1:"; cat "$work/game.log"; exit 1; fi
        tries=$((tries + 1))
        if [ "$tries" -gt $(($2 * 50)) ]; then echo "no $1 within $2 s"; kill "$pid"; exit 1; fi
        sleep 0.02
    done
}
await READY 20 "$work/game.log"
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^Pebbleshot$' | head -n 1)
if [ -z "$wid" ]; then echo "no window named Pebbleshot"; kill "$pid"; exit 1; fi
await '"event":"level_start"' 10 "$trace"
# The first tap, on open ground above the path: canvas (540, 1060).
xdotool mousemove --window "$wid" 270 430 click 1
await '"event":"first_tap"' 10 "$trace"
await '"name":"ad_mrec","shown":true' 40 "$trace"
# RETRY sits at canvas (540, 290) on the death card, below the MREC.
xdotool mousemove --window "$wid" 270 815 click 1
tries=0
until [ "$(grep -c '"event":"level_start"' "$trace")" -ge 2 ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 500 ]; then echo "the level did not start again within 10 s"; kill "$pid"; exit 1; fi
    sleep 0.02
done
kill "$pid"
wait "$pid" || true
cat "$work/game.log"
