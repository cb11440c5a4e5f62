#!/usr/bin/env bash
# Makes the signed-installer fixtures at test time, so that no certificate in
# the tree can expire: a test root CA, code-signing leaves under it, an
# untrusted CA with the same subject as the root, and a small mingw-w64
# program signed (Authenticode, SHA-256, no timestamp) in several ways.
#
# Usage: make-signed-installers.sh SOURCE_DIR OUT_DIR
# Writes OUT_DIR/root.pem (the anchor to trust) and OUT_DIR/<case>.exe:
#   expected          the expected publisher (CN "Tarvel Test Publisher",
#                     O "Orvexa Test"), under the test root
#   otherpublisher    another publisher under the same root
#   otherorganization the expected CN with another O
#   untrustedca       the expected publisher under a CA that only shares the
#                     root's subject
#   unsigned          no signature
#   byteflipped       "expected" with one byte of its code changed
#   wrongusage        the expected publisher, certified for TLS servers only
#   expired           the expected publisher, certificate expired
#   noorganization    the expected CN under the test root, no O in the subject
# and, for the check of a package's other code, OUT_DIR/<case>.dll (a small
# DLL):
#   library           signed by the expected publisher
#   unsignedlibrary   no signature
set -eEuo pipefail
# A failing step names itself: a red run says where it stopped. (Failures
# inside command substitutions are the caller's to judge: not named.)
trap 'tarvel_status=$?; [ "$BASH_SUBSHELL" != 0 ] ||
    echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with status $tarvel_status" >&2' ERR
src=$1 out=$2
rm -rf "$out"
mkdir -p "$out/ca"
cd "$out/ca"

x86_64-w64-mingw32-gcc -O1 -s "$src/tests/platform/fixtures/exitcode.c" -o program.exe
echo 'int tarvel_fixture(void) { return 1; }' > library.c
x86_64-w64-mingw32-gcc -O1 -s -shared library.c -o library.dll

publisher="/CN=Tarvel Test Publisher/O=Orvexa Test"
root_subject="/CN=Tarvel Test Root/O=Orvexa Test"

# ca NAME: a self-signed CA certificate with the root's subject.
ca() {
    openssl req -x509 -new -newkey rsa:2048 -nodes -sha256 -days 30 -subj "$root_subject" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$1.key" -out "$1.pem" 2>/dev/null
}

# leaf NAME CA SUBJECT EKU [START END]: a leaf certificate signed by CA.
leaf() {
    local name=$1 issuer=$2 subject=$3 eku=$4
    openssl req -new -newkey rsa:2048 -nodes -subj "$subject" -keyout "$name.key" \
        -out "$name.csr" 2>/dev/null
    cat > "$name.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=$eku
EXT
    if [ $# -gt 4 ]; then
        # openssl x509 cannot back-date; the ca command can.
        mkdir -p "db-$name"
        : > "db-$name/index.txt"
        echo 01 > "db-$name/serial"
        cat > "$name.cnf" <<CNF
[ca]
default_ca = test
[test]
database = db-$name/index.txt
serial = db-$name/serial
new_certs_dir = db-$name
default_md = sha256
policy = any
copy_extensions = none
[any]
commonName = supplied
organizationName = supplied
CNF
        openssl ca -batch -config "$name.cnf" -cert "$issuer.pem" -keyfile "$issuer.key" \
            -startdate "$5" -enddate "$6" -extfile "$name.ext" -in "$name.csr" \
            -out "$name.pem" -notext 2>/dev/null
    else
        openssl x509 -req -in "$name.csr" -CA "$issuer.pem" -CAkey "$issuer.key" \
            -CAcreateserial -sha256 -days 30 -extfile "$name.ext" -out "$name.pem" 2>/dev/null
    fi
}

# sign LEAF CASE [INPUT]: INPUT (program.exe) signed by LEAF as CASE.exe, or
# CASE.dll for a DLL.
sign() {
    local input=${3:-program.exe}
    osslsigncode sign -certs "$1.pem" -key "$1.key" -h sha256 -in "$input" \
        -out "$out/$2.${input##*.}" >/dev/null
}

ca root
ca impostor
leaf expected root "$publisher" codeSigning
leaf other root "/CN=Another Publisher/O=Another Maker" codeSigning
leaf otherorg root "/CN=Tarvel Test Publisher/O=Another Maker" codeSigning
leaf untrusted impostor "$publisher" codeSigning
leaf wrongusage root "$publisher" serverAuth
leaf expired root "$publisher" codeSigning 20200101000000Z 20210101000000Z
leaf noorg root "/CN=Tarvel Test Publisher" codeSigning

sign expected expected
sign other otherpublisher
sign otherorg otherorganization
sign untrusted untrustedca
sign wrongusage wrongusage
sign expired expired
sign noorg noorganization
sign expected library library.dll
cp program.exe "$out/unsigned.exe"
cp library.dll "$out/unsignedlibrary.dll"
cp root.pem "$out/root.pem"

# One byte of the code section changed after signing.
python3 - "$out/expected.exe" "$out/byteflipped.exe" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
sections = struct.unpack_from("<H", data, pe + 6)[0]
optional = struct.unpack_from("<H", data, pe + 20)[0]
table = pe + 24 + optional
for i in range(sections):
    entry = table + 40 * i
    if data[entry:entry + 8].rstrip(b"\0") == b".text":
        raw = struct.unpack_from("<I", data, entry + 20)[0]
        data[raw + 16] ^= 0xFF
        break
else:
    sys.exit("no .text section")
open(sys.argv[2], "wb").write(data)
PY
