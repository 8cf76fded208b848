#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the program.
# Does nothing when they are all present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-image-formats-plugins qt6-qpa-plugins
  libgl-dev libxkbcommon-dev
  libexiv2-dev libheif-dev libjxl-dev libraw-dev libfontconfig-dev
  libimage-exiftool-perl
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libheif-examples libavif-bin libjxl-tools
  xvfb x11-apps imagemagick xauth libxcb-xtest0-dev libxcb-damage0-dev
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
