#!/usr/bin/env bash
# The setup dialog (x86_64 build) under Wine at 100, 150 and 200 % display
# scaling: one fresh Wine prefix per DPI (96, 144, 192), its LogPixels set
# before Wine starts any program in it, the dialog started, photographed and
# closed with Escape. Passes when the window's size follows the DPI (640x480
# at 96 DPI times DPI/96, within 1 %) and every run ends with exit code 0.
# Runs its own X server, large enough for the window at 200 %.
#
# Usage: wine-dpi.sh SETUP_EXE WORK_DIR SCREENSHOT_DIR
#   Screenshots go to SCREENSHOT_DIR/windows-dpi<DPI>.png.
set -euo pipefail
if [ -z "${TARVEL_WINE_DPI_XVFB:-}" ]; then
    export TARVEL_WINE_DPI_XVFB=1
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
setup_exe=$(realpath "$1") work=$(realpath -m "$2") shots=$(realpath -m "$3")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=en_US.UTF-8
rm -rf "$work"
mkdir -p "$work" "$shots"

failures=0
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
prefixes=()
cleanup() {
    local prefix
    for prefix in "${prefixes[@]}"; do
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    done
}
trap cleanup EXIT

declare -A width height
for dpi in 96 144 192; do
    export WINEPREFIX="$work/prefix-$dpi"
    prefixes+=("$WINEPREFIX")
    wineboot --init >/dev/null 2>&1 || true
    # Wine reads the DPI when a program starts in the prefix: set it, then let
    # the prefix's server end so that nothing started before the change lives on.
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -w
    wine "$setup_exe" &
    pid=$!
    # Polled rather than --sync: Wine makes and drops helper windows while it
    # starts, and xdotool gives up when one vanishes under its query.
    win=
    for _ in $(seq 120); do
        win=$(xdotool search --onlyvisible --name 'Tarvel' 2>/dev/null | head -n 1 || true)
        [ -n "$win" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    if [ -z "$win" ]; then
        kill "$pid" 2>/dev/null || true
        fail "$dpi DPI: no window appeared"
        continue
    fi
    sleep 2 # the first paint
    eval "$(xdotool getwindowgeometry --shell "$win")"
    width[$dpi]=$WIDTH height[$dpi]=$HEIGHT
    xwd -silent -id "$win" | convert xwd:- -strip "$shots/windows-dpi$dpi.png"
    echo "$dpi DPI: window ${WIDTH}x${HEIGHT}, $shots/windows-dpi$dpi.png"
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    # Key press only: the dialog closes on it.
    xdotool keydown --window "$win" Escape
    status=0
    timeout 60 tail --pid="$pid" -f /dev/null || true
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        status=timeout
    fi
    wait "$pid" || status=$?
    if [ "$status" = 0 ]; then
        pass "$dpi DPI: Escape closed the dialog, exit code 0"
    else
        fail "$dpi DPI: after Escape: $status"
    fi
    wineserver -w
done

# within SIZE WANTED: SIZE is WANTED within 1 %.
within() { [ $((100 * $1)) -ge $((99 * $2)) ] && [ $((100 * $1)) -le $((101 * $2)) ]; }
for dpi in 96 144 192; do
    [ -n "${width[$dpi]:-}" ] || continue
    want_w=$((640 * dpi / 96)) want_h=$((480 * dpi / 96))
    if within "${width[$dpi]}" "$want_w" && within "${height[$dpi]}" "$want_h"; then
        pass "$dpi DPI: the window is ${width[$dpi]}x${height[$dpi]} (${want_w}x${want_h} wanted)"
    else
        fail "$dpi DPI: the window is ${width[$dpi]}x${height[$dpi]}, not ${want_w}x${want_h}"
    fi
done
[ $failures = 0 ]
