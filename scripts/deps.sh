#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# Sourced by build.sh and test.sh; needs root (or sudo) only when something is missing. A user
# with neither is told which packages are missing and the line to run as root.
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

# The number of parallel build and test jobs: TAVRIN_JOBS, else one per core. Sets "jobs";
# anything but a positive whole number is refused (exit 2) before anything is installed or built.
tavrin_parallel_jobs() {
  jobs=${TAVRIN_JOBS:-$(nproc)}
  if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "TAVRIN_JOBS must be a number of parallel jobs (1 or more), not \"$jobs\"" >&2
    exit 2
  fi
}

tavrin_install_deps() {
  local missing=()
  for p in "${TAVRIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      # Neither root nor sudo: say what is missing and what root has to run, and stop.
      echo "These packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root, and sudo is not installed. Run this as root, then run this script again:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      return 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
