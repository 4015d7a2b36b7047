#!/usr/bin/env bash
# Installs everything Kerfo needs from Debian packages (Debian 12). Safe to run again.
set -euo pipefail
packages=(libwxgtk3.2-dev libdxflib-dev libglew-dev freeglut3-dev libglu1-mesa-dev libegl-dev
          libgl1-mesa-dri xvfb xauth libgtest-dev cmake g++ pkg-config ccache libpng-dev
          imagemagick x11-apps python3 xdotool)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
