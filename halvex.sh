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

cd "$run"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No screen to show a window on: track the clip headless instead.
  # Each run writes files of its own, so nothing earlier is overwritten.
  name="$(basename "${file%.*}")-$(date +%Y%m%d-%H%M%S)"
  log="$run/$name-tracks.txt"
  csv="$run/$name-tracks.csv"
  png="$run/$name-snapshot.png"
  echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set): tracking $file in batch mode." >&2
  "$build/app/halvex" --batch "$file" --log "$log" --csv "$csv" --snapshot "$png" "$@"
  echo "Track log: $log"
  echo "CSV:       $csv"
  echo "Snapshot:  $png"
  exit 0
fi

exec "$build/app/halvex" "$file" "$@"
