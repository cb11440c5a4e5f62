#!/usr/bin/env bash
# scripts/demo's options, none of which builds anything: --help prints the
# usage and exits with 0; a port that another program holds stops the demo
# before it builds, naming a free port to use instead; a bad port is refused.
#
# Usage: demo-options.sh SOURCE_DIR
set -euo pipefail
demo=$1/scripts/demo
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(timeout 120 "$demo" --help) || fail "--help exited with $?"
grep -q '^usage: scripts/demo \[--port PORT\]' <<<"$out" || fail "--help printed: $out"

# A port held by a listener of this test until the test closes its input
# (or at the latest after 300 s).
coproc holder {
    exec python3 -c '
import select, socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
select.select([sys.stdin], [], [], 300)
'
}
trap 'exec {holder[1]}>&-; wait "$holder_PID" 2>/dev/null || true' EXIT
held=
read -r -t 60 held <&"${holder[0]}" || true
[ -n "$held" ] || fail "the test's listener did not start"
set +e
err=$(timeout 120 "$demo" --port "$held" 2>&1 >/dev/null)
code=$?
set -e
[ "$code" = 1 ] || fail "a taken port: exit $code, output: $err"
grep -q "port $held on 127.0.0.1 is taken" <<<"$err" || fail "a taken port: $err"
grep -Eq 'scripts/demo --port [0-9]+$' <<<"$err" || fail "no other port named: $err"

set +e
err=$(timeout 120 "$demo" --port 70000 2>&1 >/dev/null)
code=$?
set -e
[ "$code" = 2 ] || fail "port 70000: exit $code"
grep -q "from 1 to 65535" <<<"$err" || fail "port 70000: $err"
echo "PASS"
