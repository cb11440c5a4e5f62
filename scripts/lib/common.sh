# Shared by the scripts: the project root, package installation and the build.
# Source it; it defines functions and variables only.

TARVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export TARVEL_ROOT

# Debian packages every build and test needs; scripts add their own on top.
TARVEL_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev qttools5-dev qttools5-dev-tools
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    gsoap libgsoap-dev libssl-dev zlib1g-dev
)

# What the tests, the demo and the screenshots need beyond the build.
TARVEL_TEST_PACKAGES=(
    xvfb xauth xdotool x11-apps imagemagick
    fonts-dejavu-core fonts-noto-cjk
    curl openssl osslsigncode python3 python3-pefile
    mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64
    clang libclang-rt-14-dev
)

# What the benchmarks (bench/) need on top: nginx is the baseline server of the
# concurrent download benchmark (started by it with a configuration of its own,
# never as the system service).
TARVEL_BENCH_PACKAGES=(
    curl nginx
)

# Installs whichever of the given Debian packages are missing.
tarvel_install_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# tarvel_build DIR [cmake options...]: configures DIR once, then builds it
# incrementally.
tarvel_build() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$TARVEL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    else
        cmake "$dir" "$@" >/dev/null
    fi
    cmake --build "$dir" --parallel "$(nproc)"
}
