#!/usr/bin/env bash
# scripts/windows-sign with a code-signing certificate made at test time (the
# signed-installer fixtures' test root and publisher): each way of giving the
# certificate and its password signs a program that `osslsigncode verify`
# accepts under the test root; the password is on no command line and in no
# output; a failed signing leaves the program as it was.
#
# osslsigncode runs through a stand-in that records its arguments.
#
# Usage: windows-sign.sh SOURCE_DIR SIGNED_INSTALLERS WORK_DIR
set -eEuo pipefail
# A failing step names itself: a red run says where it stopped. (Failures
# inside command substitutions are the caller's to judge: not named.)
trap 'tarvel_status=$?; [ "$BASH_SUBSHELL" != 0 ] ||
    echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with status $tarvel_status" >&2' ERR
src=$1 fixtures=$2 work=$3
unset TARVEL_SIGN_PKCS12 TARVEL_SIGN_CERT TARVEL_SIGN_KEY TARVEL_SIGN_PASSWORD_FILE TARVEL_SIGN_PASSWORD \
    TARVEL_SIGN_TIMESTAMP_URL
rm -rf "$work"
mkdir -p "$work/bin"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

real=$(command -v osslsigncode) || fail "osslsigncode is not installed"
cat > "$work/bin/osslsigncode" <<STUB
#!/bin/bash
printf '%s\n' "\$*" >> "$work/arguments"
exec "$real" "\$@"
STUB
chmod +x "$work/bin/osslsigncode"

ca=$fixtures/ca
for file in "$ca/expected.pem" "$ca/expected.key" "$fixtures/root.pem" "$fixtures/unsigned.exe"; do
    [ -f "$file" ] || fail "missing fixture $file"
done
password="Pw-$RANDOM-$RANDOM-secret"
printf '%s\n' "$password" > "$work/password"
openssl pkey -in "$ca/expected.key" -aes256 -passout "file:$work/password" -out "$work/encrypted.key"
openssl pkcs12 -export -in "$ca/expected.pem" -inkey "$ca/expected.key" -certfile "$fixtures/root.pem" \
    -passout "file:$work/password" -out "$work/publisher.p12"

# run NAME [VAR=VALUE...] -- [OPTION...]: signs a fresh copy of the unsigned
# program as NAME.exe; leaves the output in NAME.out and the status in $status.
run() {
    local name=$1
    shift
    local environment=()
    while [ "$1" != -- ]; do
        environment+=("$1")
        shift
    done
    shift
    cp "$fixtures/unsigned.exe" "$work/$name.exe"
    : > "$work/arguments"
    status=0
    # No terminal: osslsigncode must not be able to ask for a password.
    setsid env PATH="$work/bin:$PATH" "${environment[@]}" \
        bash "$src/scripts/windows-sign" "$@" "$work/$name.exe" > "$work/$name.out" 2>&1 \
        < /dev/null || status=$?
    if grep -qF "$password" "$work/arguments" "$work/$name.out"; then
        fail "$name: the password appears on a command line or in the output"
    fi
}

verified() {
    osslsigncode verify -CAfile "$fixtures/root.pem" -in "$work/$1.exe" > "$work/$1.verify" 2>&1 &&
        grep -q "Tarvel Test Publisher" "$work/$1.verify"
}

# Ways that sign: NAME, then the environment and options of the signing.
while IFS='|' read -r name environment options; do
    # shellcheck disable=SC2086 # the fields are word lists
    run "$name" $environment -- $options
    [ $status = 0 ] || fail "$name: signing failed: $(cat "$work/$name.out")"
    verified "$name" || fail "$name: the signature does not verify: $(cat "$work/$name.verify")"
    grep -q -- " -ts " "$work/arguments" && fail "$name: a time stamp that nobody asked for"
    echo "ok: $name"
done <<CASES
plainkey||--cert $ca/expected.pem --key $ca/expected.key
keypasswordfile||--cert $ca/expected.pem --key $work/encrypted.key --password-file $work/password
pkcs12passwordenvironment|TARVEL_SIGN_PASSWORD=$password|--pkcs12 $work/publisher.p12
pkcs12fromenvironment|TARVEL_SIGN_PKCS12=$work/publisher.p12 TARVEL_SIGN_PASSWORD_FILE=$work/password|
CASES

# Ways that must fail and leave the program unsigned and unchanged.
printf 'not the password\n' > "$work/wrongpassword"
while IFS='|' read -r name environment options; do
    # shellcheck disable=SC2086
    run "$name" $environment -- $options
    [ $status != 0 ] || fail "$name: signing succeeded"
    cmp -s "$fixtures/unsigned.exe" "$work/$name.exe" || fail "$name: the program was changed"
    [ ! -e "$work/$name.exe.signing" ] || fail "$name: a half-signed file is left behind"
    echo "ok: $name fails: $(tail -n 1 "$work/$name.out")"
done <<CASES
wrongpassword||--pkcs12 $work/publisher.p12 --password-file $work/wrongpassword
nopassword||--cert $ca/expected.pem --key $work/encrypted.key
keywithoutcertificate||--key $ca/expected.key
bothkinds||--pkcs12 $work/publisher.p12 --cert $ca/expected.pem --key $ca/expected.key
timestampunreachable||--cert $ca/expected.pem --key $ca/expected.key --timestamp http://127.0.0.1:9/
timestampnoturl||--cert $ca/expected.pem --key $ca/expected.key --timestamp 127.0.0.1:9
CASES
# The time-stamp server is asked only when given.
run timestamped -- --cert "$ca/expected.pem" --key "$ca/expected.key" --timestamp http://127.0.0.1:9/
grep -qF -- " -ts http://127.0.0.1:9/" "$work/arguments" || fail "the time-stamp server was not asked"
echo "PASS"
