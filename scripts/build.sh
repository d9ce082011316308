#!/usr/bin/env bash
# Builds the two plug-in bundles (Release) into build/ and installs the OFX bundle where
# Linux OFX hosts look for it: $OFX_PLUGIN_PATH when set, else /usr/OFX/Plugins.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tavrin_install_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TESTS=OFF -DTAVRIN_BENCH=ON
cmake --build build

bundle=build/tavrinofx.ofx.bundle
if [ -d "$bundle" ]; then
  dest="${OFX_PLUGIN_PATH:-/usr/OFX/Plugins}"
  dest="${dest%%:*}"
  if mkdir -p "$dest" 2>/dev/null && [ -w "$dest" ]; then
    rm -rf "$dest/tavrinofx.ofx.bundle"
    cp -r "$bundle" "$dest/"
    echo "Installed $bundle into $dest"
  else
    echo "Not installed: $dest is not writable (set OFX_PLUGIN_PATH or run as root)"
  fi
fi
for b in build/tavrinofx.ofx.bundle build/tavrinpremiereae.plugin; do
  [ -d "$b" ] && echo "Built $b"
done
exit 0
