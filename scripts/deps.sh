# Sourced by scripts/play and scripts/test: installs the Debian packages that are missing
# (xvfb, openbox and xdotool: the window tests run against a real X server).
VELMORA_PACKAGES="build-essential cmake pkg-config git libsdl2-dev libx11-dev libsdl2-image-dev libsdl2-mixer-dev \
nlohmann-json3-dev libpugixml-dev libcurl4-openssl-dev libssl-dev libfreetype-dev fonts-dejavu-core \
libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev xdg-utils desktop-file-utils \
appstream libxcb1-dev xvfb openbox xdotool"

velmora_install_missing() {
    local missing=""
    for p in $VELMORA_PACKAGES "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        local sudo=""
        if [ "$(id -u)" != "0" ]; then sudo="sudo"; fi
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
    fi
}

# The framework's model content is read with tinyobjloader.
VELMORA_PACKAGES="$VELMORA_PACKAGES libtinyobjloader-dev"
