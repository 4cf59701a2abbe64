#!/bin/sh
# Brownian motion comes out Brownian: on the generator's clip of pure
# diffusion with a known coefficient, an analysis-mode run's printed MSD fit
# gives the exponent 1.00 +- 0.05 and D = A / 4 within 5 % of the truth.
#   diffusion_msd_test.sh HALVEX MAKE_CLIP WORK_FOLDER
set -u
HALVEX=$1 MAKE_CLIP=$2 WORK=$3
rm -rf "$WORK" && mkdir -p "$WORK" || exit 1

made=$("$MAKE_CLIP" --preset diffusion "$WORK/diffusion.avi" "$WORK/truth.csv" 2>&1) || { echo "$made"; exit 1; }
# "... D = 0.5 px^2/frame (12.5 px^2/s) ..."
truth=$(echo "$made" | sed -n 's/.*px^2\/frame (\([0-9.eE+-]*\) px^2\/s).*/\1/p')
[ -n "$truth" ] || { echo "FAILED: no D in: $made"; exit 1; }

"$HALVEX" --batch "$WORK/diffusion.avi" --mode analysis --log "$WORK/log.txt" --csv "$WORK/run.csv" \
  --msd "$WORK/msd.csv" --summary "$WORK/summary.csv" --plots "$WORK/plots" >"$WORK/out.txt" 2>"$WORK/err.txt" || {
  # A build without the analysis mode cannot run this check: reported as skipped, not passed.
  grep -q "unknown option --mode" "$WORK/err.txt" && { echo "skipped: this build has no analysis mode"; exit 77; }
  cat "$WORK/out.txt" "$WORK/err.txt"
  echo "FAILED: the analysis run"
  exit 1
}
cat "$WORK/out.txt"
n=$(sed -n 's/.*: n = \([0-9.eE+-]*\), A = .*/\1/p' "$WORK/out.txt")
D=$(sed -n 's/.*, D = A \/ 4 = \([0-9.eE+-]*\) px^2\/s.*/\1/p' "$WORK/out.txt")
[ -n "$n" ] && [ -n "$D" ] || { echo "FAILED: no fit with D in the run's summary"; exit 1; }
echo "n = $n, D = $D px^2/s, generator D = $truth px^2/s"
awk -v n="$n" -v d="$D" -v t="$truth" 'BEGIN {
  bad = 0
  if (n < 0.95 || n > 1.05) { print "FAILED: exponent " n " not within 1.00 +- 0.05"; bad = 1 }
  if (d < 0.95 * t || d > 1.05 * t) { print "FAILED: D " d " not within 5 % of " t; bad = 1 }
  exit bad }'
