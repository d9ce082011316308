#!/usr/bin/env bash
# Runs scripts/build.sh in a scratch copy of the scripts with stand-ins for cmake (records its
# arguments, makes the bundle folders) and dpkg-query (every package installed), and checks
# the parallel jobs it builds with, where it installs the OFX bundle, and what a user without
# root is told when packages are missing.
#   build_script_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/repo/scripts" "$work/bin"
cp "$source_dir/scripts/build.sh" "$source_dir/scripts/test.sh" "$source_dir/scripts/deps.sh" "$work/repo/scripts/"
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$CMAKE_CALLS"
if [ "${1:-}" = "--build" ]; then
  mkdir -p build/tavrinofx.ofx.bundle/Contents/Linux-x86-64 build/tavrinpremiereae.plugin
  echo new >build/tavrinofx.ofx.bundle/Contents/Linux-x86-64/tavrinofx.ofx
fi
STUB
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query"
export PATH="$work/bin:$PATH" CMAKE_CALLS="$work/calls"

# run [VAR=value...]: build.sh with these variables; its output in $out, its status in $status.
run() {
  rm -f "$CMAKE_CALLS"
  out=$(env -u TAVRIN_JOBS -u OFX_PLUGIN_PATH "$@" bash "$work/repo/scripts/build.sh" 2>&1)
  status=$?
}
installed() { [ "$(cat "$1/tavrinofx.ofx.bundle/Contents/Linux-x86-64/tavrinofx.ofx" 2>/dev/null)" = new ]; }

# Parallel jobs: TAVRIN_JOBS, else one per core; nonsense is refused before anything runs.
mkdir -p "$work/plugins"
for c in "3|-j 3" "1|-j 1" "|-j $(nproc)"; do
  jobs=${c%%|*} expected=${c#*|}
  if [ -n "$jobs" ]; then run TAVRIN_JOBS="$jobs" OFX_PLUGIN_PATH="$work/plugins"
  else run OFX_PLUGIN_PATH="$work/plugins"; fi
  grep -q -- "^cmake --build build $expected\$" "$CMAKE_CALLS" ||
    fail "TAVRIN_JOBS='$jobs': expected 'cmake --build build $expected', got: $(cat "$CMAKE_CALLS")"
done
run TAVRIN_JOBS=many OFX_PLUGIN_PATH="$work/plugins"
[ "$status" -eq 2 ] && [ ! -e "$CMAKE_CALLS" ] && [[ $out == *'TAVRIN_JOBS'*'"many"'* ]] ||
  fail "TAVRIN_JOBS=many: status $status, output: $out"
rm -f "$CMAKE_CALLS"
out=$(TAVRIN_JOBS=0 bash "$work/repo/scripts/test.sh" 2>&1)
status=$?
[ "$status" -eq 2 ] && [ ! -e "$CMAKE_CALLS" ] && [[ $out == *'TAVRIN_JOBS'*'"0"'* ]] ||
  fail "test.sh with TAVRIN_JOBS=0: status $status, output: $out"

# The first entry of OFX_PLUGIN_PATH that can take the bundle gets it: entries that are empty,
# not folders or impossible to create are skipped, each named with the reason.
touch "$work/a-file"
rm -rf "$work/plugins"
mkdir -p "$work/old/tavrinofx.ofx.bundle/Contents" && echo stale >"$work/old/tavrinofx.ofx.bundle/Contents/stale"
run OFX_PLUGIN_PATH=":$work/a-file:/proc/no-such/folder:$work/old:$work/plugins"
[ "$status" -eq 0 ] || fail "install: status $status"
installed "$work/old" || fail "install: not installed into the first usable entry; output: $out"
[ ! -e "$work/old/tavrinofx.ofx.bundle/Contents/stale" ] || fail "install: the old bundle was not replaced"
[ ! -e "$work/plugins" ] || fail "install: entries after the first usable one were touched"
[[ $out == *"Installed build/tavrinofx.ofx.bundle into $work/old"* ]] || fail "install: output: $out"
[[ $out == *"Skipped $work/a-file is not a folder"* ]] || fail "install: the file entry is not named: $out"
[[ $out == *"Skipped /proc/no-such/folder cannot be created ("* ]] ||
  fail "install: the impossible entry is not named: $out"

# A missing folder is made.
run OFX_PLUGIN_PATH="$work/new/plugins"
installed "$work/new/plugins" || fail "a missing folder was not made: $out"

# Nothing usable: every entry named with its reason, the bundles still built, and no advice
# to become root to someone who chose the folders.
run OFX_PLUGIN_PATH="$work/a-file:/proc/no-such/folder"
[ "$status" -eq 0 ] || fail "nothing usable: status $status"
[[ $out == *"Skipped $work/a-file is not a folder"* && $out == *"Skipped /proc/no-such/folder cannot be created"* ]] ||
  fail "nothing usable: entries not named: $out"
[[ $out == *"Not installed: no folder of OFX_PLUGIN_PATH can take it"* ]] || fail "nothing usable: $out"
[[ $out != *"run as root"* ]] || fail "nothing usable: advises root although OFX_PLUGIN_PATH was set: $out"
[[ $out == *"Built build/tavrinofx.ofx.bundle"* ]] || fail "nothing usable: bundle not reported built: $out"

# A folder the user cannot write (as root: the test runs the script as nobody).
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod -R a+rwX "$work"
else
  as_user=()
fi
mkdir -p "$work/locked" && chmod 555 "$work/locked"
rm -f "$CMAKE_CALLS"
out=$(env -u TAVRIN_JOBS OFX_PLUGIN_PATH="$work/locked" "${as_user[@]}" bash "$work/repo/scripts/build.sh" 2>&1)
user=$("${as_user[@]}" id -un)
[[ $out == *"Skipped $work/locked is not writable by the user $user"* ]] || fail "locked folder: $out"
installed "$work/locked" && fail "locked folder: installed all the same"

# No OFX_PLUGIN_PATH and a user who cannot write /usr/OFX/Plugins: the default folder is
# named with the reason, and the user is told the two ways that work.
if [ "${#as_user[@]}" -gt 0 ] || { [ ! -w /usr/OFX/Plugins ] && [ ! -w /usr ]; }; then
  out=$(env -u TAVRIN_JOBS -u OFX_PLUGIN_PATH "${as_user[@]}" bash "$work/repo/scripts/build.sh" 2>&1)
  [[ $out == *"Skipped /usr/OFX/Plugins "* ]] || fail "default folder: not named: $out"
  [[ $out == *"Not installed: run as root to install into /usr/OFX/Plugins, or set OFX_PLUGIN_PATH"* ]] ||
    fail "default folder: no advice: $out"
fi

# Missing packages and a user who is not root: with sudo the packages are installed through
# it; without sudo the script names the missing packages and the line to run as root, and
# stops before it builds. Only the commands the scripts need up to there are on PATH, so
# that whether this machine has sudo does not matter.
mkdir -p "$work/few"
for tool in id nproc dirname grep; do ln -sf "$(command -v "$tool")" "$work/few/$tool"; done
cat >"$work/few/dpkg-query" <<'STUB'
#!/bin/sh
for p; do :; done
case "$p" in zenity|openbox) exit 1 ;; esac
printf "install ok installed"
STUB
cat >"$work/few/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$CMAKE_CALLS"
STUB
printf '#!/bin/sh\necho "uid $(id -u)" >"$CMAKE_CALLS.whoami"\n' >"$work/few/cmake"
chmod +x "$work/few/dpkg-query" "$work/few/apt-get" "$work/few/cmake"
if [ "$(id -u)" -eq 0 ]; then non_root=(setpriv --reuid=65534 --regid=65534 --clear-groups); else non_root=(); fi
chmod -R a+rwX "$work"
bash_path=$(command -v bash)
for sudo in without with; do
  rm -f "$CMAKE_CALLS" "$work/few/sudo"
  [ "$sudo" = with ] && printf '#!/bin/sh\necho "sudo $*" >>"$CMAKE_CALLS"\n' >"$work/few/sudo" && chmod +x "$work/few/sudo"
  out=$("${non_root[@]}" env -i PATH="$work/few" CMAKE_CALLS="$CMAKE_CALLS" OFX_PLUGIN_PATH="$work/plugins" \
    "$bash_path" "$work/repo/scripts/build.sh" 2>&1)
  status=$?
  if [ "$sudo" = without ]; then
    [ "$status" -ne 0 ] || fail "no root, no sudo: status 0"
    [[ $out == *"missing: zenity openbox"* ]] || fail "no root, no sudo: the missing packages are not named: $out"
    [[ $out == *"apt-get update && apt-get install -y --no-install-recommends zenity openbox"* ]] ||
      fail "no root, no sudo: no line to run as root: $out"
    [[ $out != *"command not found"* ]] || fail "no root, no sudo: ran a missing command: $out"
    [ ! -e "$CMAKE_CALLS" ] && [ ! -e "$CMAKE_CALLS.whoami" ] || fail "no root, no sudo: went on: $(cat "$CMAKE_CALLS"* 2>/dev/null)"
  else
    grep -q '^sudo apt-get update$' "$CMAKE_CALLS" &&
      grep -q '^sudo apt-get install -y --no-install-recommends zenity openbox$' "$CMAKE_CALLS" ||
      fail "no root, with sudo: not installed through sudo: $(cat "$CMAKE_CALLS" 2>/dev/null); output: $out"
  fi
done

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
