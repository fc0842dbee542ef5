# Shared by scripts/run, scripts/test, scripts/bench and scripts/package: installs what is missing
# from Debian's packages and builds the project into build/.

set -euo pipefail

VELLBOT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELLBOT_BUILD=${VELLBOT_BUILD:-$VELLBOT_ROOT/build}

# Everything the build, the client and the tests need on a fresh Debian 12.
# fonts-symbola draws the control pictures (U+2400...) that stand in for control characters.
# libicu-dev and pkgconf: ICU breaks the log boxes' long lines into rows, folds Find's text and
# compares the local server's names with its confusables data.
# libzstd-dev and liblz4-dev: the log boxes keep their older text compressed (LZ4 first, in a
# flood, then zstd). libpcre2-dev: Find's regular expressions, matched in UTF-8 with PCRE2's JIT.
VELLBOT_PACKAGES=(cmake ninja-build g++ pkgconf qt6-base-dev libgl-dev libicu-dev libzstd-dev
                  liblz4-dev libpcre2-dev
                  fonts-dejavu-core fonts-symbola desktop-file-utils appstream)
# The benchmarks' framework and the word list of their realistic stream, for scripts/bench (and
# scripts/test, which builds them too); xvfb (with xauth, which xvfb-run needs and only
# recommends) and xclip for the paste into another program over X11.
VELLBOT_BENCH_PACKAGES=(libbenchmark-dev wamerican xvfb xclip xauth)

# Installs the packages of the list that are missing, all in one apt-get, as root or through sudo.
# Without either it names them all in the one line to run as root, and stops. It writes on
# standard error only, so that a script's standard output stays its own.
install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null || ! sudo -v 2>/dev/null; then
            echo "Missing Debian packages: ${missing[*]}; as root, run: apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Configures with the given options and builds; VELLBOT_TARGET, when set, builds those targets only
# (names separated by spaces).
build_project() {
    cmake -S "$VELLBOT_ROOT" -B "$VELLBOT_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELLBOT_WERROR=ON "$@" >/dev/null
    # shellcheck disable=SC2086 # the targets are words of their own
    cmake --build "$VELLBOT_BUILD" ${VELLBOT_TARGET:+--target $VELLBOT_TARGET}
}
