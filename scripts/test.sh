#!/usr/bin/env bash
# Builds and runs the tests; CI runs it without arguments. Builds go to the folders of the
# CMake presets (CMakePresets.json), warnings are errors in all of them:
#   1. build-asan  AddressSanitizer + UBSan, every test.
#   2. build-dev   plain build: the bundles as they ship (C++ runtime linked in) with the tests
#                  that load and inspect them (label "bundle"), and the benchmark programs,
#                  each run once per output format on one iteration of a few cases (label
#                  "bench"; no measurement).
#   3. build-tsan  ThreadSanitizer, the tests labelled "threaded" and only what they need.
#   4. build-fuzz  the libFuzzer targets (clang), each run for a few seconds, all at once.
# With --quick only step 1 runs: the inner loop while working.
# Tests that need a display start their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

source scripts/deps.sh
# Parallel jobs: all cores unless TAVRIN_JOBS says otherwise (on a machine shared with others).
tavrin_parallel_jobs
tavrin_install_deps

# The locale tests compare results under a German LC_NUMERIC with the C locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "could not generate de_DE.UTF-8"
fi

started=$SECONDS
step() { echo "== $1 ($((SECONDS - started)) s)"; }

step "AddressSanitizer build, every test"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

if [ "$quick" -eq 1 ]; then
  step "done (quick)"
  exit 0
fi

step "Plain build: bundles, their tests, benchmark programs"
cmake --preset dev
cmake --build --preset dev -j "$jobs" --target tavrin_bundle_tests kv1_engine_bench kv1_preview_bench vstgui_lite_bench \
  kv1_ofx_preview_bench
ctest --preset dev -j "$jobs" -L '^(bundle|bench)$'

step "ThreadSanitizer build, threaded tests"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

step "Fuzz targets"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

step "done"
