#!/usr/bin/env bash
# The real program's exit status, in a virtual X server against the reference
# update service on the program's built-in endpoint: a setup that runs the
# installer closes itself with 0; one that the service refuses stays on screen
# until Escape and then exits with 1, its log naming the failure. Skipped (77)
# when the endpoint's port is taken.
set -euo pipefail
exe=$1 service=$2 endpoint=$3
hostport=${endpoint#*://}
hostport=${hostport%%/*}

work=$(mktemp -d)
service_pid=
trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/package" "$work/tmp" "$work/no-settings"
printf '#!/bin/sh\necho ran >> %s\n' "$work/record" > "$work/package/setup.exe"
printf '{"name": "Tarvel", "version": "3.1.0.7", "files": ["setup.exe"]}' > "$work/package/package.json"
printf 'WRONG0CREDENTIAL0000000000\n' > "$work/wrong-credential"

# Starts the service (extra arguments appended); 77 when it cannot listen.
start_service() {
    "$service" --package "$work/package" --listen "$hostport" "$@" 2> "$work/service.log" &
    service_pid=$!
    for _ in $(seq 100); do
        grep -q "serving" "$work/service.log" 2>/dev/null && return 0
        kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log"; echo "port taken: skipped"; exit 77; }
        sleep 0.1
    done
    echo "the service did not start"; exit 1
}
stop_service() { kill "$service_pid"; wait "$service_pid" || true; service_pid=; }

export TMPDIR="$work/tmp" XDG_CONFIG_DIRS="$work/no-settings"
# run_setup KEY_AFTER_END: starts the program, presses Start, waits for the
# worker's end (recorded in the newest log), presses the key if one is given,
# and prints the exit status.
run_setup() {
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        set -uo pipefail
        unset QT_QPA_PLATFORM
        "$1" & pid=$!
        if ! win=$(timeout 60 xdotool search --sync --onlyvisible --name "Tarvel" | head -n 1) || [ -z "$win" ]; then
            echo "the dialog did not appear" >&2; kill "$pid"; exit 99
        fi
        xdotool windowfocus --sync "$win" && xdotool key space
        for _ in $(seq 600); do
            grep -qs "^[0-9:.]* outcome: " "$TMPDIR"/TarvelWebSetup-*.log && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -n "$2" ] && kill -0 "$pid" 2>/dev/null; then
            sleep 0.5 # the last lines reach the dialog
            xdotool windowfocus --sync "$win" && xdotool key "$2"
        fi
        timeout 60 tail --pid="$pid" -f /dev/null || { echo "the program did not end" >&2; kill "$pid"; exit 99; }
        wait "$pid"
    ' _ "$exe" "$1" && echo 0 || echo $?
}

failures=0
check() { if [ "$2" = "$3" ]; then echo "PASS: $1"; else echo "FAIL: $1 ($2, wanted $3)"; failures=$((failures + 1)); fi; }

start_service
status=$(run_setup "")
stop_service
check "installer ran: closes itself, exit status" "$status" 0
check "installer ran once" "$(wc -l < "$work/record" 2>/dev/null || echo 0)" 1
log=$(ls "$work"/tmp/TarvelWebSetup-*.log)
check "its log ends with the exit status" "$(tail -n 1 "$log" | cut -d' ' -f2-)" "exit status: 0"
rm -f "$log"

start_service --credential-file "$work/wrong-credential"
status=$(run_setup Escape)
stop_service
check "service refused: stays until Escape, exit status" "$status" 1
log=$(ls "$work"/tmp/TarvelWebSetup-*.log)
check "its log says why" "$(grep -c 'status: The Update Service is unavailable.' "$log")" 1
check "its log ends with the exit status" "$(tail -n 1 "$log" | cut -d' ' -f2-)" "exit status: 1"
check "no working folder is left" "$(find "$work/tmp" -mindepth 1 -type d -name '{*}' | wc -l)" 0
[ "$failures" = 0 ]
