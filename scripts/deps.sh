#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# Sourced by build.sh and test.sh; needs root (or sudo) only when something is missing.
set -euo pipefail

TAVRIN_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libfmt-dev rapidjson-dev libsodium-dev
  libcairo2-dev libpango1.0-dev libpng-dev
  libxcb1-dev libxcb-randr0-dev libxcb-xkb-dev libxcb-xtest0-dev libxkbcommon-dev libxkbcommon-x11-dev
  libx11-data xkb-data x11-xkb-utils
  fonts-liberation2 fontconfig
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils zenity openbox
  locales binutils
)

tavrin_install_deps() {
  local missing=()
  for p in "${TAVRIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
