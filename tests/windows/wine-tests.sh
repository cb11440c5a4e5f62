#!/usr/bin/env bash
# The Windows programs (x86_64 build) under Wine, against the reference update
# service running on Linux on 127.0.0.1, in a fresh Wine prefix under Xvfb:
#   1. the checker downloads, verifies and starts a test installer and prints
#      exactly the expected lines; the working folder is gone afterwards;
#   2. the checker refuses an https endpoint (this build has no TLS) without
#      sending anything;
#   3. the setup dialog, with an installed copy given through the registry, is
#      driven to Start, sends the installed version, runs the installer, closes
#      itself with exit code 0 and leaves no working folder behind; a
#      screenshot is taken while the installer runs;
#   4. both programs, copied into a "downloads" folder beside a planted
#      userenv.dll that Wine is told to prefer (tests 3's runs use these
#      copies), never load it: it would leave a marker file.
#   5. the checker, stopped with Ctrl+C (SIGINT, which Wine turns into a
#      console control event) while the service never answers, ends with exit
#      code 130 long before the client's 60 s receive time-out: the stop
#      interrupts the blocked call (the time is printed; about 0.2 to 0.3 s on
#      an idle machine; the bound is loose because a busy one slows Wine).
#
# Usage: wine-tests.sh SOURCE_DIR UPDATE_SERVICE WINDOWS_BUILD_DIR WORK_DIR PORT [SCREENSHOT]
#   UPDATE_SERVICE     the Linux tarvel-update-service
#   WINDOWS_BUILD_DIR  an x86_64 Windows build whose built-in endpoint is
#                      http://127.0.0.1:PORT/cgi-bin/orvexa/cgi
set -euo pipefail
if [ -z "${TARVEL_WINE_TESTS_XVFB:-}" ]; then
    export TARVEL_WINE_TESTS_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
# Wine wants absolute paths.
src=$(realpath "$1") service=$(realpath "$2") build=$(realpath -m "$3") work=$(realpath -m "$4")
port=$5 screenshot=${6:+$(realpath -m "$6")}
setup_exe="$build/app/TarvelWebSetup.exe"
check_exe="$build/tools/check/tarvelwebsetup-check.exe"
endpoint="http://127.0.0.1:$port/cgi-bin/orvexa/cgi"

failures=0
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
winpath() { printf 'Z:%s' "${1//\//\\}"; }

rm -rf "$work"
mkdir -p "$work/package" "$work/fixtures"
service_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

echo "=== fixtures: test installer, installed TARVEL.exe, package"
x86_64-w64-mingw32-gcc -std=c11 -O1 -s -mwindows -Wall -Wextra -Werror "$src/tests/windows/testinstaller.c" \
    -o "$work/package/setup.exe"
x86_64-w64-mingw32-windres -c 65001 "$src/tests/platform/fixtures/version.rc" -O coff \
    -o "$work/fixtures/version.o"
x86_64-w64-mingw32-gcc -O1 -s "$src/tests/platform/fixtures/exitcode.c" "$work/fixtures/version.o" \
    -o "$work/fixtures/TARVEL.exe"
mkdir -p "$work/downloads"
cp "$setup_exe" "$check_exe" "$work/downloads/"
x86_64-w64-mingw32-gcc -std=c11 -O1 -s -shared -Wall -Wextra -Werror "$src/tests/windows/planted.c" \
    -o "$work/downloads/userenv.dll"
planted_marker="$work/downloads/planted-dll-loaded"
planted_overrides="mscoree,mshtml=;userenv=n,b"
echo "Tarvel 3.1.0.7" > "$work/package/readme.txt"
cat > "$work/package/package.json" <<'EOF'
{"name": "Tarvel", "version": "3.1.0.7", "files": ["readme.txt", "setup.exe"]}
EOF

echo "=== reference service on 127.0.0.1:$port"
"$service" --package "$work/package" --listen "127.0.0.1:$port" 2> "$work/service.log" &
service_pid=$!
for _ in $(seq 100); do
    [ -s "$work/service.log" ] && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
done
if ! kill -0 "$service_pid" 2>/dev/null; then
    cat "$work/service.log"
    echo "FAIL: the reference service did not start (port $port in use?)"
    exit 1
fi

echo "=== fresh Wine prefix"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=en_US.UTF-8
wineboot --init >/dev/null 2>&1 || true
temp_win=$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
temp_dir=$(winepath -u "$temp_win" 2>/dev/null)
temp_dir=${temp_dir%/}
if [ ! -d "$temp_dir" ]; then
    echo "FAIL: no temporary directory for the Wine user ($temp_win)"
    exit 1
fi
echo "Wine user's temporary directory: $temp_win"
guid_folders() { find "$temp_dir" -mindepth 1 -maxdepth 1 -type d -name '{*}' | wc -l; }

# check_installer_run LINE WHAT: passes when the installer ran from a working folder directly
# inside the Wine user's temporary directory, and that folder is gone now.
check_installer_run() {
    local line=$1 what=$2
    local ran=${line#ran }
    local folder_win=${ran%\\setup.exe}
    local folder
    folder=$(winepath -u "$folder_win" 2>/dev/null)
    folder=${folder%/}
    if [[ "$line" == ran* && "$(dirname "$folder")" == "$temp_dir" &&
        "$(basename "$folder")" =~ ^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$ ]]; then
        pass "$what: the installer ran from a working folder in the temporary directory"
    else
        fail "$what: the installer's run: '$line'"
    fi
    if [ ! -e "$folder" ] && [ "$(guid_folders)" = 0 ]; then
        pass "$what: the working folder is gone"
    else
        fail "$what: a working folder is left in $temp_dir"
    fi
}

echo "=== 1. the checker downloads, verifies and starts the installer"
export TARVEL_TEST_RECORD
TARVEL_TEST_RECORD=$(winpath "$work/record-check.txt")
status=0
wine "$check_exe" --endpoint "$endpoint" > "$work/check.out" 2> "$work/check.err" || status=$?
tr -d '\r' < "$work/check.out" > "$work/check.txt"
cat > "$work/check.expected" <<'EOF'
Connecting to the Update Service. Please wait.
There is a newer version of Tarvel 3.1.0.7.
Downloading...
Verifying...
readme.txt: succeeded
setup.exe: succeeded
Uncompressing...
Installing...
Cleaning up...
Done.
EOF
if diff -u "$work/check.expected" "$work/check.txt" && [ $status = 0 ]; then
    pass "checker: the expected lines and exit code 0"
else
    cat "$work/check.err"
    fail "checker: exit code $status and the lines above"
fi
mapfile -t runs < <(cat "$work/record-check.txt" 2>/dev/null | tr -d '\r')
if [ ${#runs[@]} = 1 ]; then
    check_installer_run "${runs[0]}" checker
else
    fail "checker: the installer ran ${#runs[@]} times"
fi

echo "=== 2. the checker refuses https (no TLS in this build)"
requests_before=$(grep -c POST "$work/service.log" || true)
status=0
wine "$check_exe" --no-install --endpoint "https://127.0.0.1:$port/cgi-bin/orvexa/cgi" \
    > "$work/https.out" 2>/dev/null || status=$?
tr -d '\r' < "$work/https.out" > "$work/https.txt"
printf '%s\n' "Connecting to the Update Service. Please wait." \
    "The Update Service is unavailable." "Done." > "$work/https.expected"
requests_after=$(grep -c POST "$work/service.log" || true)
if diff -u "$work/https.expected" "$work/https.txt" && [ $status = 1 ] &&
    [ "$requests_before" = "$requests_after" ]; then
    pass "checker: https endpoint refused, nothing sent"
else
    fail "checker: https endpoint (exit code $status, requests before $requests_before, after $requests_after)"
fi

echo "=== 3. the setup dialog with an installed copy"
mkdir -p "$WINEPREFIX/drive_c/Tarvel/bin"
cp "$work/fixtures/TARVEL.exe" "$WINEPREFIX/drive_c/Tarvel/bin/TARVEL.exe"
wine reg add 'HKLM\SOFTWARE\ORVEXA\TARVEL' /v path /t REG_SZ /d 'C:\Tarvel\' /f >/dev/null 2>&1
if wine "$check_exe" --help 2>/dev/null | grep -q -- --detect-installed; then
    detected=$(WINEDLLOVERRIDES=$planted_overrides wine "$work/downloads/tarvelwebsetup-check.exe" \
        --detect-installed --no-install --endpoint "$endpoint" 2>/dev/null |
        tr -d '\r' | grep -c '^A version of Tarvel 2.1.0.17 is already installed on this computer.$' || true)
    if [ "$detected" = 1 ]; then
        pass "checker: the installed copy from the registry is reported"
    else
        fail "checker: the installed copy from the registry is not reported"
    fi
fi

TARVEL_TEST_RECORD=$(winpath "$work/record-gui.txt")
export TARVEL_TEST_HOLD
TARVEL_TEST_HOLD=$(winpath "$work/release-installer")
WINEDLLOVERRIDES=$planted_overrides wine "$work/downloads/TarvelWebSetup.exe" &
gui_pid=$!
# Polled rather than --sync: Wine makes and drops helper windows while it
# starts, and xdotool gives up when one vanishes under its query.
win=
for _ in $(seq 120); do
    win=$(xdotool search --onlyvisible --name 'TarvelWebSetup|Tarvel' 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$gui_pid" 2>/dev/null || break
    sleep 0.5
done
if [ -z "$win" ]; then
    kill "$gui_pid" 2>/dev/null || true
    fail "dialog: no window appeared"
else
    pass "dialog: the window appeared"
    sleep 1 # the first paint
    # The start button has the keyboard focus first.
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    xdotool key --window "$win" space
    # The installer holds until released: photograph the dialog meanwhile.
    for _ in $(seq 600); do
        [ -s "$work/record-gui.txt" ] && break
        kill -0 "$gui_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -n "$screenshot" ] && [ -s "$work/record-gui.txt" ]; then
        sleep 1
        mkdir -p "$(dirname "$screenshot")"
        xwd -silent -id "$win" | convert xwd:- "$screenshot"
        echo "screenshot: $screenshot"
    fi
    touch "$work/release-installer"
    status=0
    timeout 120 tail --pid="$gui_pid" -f /dev/null || true
    wait "$gui_pid" || status=$?
    if [ $status = 0 ]; then
        pass "dialog: closed itself with exit code 0"
    else
        fail "dialog: exit code $status"
    fi
fi
if grep -q 'GetUpdateInfo auth=successful 2.1.0.17 newversion' "$work/service.log"; then
    pass "dialog: the installed copy's version 2.1.0.17 was sent"
else
    fail "dialog: the installed version was not sent"
fi
mapfile -t runs < <(cat "$work/record-gui.txt" 2>/dev/null | tr -d '\r')
if [ ${#runs[@]} = 1 ]; then
    check_installer_run "${runs[0]}" dialog
else
    fail "dialog: the installer ran ${#runs[@]} times"
fi

echo "=== 4. the DLL planted beside both programs"
if [ -f "$work/downloads/userenv.dll" ] && [ ! -e "$planted_marker" ]; then
    pass "downloads: the planted userenv.dll was never loaded"
else
    fail "downloads: the planted userenv.dll was loaded"
fi

echo "=== 5. Ctrl+C ends the checker at once while the service stalls"
# A service that reads the request and never answers; it writes its port,
# then marks when a request has arrived.
python3 - "$work/stall" <<'PYEOF' &
import socket, sys
base = sys.argv[1]
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
server.settimeout(120)
open(base + ".port", "w").write(str(server.getsockname()[1]))
while True:
    try:
        conn, _ = server.accept()
    except OSError:
        break
    conn.settimeout(120)
    try:
        while True:
            data = conn.recv(65536)
            if not data:
                break
            open(base + ".request", "w").write("received")
    except OSError:
        pass
    conn.close()
PYEOF
stall_pid=$!
for _ in $(seq 100); do
    [ -s "$work/stall.port" ] && break
    sleep 0.1
done
stall_port=$(cat "$work/stall.port" 2>/dev/null || true)
if [ -z "$stall_port" ]; then
    fail "stop: the stalling service did not start"
else
    wine "$check_exe" --no-install --endpoint "http://127.0.0.1:$stall_port/cgi-bin/orvexa/cgi" \
        > "$work/stall.out" 2>/dev/null &
    check_pid=$!
    for _ in $(seq 300); do
        [ -s "$work/stall.request" ] && break
        kill -0 "$check_pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 0.5 # the call now waits for the reply
    stop_start=$(date +%s%N)
    kill -INT "$check_pid" 2>/dev/null || true
    # Without the interrupt the call would wait for the 60 s receive time-out.
    # The worker has ended when "Done." is out; Wine's teardown follows.
    stop_ms=
    for _ in $(seq 600); do
        if [ -z "$stop_ms" ] && grep -q '^Done\.' "$work/stall.out" 2>/dev/null; then
            stop_ms=$((($(date +%s%N) - stop_start) / 1000000))
        fi
        kill -0 "$check_pid" 2>/dev/null || break
        sleep 0.05
    done
    exit_ms=$((($(date +%s%N) - stop_start) / 1000000))
    stop_ms=${stop_ms:-$exit_ms}
    status=0
    if kill -0 "$check_pid" 2>/dev/null; then
        kill -9 "$check_pid" 2>/dev/null || true
        status=timeout
    fi
    wait "$check_pid" 2>/dev/null || status=$?
    tr -d '\r' < "$work/stall.out" > "$work/stall.txt"
    printf '%s\n' "Connecting to the Update Service. Please wait." \
        "The Update Service is unavailable." "Done." > "$work/stall.expected"
    echo "stop: the worker ended after $stop_ms ms, the process after $exit_ms ms"
    if [ -s "$work/stall.request" ] && [ "$status" = 130 ] && [ "$stop_ms" -le 10000 ] &&
        [ "$exit_ms" -le 20000 ] && diff -u "$work/stall.expected" "$work/stall.txt"; then
        pass "stop: Ctrl+C during a stalled call ended the worker in $stop_ms ms, exit code 130"
    else
        fail "stop: exit code $status, worker ended after $stop_ms ms, process after $exit_ms ms"
    fi
fi
kill "$stall_pid" 2>/dev/null || true
wait "$stall_pid" 2>/dev/null || true

echo "--- reference service log"
cat "$work/service.log"
if [ $failures = 0 ]; then
    echo "All Wine tests passed"
else
    echo "$failures Wine test(s) failed"
fi
[ $failures = 0 ]
