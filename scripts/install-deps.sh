#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent; uses sudo when not run as root.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config
    libgtk-4-dev libwebkitgtk-6.0-dev
    nlohmann-json3-dev libbrotli-dev libfmt-dev libboost-url1.81-dev libssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # benchmarks: the screen watcher reads the X screen through Damage and shared memory
    libxdamage-dev libxext-dev
    clang libclang-rt-14-dev
    # run
    xdg-utils bubblewrap xdg-dbus-proxy ca-certificates fonts-dejavu-core
    # test: a real X server, window manager and D-Bus session, and tools to drive them
    xvfb xauth openbox dbus dbus-x11 at-spi2-core xdotool wmctrl x11-utils imagemagick
    python3 python3-gi gir1.2-glib-2.0 openssl procps file
    # test: a private mount namespace with a small or read-only Downloads folder
    util-linux mount
    nodejs
    desktop-file-utils appstream
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: everything is installed"
    exit 0
fi
echo "install-deps: installing ${missing[*]}"
as_root apt-get update
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
