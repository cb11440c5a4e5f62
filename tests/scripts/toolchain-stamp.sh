#!/usr/bin/env bash
# The Windows toolchain's stamp on a machine without the cross compilers:
# scripts/windows-toolchain must install the packages that the stamp records
# before computing it, and must refuse to compute one when a compiler is still
# missing, so that a prefix or tarball is never stamped "compiler none".
#
# The machine's own apt and dpkg are replaced by stand-ins on a PATH that holds
# nothing else but the basic tools the script uses: "installing" a compiler
# package makes its compiler appear.
#
# Usage: toolchain-stamp.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/state" "$work/root" "$work/cache"

for tool in bash cat chmod cut dirname env flock grep head id md5sum mkdir nproc rm sed sort tr; do
    path=$(command -v "$tool")
    ln -s "$path" "$work/bin/$tool"
done

cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/bash
# dpkg-query -W -f=FORMAT PACKAGE: known only once "installed".
state=$(dirname "$0")/../state
format=$2 package=$3
[ -f "$state/$package" ] || exit 1
case $format in
    *Status*) echo "install ok installed" ;;
    *Version*) cat "$state/$package" ;;
esac
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/bash
# apt-get [options] install PACKAGE...: records the packages and makes the
# compilers of the mingw packages appear, unless NO_COMPILERS is set.
here=$(dirname "$0")
[ "$*" = "update -qq" ] && exit 0
for arg in "$@"; do
    case $arg in
        -*|install) continue ;;
    esac
    echo "2.8.124-2" > "$here/../state/$arg"
    case $arg in
        g++-mingw-w64-i686-posix) arch=i686 ;;
        g++-mingw-w64-x86-64-posix) arch=x86_64 ;;
        *) continue ;;
    esac
    [ -n "${NO_COMPILERS:-}" ] && continue
    printf '#!/bin/bash\necho "%s-w64-mingw32-g++-posix (GCC) 12-posix"\n' "$arch" \
        > "$here/$arch-w64-mingw32-g++-posix"
    chmod +x "$here/$arch-w64-mingw32-g++-posix"
done
STUB
printf '#!/bin/bash\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"{dpkg-query,apt-get,sudo}

run() {
    env -i PATH="$work/bin" HOME="$work" \
        TARVEL_WINDOWS_TOOLCHAIN_ROOT="$work/root" TARVEL_WINDOWS_TOOLCHAIN_CACHE="$work/cache" \
        "$@"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# 1. No compilers at first: the stamp names the compilers installed on the way.
[ ! -e "$work/bin/i686-w64-mingw32-g++-posix" ] || fail "a compiler before the test began"
stamps=$(run bash "$src/scripts/windows-toolchain" --stamp i686-w64-mingw32 x86_64-w64-mingw32) ||
    fail "--stamp failed"
echo "$stamps"
recipe=$(sed -n "s/^recipe=//p" "$src/scripts/windows-toolchain")
for arch in i686 x86_64; do
    grep -qxF "tarvel-windows-toolchain $recipe; $arch-w64-mingw32; compiler $arch-w64-mingw32-g++-posix (GCC) 12-posix; gsoap 2.8.124-2; qt $(
        sed -n 's/^tarvel-windows-toolchain [0-9]*; '"$arch"'-w64-mingw32; .*; qt \(.*\)$/\1/p' <<< "$stamps")" \
        <<< "$stamps" || fail "$arch: the stamp does not name the installed compiler"
done
grep -q "none" <<< "$stamps" && fail "a stamp records a missing package"

# 2. The same stamp in the check path, which must install them as well: a
#    fresh state, with --check instead of --stamp.
rm -f "$work/state/"* "$work/bin/"*-w64-mingw32-g++-posix
check=$(run bash "$src/scripts/windows-toolchain" --check i686-w64-mingw32 2>&1) && true
grep -qF "wanted: $(grep -m 1 "^tarvel-windows-toolchain" <<< "$stamps")" <<< "$check" ||
    grep -qF "available as a tarball" <<< "$check" ||
    fail "--check did not use the installed compiler: $check"

# 3. A compiler package that brings no compiler: no stamp at all.
rm -f "$work/state/"* "$work/bin/"*-w64-mingw32-g++-posix
if out=$(run env NO_COMPILERS=1 bash "$src/scripts/windows-toolchain" --stamp i686-w64-mingw32 2>&1); then
    fail "a stamp without a compiler: $out"
fi
grep -q "no i686-w64-mingw32-g++-posix" <<< "$out" || fail "no reason given: $out"
echo "PASS"
