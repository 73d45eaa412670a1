#!/usr/bin/env bash
# Installs everything the project needs to build, test and run on Debian.
# Idempotent: when every package is already present, nothing is fetched.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-serialport-dev qt6-qpa-plugins
  libgl-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libmodbus-dev libfftw3-dev libfontconfig-dev
  fonts-wine fonts-dejavu-core fonts-noto-cjk
  xvfb xauth poppler-utils clang
  x11-utils xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "deps.sh: missing packages (${missing[*]}) and neither root nor sudo available" >&2
    exit 1
  fi
fi

echo "deps.sh: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
