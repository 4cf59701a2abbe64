#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds
# and runs the same tests again with AddressSanitizer and UndefinedBehaviorSanitizer
# (HALVEX_SANITIZE_RUN=0 skips that second pass).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/build"
build_asan="$here/build-asan"

"$here/scripts/install-deps"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -- -j2
ctest --test-dir "$build" --output-on-failure -j2

if [ "${HALVEX_SANITIZE_RUN:-1}" != 0 ]; then
  # Test discovery runs the test programs at build time: the sanitizer
  # settings apply there too. Qt's fontconfig keeps allocations to the end.
  export ASAN_OPTIONS="detect_leaks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
  if [ ! -f "$build_asan/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build_asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DHALVEX_SANITIZE=ON -DHALVEX_BENCH=OFF
  fi
  cmake --build "$build_asan" -- -j2
  ctest --test-dir "$build_asan" --output-on-failure -j2
fi
