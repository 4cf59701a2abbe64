#!/usr/bin/env bash
# Installs what is missing, builds what changed and starts Halvex.
#   ./halvex.sh              opens the demo clip (made once)
#   ./halvex.sh FILE.avi     opens FILE.avi
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/build"
run="$build/run"

# A file named relative to where the user stands, before we move.
file=""
if [ $# -gt 0 ]; then
  case "$1" in
    -*) ;;
    *) file="$(realpath -m -- "$1")"; shift ;;
  esac
fi

"$here/scripts/install-deps"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target halvex halvex-make-clip halvex-make-combos -- -j2 >/dev/null

# The program reads its permutation table from the folder it starts in.
mkdir -p "$run"
[ -f "$run/combos.dat" ] || "$build/tools/halvex-make-combos" "$run/combos.dat"

if [ -z "$file" ]; then
  file="$run/demo.avi"
  if [ ! -f "$file" ]; then
    echo "Making the demo clip $file ..."
    "$build/tools/halvex-make-clip" "$file" "$run/demo-truth.csv"
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open." >&2
  exit 1
fi

cd "$run"
exec "$build/app/halvex" "$file" "$@"
