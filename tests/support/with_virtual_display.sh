#!/bin/sh
# Usage: with_virtual_display.sh COMMAND [ARGS...]
# Runs COMMAND on a virtual display of its own and exits with COMMAND's status.
# Each candidate display number is claimed by Xvfb itself (a taken number makes
# it exit at once, and the next is tried), and Xvfb reports through -displayfd
# when it accepts clients, so many runs started at once never share a display.
# Numbers start at 100: programs without DISPLAY fall back to :0, and must not
# find one of these displays there.
set -u

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

start_display() {
    : >"$work/display"
    Xvfb ":$1" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    waited=0
    until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
        if ! kill -0 "$xvfb" 2>/dev/null; then
            wait "$xvfb" 2>/dev/null
            return 1
        fi
        waited=$((waited + 1))
        if [ "$waited" -gt 1200 ]; then
            echo "the virtual display did not start within 60 s" >&2
            kill "$xvfb" 2>/dev/null
            exit 1
        fi
        sleep 0.05
    done
    return 0
}

number=$((100 + $$ % 800))
attempts=0
until start_display "$number"; do
    attempts=$((attempts + 1))
    if [ "$attempts" -ge 100 ]; then
        echo "no virtual display could be started:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    number=$((100 + (number - 99) % 800))
done

DISPLAY=":$number"
export DISPLAY
"$@"
status=$?

kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit "$status"
