#!/usr/bin/env bash
# Builds the two plug-in bundles (Release) into build/ and installs the OFX bundle where
# Linux OFX hosts look for it: into the first folder of $OFX_PLUGIN_PATH (colon-separated)
# that can be created and written, or into /usr/OFX/Plugins when OFX_PLUGIN_PATH is not set.
# TAVRIN_JOBS=N builds with N parallel jobs instead of one per core.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/deps.sh
tavrin_parallel_jobs
tavrin_install_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TESTS=OFF -DTAVRIN_BENCH=ON
cmake --build build -j "$jobs"

# Why a folder cannot take the bundle; empty when it can (it is made when missing).
unusable() {
  local dir=$1 err
  if [ -e "$dir" ] && [ ! -d "$dir" ]; then
    echo "is not a folder"
  elif ! err=$(mkdir -p -- "$dir" 2>&1); then
    echo "cannot be created (${err##*: })"
  elif [ ! -w "$dir" ]; then
    echo "is not writable by the user $(id -un)"
  fi
}

bundle=build/tavrinofx.ofx.bundle
if [ -d "$bundle" ]; then
  if [ -n "${OFX_PLUGIN_PATH+set}" ]; then
    IFS=: read -r -a folders <<<"$OFX_PLUGIN_PATH"
    from="OFX_PLUGIN_PATH"
  else
    folders=(/usr/OFX/Plugins)
    from="the default folder (OFX_PLUGIN_PATH is not set)"
  fi
  installed=""
  skipped=()
  for dir in "${folders[@]}"; do
    [ -n "$dir" ] || continue
    why=$(unusable "$dir")
    if [ -z "$why" ]; then
      rm -rf -- "$dir/tavrinofx.ofx.bundle"
      if cp -r -- "$bundle" "$dir/"; then
        installed=$dir
        break
      fi
      why="the copy failed"
    fi
    skipped+=("$dir $why")
  done
  for s in "${skipped[@]}"; do echo "Skipped $s" >&2; done
  if [ -n "$installed" ]; then
    echo "Installed $bundle into $installed"
  elif [ ${#skipped[@]} -eq 0 ]; then
    echo "Not installed: $from names no folder" >&2
  elif [ -z "${OFX_PLUGIN_PATH+set}" ] && [ "$(id -u)" -ne 0 ]; then
    echo "Not installed: run as root to install into /usr/OFX/Plugins, or set OFX_PLUGIN_PATH" \
      "to a folder of your own (and set it too where the host is started)" >&2
  else
    echo "Not installed: no folder of $from can take it; set OFX_PLUGIN_PATH to a folder" \
      "that can be written (and set it too where the host is started)" >&2
  fi
fi
for b in build/tavrinofx.ofx.bundle build/tavrinpremiereae.plugin; do
  [ -d "$b" ] && echo "Built $b"
done
if [ -x build/testing/hosts/ofx/ofx_open_png ] && [ -x build/testing/hosts/aex/aex_open_png ]; then
  echo "Editor tools: build/testing/hosts/ofx/ofx_open_png and build/testing/hosts/aex/aex_open_png"
fi
exit 0
