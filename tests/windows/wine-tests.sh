#!/usr/bin/env bash
# The Windows programs (x86_64 build) under Wine, against the reference update
# service running on Linux on 127.0.0.1, in a fresh Wine prefix under Xvfb:
#   1. the checker downloads, verifies and starts a test installer and prints
#      exactly the expected lines; the working folder is gone afterwards;
#   2. the client's transport (WinINet), with the helper servers of
#      helperserver.py on free ports and the probe
#      transportprobe.exe: a 404 reply gives 404; https is refused for an
#      unknown CA without any certificate dialog, works with the test CA in
#      the LocalMachine Root store, and is refused for a certificate of another
#      host; the proxy set in the registry carries http (absolute URI) and
#      https (CONNECT) to a host name that only it resolves; a stop ends a call
#      stalled before the reply's header or in the middle of its body within
#      1 s; the receive time-out ends a stalled call; a 200 MiB attachment is
#      verified with a memory peak under 64 MiB and nothing cached;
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
#   6. the setup dialog at 96, 144 and 192 DPI (wine-dpi.sh, fresh prefixes of
#      its own): the window's size follows the DPI; a screenshot of each goes
#      beside SCREENSHOT (windows-dpi<DPI>.png), or into WORK_DIR without one.
#
# Usage: wine-tests.sh SOURCE_DIR UPDATE_SERVICE WINDOWS_BUILD_DIR WORK_DIR PORT [SCREENSHOT]
#   UPDATE_SERVICE     the Linux tarvel-update-service
#   WINDOWS_BUILD_DIR  an x86_64 Windows build whose built-in endpoint is
#                      http://127.0.0.1:PORT/cgi-bin/orvexa/cgi
set -eEuo pipefail
# A failing step names itself: a red run says where it stopped. (Failures
# inside command substitutions are the caller's to judge: not named.)
trap 'tarvel_status=$?; [ "$BASH_SUBSHELL" != 0 ] ||
    echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with status $tarvel_status" >&2' ERR
if [ -z "${TARVEL_WINE_TESTS_XVFB:-}" ]; then
    export TARVEL_WINE_TESTS_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
# Wine wants absolute paths.
src=$(realpath "$1") service=$(realpath "$2") build=$(realpath -m "$3") work=$(realpath -m "$4")
port=$5 screenshot=${6:+$(realpath -m "$6")}
setup_exe="$build/app/TarvelWebSetup.exe"
check_exe="$build/tools/check/tarvelwebsetup-check.exe"
probe_exe="$build/tests/windows/transportprobe.exe"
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
helper_pids=()
stop_helpers() {
    local pid
    for pid in "${helper_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    helper_pids=()
}
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    stop_helpers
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

echo "=== 2. the client's transport (WinINet)"
# start_helper LOG ARGS...: starts a helper server (tests/windows/helperserver.py)
# on a free port and sets helper_port to it.
start_helper() {
    local log=$1
    shift
    python3 "$src/tests/windows/helperserver.py" "$@" --listen 0 2> "$log" &
    helper_pids+=($!)
    helper_port=
    for _ in $(seq 100); do
        helper_port=$(sed -n 's/^listening //p' "$log" 2>/dev/null)
        [ -n "$helper_port" ] && return 0
        sleep 0.1
    done
    fail "helper server $* did not start"
    return 1
}
probe() { # probe NAME ENDPOINT [OPTION...]: one GetUpdateInfo call; output in $work/NAME.probe
    local name=$1
    shift
    wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r' > "$work/$name.probe" || true
}
probe_value() { sed -n "s/^$2 //p" "$work/$1.probe" | head -n 1 | sed 's/ ms$//'; }
check_run() { # check_run NAME ENDPOINT: the checker downloads and verifies, installing nothing
    local name=$1 endpoint=$2 status=0
    wine "$check_exe" --no-install --endpoint "$endpoint" > "$work/$name.out" 2>/dev/null || status=$?
    tr -d '\r' < "$work/$name.out" > "$work/$name.txt"
    [ $status = 0 ] && diff -u "$work/no-install.expected" "$work/$name.txt"
}
peak_rss() { # peak_rss PID: the largest VmHWM (KiB) of the checker's Wine processes while PID lives
    local pid=$1 peak=0 p v
    while kill -0 "$pid" 2>/dev/null; do
        for p in $(pgrep -f 'tarvelwebsetup-check.exe' || true); do
            v=$(awk '/^VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null || true)
            [ "${v:-0}" -gt "$peak" ] && peak=$v
        done
        sleep 0.2
    done
    echo "$peak"
}
# --no-install prints the same lines.
cp "$work/check.expected" "$work/no-install.expected"

echo "--- test CA, a certificate for localhost and updates.test, the Root store helper"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarvel Wine Test CA" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
printf 'subjectAltName=DNS:updates.test,DNS:localhost\n' > "$work/server.ext"
openssl req -new -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$work/server.key" \
    -out "$work/server.csr" 2>/dev/null
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
    -CAcreateserial -days 2 -sha256 -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"
ca_thumbprint=$(openssl x509 -in "$work/ca.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
x86_64-w64-mingw32-gcc -std=c11 -O1 -s -Wall -Wextra -Werror "$src/tests/windows/addroot.c" \
    -lcrypt32 -o "$work/addroot.exe"
# An https front of the reference service.
start_helper "$work/relay.log" relay --to "$port" --tls "$work/server.pem" "$work/server.key"
tls_port=$helper_port
tls_endpoint="https://localhost:$tls_port/cgi-bin/orvexa/cgi"

# A 404 reply: the HTTP status comes back as the result.
start_helper "$work/notfound.log" reply --mode 404
probe notfound "http://127.0.0.1:$helper_port/cgi-bin/orvexa/cgi"
if [ "$(probe_value notfound result)" = 404 ]; then
    pass "transport: a 404 reply gives the result 404"
else
    fail "transport: 404 reply: $(cat "$work/notfound.probe")"
fi

# https with the test CA absent: refused, and no certificate dialog attempted.
WINEDEBUG=trace+wininet wine "$probe_exe" "$tls_endpoint" 2> "$work/unknownca.trace" |
    tr -d '\r' > "$work/unknownca.probe" || true
if [ "$(probe_value unknownca result)" = 30 ] &&
    grep -Eq 'WinINet error (12045|12057)' "$work/unknownca.probe" &&
    grep -q 'trace:wininet' "$work/unknownca.trace" && ! grep -q InternetErrorDlg "$work/unknownca.trace"; then
    pass "transport: https refused for an unknown CA ($(probe_value unknownca detail)), no dialog"
else
    fail "transport: https with an unknown CA: $(cat "$work/unknownca.probe")"
fi

if wine "$work/addroot.exe" "$(winpath "$work/ca.der")" 2>/dev/null; then
    # https with the test CA in the Root store: the whole download.
    if check_run https "$tls_endpoint"; then
        pass "transport: https download with the CA in the Root store"
    else
        fail "transport: https download with the CA in the Root store"
    fi
    # A trusted certificate that does not name the host.
    probe wronghost "https://127.0.0.1:$tls_port/cgi-bin/orvexa/cgi"
    if [ "$(probe_value wronghost result)" = 30 ] &&
        grep -q 'WinINet error 12038' "$work/wronghost.probe"; then
        pass "transport: https refused for a certificate of another host"
    else
        fail "transport: https with a wrong host name: $(cat "$work/wronghost.probe")"
    fi
else
    fail "transport: the test CA could not be added to the Root store"
fi

# The proxy from the registry, for http (absolute URI) and https (CONNECT), with
# a host name that only the proxy resolves (Wine does not bypass loopback
# addresses, Windows does: the proxied host is never 127.0.0.1).
start_helper "$work/proxy.log" proxy --resolve updates.test
proxy_port=$helper_port
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add "$settings" /v ProxyServer /t REG_SZ /d "127.0.0.1:$proxy_port" /f >/dev/null 2>&1
if check_run proxyhttp "http://updates.test:$port/cgi-bin/orvexa/cgi" &&
    grep -q "proxy: POST http://updates.test:$port/cgi-bin/orvexa/cgi HTTP/1.1" "$work/proxy.log"; then
    pass "transport: http through the registry's proxy (absolute URI)"
else
    fail "transport: http through the registry's proxy"
fi
if check_run proxyhttps "https://updates.test:$tls_port/cgi-bin/orvexa/cgi" &&
    grep -q "proxy: CONNECT updates.test:$tls_port HTTP/1.1" "$work/proxy.log"; then
    pass "transport: https through the registry's proxy (CONNECT)"
else
    fail "transport: https through the registry's proxy"
fi
wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 0 /f >/dev/null 2>&1
# Wine's own delete call does not persist: the store's registry key goes.
wine reg delete "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$ca_thumbprint" \
    /f >/dev/null 2>&1
stop_helpers

# Stop while stalled before the reply's header and in the middle of the body.
for mode in stall-header stall-body; do
    start_helper "$work/$mode.log" reply --mode "$mode"
    probe "$mode" "http://127.0.0.1:$helper_port/cgi-bin/orvexa/cgi" --stop-after 1500
    stop_helpers
    after=$(probe_value "$mode" "after stop")
    if [ -n "$after" ] && [ "$(probe_value "$mode" result)" != 0 ] && [ "$after" -lt 1000 ]; then
        pass "transport: a stop while $mode ended the call after $after ms"
    else
        fail "transport: stop while $mode: $(cat "$work/$mode.probe")"
    fi
done

# The receive time-out ends a stalled reply (3 s here instead of 60 s).
start_helper "$work/timeout.log" reply --mode stall-header
probe timeout "http://127.0.0.1:$helper_port/cgi-bin/orvexa/cgi" --receive-timeout 3
stop_helpers
elapsed=$(probe_value timeout elapsed)
if [ "$(probe_value timeout result)" != 0 ] && [ -n "$elapsed" ] && [ "$elapsed" -ge 2500 ] &&
    [ "$elapsed" -lt 15000 ]; then
    pass "transport: a 3 s receive time-out ended the stalled call after $elapsed ms"
else
    fail "transport: receive time-out: $(cat "$work/timeout.probe")"
fi

# A 200 MiB attachment streams through: verified by size and MD5, with the
# memory peak of a small download, and nothing left in WinINet's cache.
mkdir -p "$work/bigpackage"
cp "$work/package/readme.txt" "$work/package/setup.exe" "$work/bigpackage/"
head -c $((200 * 1024 * 1024)) /dev/urandom > "$work/bigpackage/big.bin"
printf '%s\n' '{"name": "Tarvel", "version": "3.1.0.7", "files": ["readme.txt", "big.bin", "setup.exe"]}' \
    > "$work/bigpackage/package.json"
"$service" --package "$work/bigpackage" --listen "127.0.0.1:0" 2> "$work/bigservice.log" &
big_service=$!
big_port=
for _ in $(seq 300); do
    big_port=$(grep -o -m 1 '127\.0\.0\.1:[0-9]*' "$work/bigservice.log" 2>/dev/null | cut -d: -f2 || true)
    [ -n "$big_port" ] && break
    sleep 0.1
done
wine "$check_exe" --no-install --endpoint "$endpoint" > /dev/null 2>&1 &
small_peak=$(peak_rss $!)
wine "$check_exe" --no-install --endpoint "http://127.0.0.1:$big_port/cgi-bin/orvexa/cgi" \
    > "$work/big.out" 2>/dev/null &
big_checker=$!
big_peak=$(peak_rss $big_checker)
status=0
wait $big_checker || status=$?
kill "$big_service" 2>/dev/null || true
wait "$big_service" 2>/dev/null || true
tr -d '\r' < "$work/big.out" > "$work/big.txt"
sed 's/^readme.txt: succeeded$/&\nbig.bin: succeeded/' "$work/no-install.expected" > "$work/big.expected"
cached=$(find "$WINEPREFIX/drive_c/users" -type f -size +1M 2>/dev/null | wc -l || true)
echo "peak VmHWM: small package $small_peak KiB, 200 MiB package $big_peak KiB;" \
    "files over 1 MiB in the user's folders: $cached"
# The bound is absolute: a short small download can end between two samples
# of its memory, so its figure is only printed. Holding the attachment would
# take over 200 MiB; streaming it takes about 30 MiB under Wine.
if [ $status = 0 ] && diff -u "$work/big.expected" "$work/big.txt" && [ "$cached" = 0 ] &&
    [ "$big_peak" -gt 0 ] && [ "$big_peak" -lt $((64 * 1024)) ]; then
    pass "transport: 200 MiB attachment verified, peak memory $big_peak KiB (under 64 MiB), nothing cached"
else
    fail "transport: 200 MiB download (exit code $status, peaks $small_peak/$big_peak KiB, $cached large files)"
fi
rm -f "$work/bigpackage/big.bin"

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

echo "=== 6. display scaling: the setup dialog at 96, 144 and 192 DPI"
if "$src/tests/windows/wine-dpi.sh" "$setup_exe" "$work/dpi" \
    "$(dirname "${screenshot:-$work/dpi/screenshots/none}")"; then
    pass "display scaling: the window's size follows the DPI"
else
    fail "display scaling: see the lines above"
fi

echo "--- reference service log"
cat "$work/service.log"
if [ $failures = 0 ]; then
    echo "All Wine tests passed"
else
    echo "$failures Wine test(s) failed"
fi
[ $failures = 0 ]
