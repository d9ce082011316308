#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer into build-test/ and
# runs every test; builds the tests labelled "threaded" with ThreadSanitizer into build-tsan/
# and runs them; then builds the fuzz targets with clang into build-fuzz/ and runs each for
# a few seconds. Tests that need a display start their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tavrin_install_deps

# The locale tests compare results under a German LC_NUMERIC with the C locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "could not generate de_DE.UTF-8"
fi

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_ASAN=ON -DTAVRIN_BENCH=ON
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600

# The tests labelled "threaded" again under ThreadSanitizer, in build-tsan/.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_TSAN=ON -DTAVRIN_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target kv1_framework_thread_tests kv1_engine_thread_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -L threaded --timeout 600

if [ -d product/engine/fuzz ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVRIN_FUZZ=ON -DTAVRIN_ASAN=ON -DTAVRIN_TESTS=OFF -DTAVRIN_BENCH=OFF
  cmake --build build-fuzz -j "$jobs" --target tavrin_fuzzers
  ctest --test-dir build-fuzz --output-on-failure -L fuzz
fi
