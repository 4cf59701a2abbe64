#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test; then builds and runs the same tests again with AddressSanitizer
# and UndefinedBehaviorSanitizer (HALVEX_SANITIZE_RUN=0 skips that second pass).
# Extra arguments go to ctest, e.g. ./test.sh -L unit for the quick loop.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"

"$here/scripts/install-deps"
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci "$@"

if [ "${HALVEX_SANITIZE_RUN:-1}" != 0 ]; then
  # Test discovery runs the test programs at build time: the sanitizer
  # settings apply there too. Qt's fontconfig keeps allocations to the end.
  export ASAN_OPTIONS="detect_leaks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan "$@"
fi
