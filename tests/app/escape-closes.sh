#!/usr/bin/env bash
# Runs the real program in a virtual X server, presses Escape in its window and
# expects exit code 0.
set -euo pipefail
exe=$1
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -uo pipefail
    unset QT_QPA_PLATFORM
    "$1" & pid=$!
    if ! win=$(timeout 60 xdotool search --sync --onlyvisible --name "Tarvel" | head -n 1) || [ -z "$win" ]; then
        echo "the dialog did not appear"; kill "$pid"; exit 1
    fi
    xdotool windowfocus --sync "$win" && xdotool key Escape
    timeout 60 tail --pid="$pid" -f /dev/null || { echo "the program did not end"; kill "$pid"; exit 1; }
    wait "$pid"; code=$?
    echo "exit code $code"
    [ "$code" -eq 0 ]
' _ "$exe"
