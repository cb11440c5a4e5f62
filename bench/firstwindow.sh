#!/usr/bin/env bash
# Time from start to the first window of the setup, under Xvfb: the median
# (and the range) of RUNS starts of each program given. A .exe runs under Wine,
# in a prefix made once and a Wine server kept running, so that each start
# pays for the program and not for the prefix; anything else runs natively
# (the Linux build, with the xcb platform). Each run ends with Escape, which
# closes the dialog.
#
# Usage: bench/firstwindow.sh RUNS PROGRAM...
# The programs' built-in endpoint need not answer: the window comes first.
set -eEuo pipefail
# A failing step names itself: a red run says where it stopped. (Failures
# inside command substitutions are the caller's to judge: not named.)
trap 'tarvel_status=$?; [ "$BASH_SUBSHELL" != 0 ] ||
    echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with status $tarvel_status" >&2' ERR
if [ -z "${TARVEL_FIRSTWINDOW_XVFB:-}" ]; then
    export TARVEL_FIRSTWINDOW_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
[ $# -ge 2 ] || { echo "usage: $0 RUNS PROGRAM..." >&2; exit 2; }
runs=$1
shift
unset QT_QPA_PLATFORM
export LANG=en_US.UTF-8

work=$(mktemp -d)
cleanup() {
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s%N; }

# once PROGRAM: prints the milliseconds from its start to its first visible
# window, then closes it.
once() {
    local program=$1 start pid win=
    start=$(now)
    if [[ $program == *.exe ]]; then
        wine "$program" > /dev/null 2>&1 &
    else
        "$program" > /dev/null 2>&1 &
    fi
    pid=$!
    # Polled: Wine makes and drops helper windows while it starts.
    while [ -z "$win" ]; do
        win=$(xdotool search --onlyvisible --name 'Tarvel' 2>/dev/null | head -n 1 || true)
        if [ -z "$win" ]; then
            kill -0 "$pid" 2>/dev/null || { echo "$program: ended without a window" >&2; return 1; }
            [ $(( ($(now) - start) / 1000000000 )) -lt 120 ] ||
                { kill "$pid"; echo "$program: no window within 120 s" >&2; return 1; }
            sleep 0.01
        fi
    done
    echo $(( ($(now) - start) / 1000000 ))
    sleep 0.5
    xdotool keydown --window "$win" Escape 2>/dev/null || true
    timeout 30 tail --pid="$pid" -f /dev/null || kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

for program in "$@"; do
    program=$(realpath "$program")
    if [[ $program == *.exe ]] && [ -z "${WINEPREFIX:-}" ]; then
        export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
        wineboot --init > /dev/null 2>&1 || true
        wineserver -p 2>/dev/null || true # a server that runs already serves
    fi
    once "$program" > /dev/null # the first start fills the file cache
    times=()
    for _ in $(seq "$runs"); do
        times+=("$(once "$program")")
    done
    sorted=$(printf '%s\n' "${times[@]}" | sort -n)
    median=$(sed -n "$(( (runs + 1) / 2 ))p" <<< "$sorted")
    echo "$program: first window after $median ms (median of $runs;" \
        "$(head -n 1 <<< "$sorted")-$(tail -n 1 <<< "$sorted") ms; $(stat -c %s "$program") bytes)"
done
