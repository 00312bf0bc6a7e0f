#!/usr/bin/env bash
# Usage: starts_and_quits.sh PROGRAM
# Runs PROGRAM under its own virtual display, waits until a window named
# "Velmora" is mapped, checks that the start-up window has gone, then sends SIGINT (the program's quit request) and
# expects a clean exit with status 0.
set -u
program=$1

if [ -z "${VELMORA_INSIDE_XVFB:-}" ]; then
    export VELMORA_INSIDE_XVFB=1
    exec "$(dirname "$0")/../support/with_virtual_display.sh" bash "$0" "$@"
fi

log=$(mktemp)
"$program" >"$log" 2>&1 &
pid=$!

found=0
for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program ended before its window appeared"; cat "$log"; exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"Velmora"'; then
        found=1; break
    fi
    sleep 0.1
done

if [ "$found" -ne 1 ]; then
    echo "no Velmora window appeared within 30 s"; kill -9 "$pid"; cat "$log"; exit 1
fi

# The start-up window closes once the main window is up.
gone=0
for _ in $(seq 1 50); do
    if ! xwininfo -root -tree 2>/dev/null | grep -q 'Starting Velmora'; then
        gone=1; break
    fi
    sleep 0.1
done
if [ "$gone" -ne 1 ]; then
    echo "the start-up window stayed after the main window appeared"; kill -9 "$pid"; cat "$log"; exit 1
fi

kill -INT "$pid"
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit within 20 s"; kill -9 "$pid"; cat "$log"; exit 1
fi

wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$log"; exit 1; }
echo "window appeared and the program quit cleanly"
