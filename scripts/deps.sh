# Installs, with apt-get, the Debian 12 packages that are missing (sourced by
# run.sh, test.sh and fuzz.sh). Usage: ensure_packages pkg...
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

RUNTIME_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-svg-dev qt6-translations-l10n libqcustomplot-dev libeigen3-dev libsodium-dev libsimdjson-dev
    libqt6sql6-sqlite libqt6sql6-psql libxlsxwriter-dev libmicrohttpd-dev libqrencode-dev
    fonts-urw-base35 fonts-dejavu-core fonts-symbola
)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev poppler-utils postgresql unzip clang-format chromium chromium-driver python3-selenium)
