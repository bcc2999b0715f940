#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the server needs.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config file clang libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-qpa-plugins fonts-dejavu-core
    libgl-dev libbenchmark-dev
    libmosquitto-dev mosquitto mosquitto-clients openssl libssl-dev
    clang-format clang-tidy
    xvfb xauth
    qt6-websockets-dev chromium
    libqt6sql6-sqlite sqlite3 poppler-utils
    lintian systemd
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
