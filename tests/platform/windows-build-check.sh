#!/usr/bin/env bash
# Windows build check: compiles the Win32 platform layer with mingw-w64 for
# i686 (the product's target) and x86_64, with warnings as errors, compiles the
# program's resource script (manifest and icon group) for both, and runs the
# x86_64 test driver, version dump and publisher check (against installers
# signed at test time, their root trusted in the Wine prefix) under Wine. This
# machine runs no 32-bit code, so the i686 build is compiled and linked only.
#
# Usage: windows-build-check.sh SOURCE_DIR WORK_DIR PE_FIXTURES EXPECTED_DUMP
set -eEuo pipefail
# A failing step names itself: a red run says where it stopped. (Failures
# inside command substitutions are the caller's to judge: not named.)
trap 'tarvel_status=$?; [ "$BASH_SUBSHELL" != 0 ] ||
    echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with status $tarvel_status" >&2' ERR
src=$1 work=$2 fixtures=$3 expected=$4

platform_sources=(
    "$src/platform/win/dllsearch.cpp"
    "$src/platform/win/elevatedlaunch.cpp"
    "$src/platform/fileversioninfo.cpp"
    "$src/platform/win/fileversioninfo.cpp"
    "$src/platform/win/wow64.cpp"
    "$src/platform/peresource.cpp"
    "$src/platform/versionblock.cpp"
)
flags=(-std=c++17 -O1 -Wall -Wextra -Wpedantic -Werror -I "$src/platform" -static)

rm -rf "$work"
for arch in i686 x86_64; do
    out="$work/$arch"
    mkdir -p "$out"
    echo "=== $arch: resources, platform layer, driver"
    (cd "$src/app" && "$arch-w64-mingw32-windres" tarvelwebsetup.rc -O coff -o "$out/app-res.o")
    "$arch-w64-mingw32-g++-posix" "${flags[@]}" "${platform_sources[@]}" \
        "$src/tests/platform/windriver.cpp" "$out/app-res.o" -lversion -lshell32 -o "$out/windriver.exe"
    "$arch-w64-mingw32-g++-posix" "${flags[@]}" "$src/platform/fileversioninfo.cpp" \
        "$src/platform/win/fileversioninfo.cpp" "$src/tests/platform/versiondump.cpp" \
        -lversion -o "$out/versiondump.exe"
    "$arch-w64-mingw32-g++-posix" "${flags[@]}" -municode -I "$src/tests/platform" \
        "$src/platform/win/installertrust.cpp" "$src/platform/peimage.cpp" "$src/platform/win/elevatedlaunch.cpp" \
        "$src/tests/platform/trustdriver.cpp" -lwintrust -lcrypt32 -lshell32 \
        -o "$out/trustdriver.exe"
    "$arch-w64-mingw32-gcc" -std=c11 -O1 -municode -Wall -Wextra -Werror \
        "$src/tests/platform/trustroot.c" -lcrypt32 -o "$out/trustroot.exe"
    echo 'int planted(void) { return 1; }' > "$out/planted.c"
    "$arch-w64-mingw32-gcc" -shared "$out/planted.c" -o "$out/planted.dll"
done

if ! command -v wine >/dev/null; then
    echo "wine is not installed: the driver is not run"
    exit 1
fi

# Z: is the whole Unix file system in a fresh prefix.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true' EXIT
echo "=== creating a Wine prefix"
wineboot --init >/dev/null 2>&1 || true

status=0
echo "=== x86_64 driver under Wine"
if ! wine "$work/x86_64/windriver.exe" "$(winpath "$fixtures")" | tr -d '\r'; then
    status=1
fi

echo "=== version dump under Wine against $expected"
files=()
while IFS= read -r line; do
    files+=("$(winpath "$fixtures/${line%%:*}")")
done < "$expected"
if ! wine "$work/x86_64/versiondump.exe" "${files[@]}" | tr -d '\r' > "$work/dump.txt"; then
    status=1
fi
if diff -u "$expected" "$work/dump.txt"; then
    echo "Win32 answers equal the expected ones (and so the Linux reader's)"
else
    status=1
fi
echo "=== publisher check under Wine, the test root trusted in the prefix"
"$src/tests/platform/make-signed-installers.sh" "$src" "$work/signed"
openssl x509 -in "$work/signed/root.pem" -outform DER -out "$work/signed/root.der"
if ! wine "$work/x86_64/trustroot.exe" "$(winpath "$work/signed/root.der")"; then
    status=1
fi
if ! wine "$work/x86_64/trustdriver.exe" "$(winpath "$work/signed")" | tr -d '\r'; then
    status=1
fi
exit $status
