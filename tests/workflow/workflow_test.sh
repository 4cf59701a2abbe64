#!/bin/sh
# Many files end to end with the real program: the Snakemake workflow on three
# generated clips writes one table of three rows; a broken clip among them is
# a failed row of `halvex --batch ... --results` (the others go on, the exit
# status says so) and a failed job of Snakemake (which ends non-zero).
#   workflow_test.sh HALVEX MAKE_CLIP SNAKEFILE WORK_FOLDER
set -u
HALVEX=$1 MAKE_CLIP=$2 SNAKEFILE=$3 WORK=$4
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
rows() { tail -n +2 "$1" | grep -c .; }

rm -rf "$WORK" && mkdir -p "$WORK/videos" || exit 1
for seed in 1 2 3; do
  "$MAKE_CLIP" "$WORK/videos/clip$seed.avi" "$WORK/truth$seed.csv" --frames 60 --particles 5 --seed "$seed" || exit 1
done
OPTIONS="--min-length 10 --max-lag 20"

snakemake -s "$SNAKEFILE" --cores 2 --quiet --directory "$WORK" \
  --config videos="$WORK/videos" results="$WORK/results" halvex="$HALVEX" options="$OPTIONS" \
  >"$WORK/snakemake.out" 2>&1 || { cat "$WORK/snakemake.out"; fail "snakemake on three good clips"; }
table="$WORK/results/runs.csv"
[ -f "$table" ] && [ "$(rows "$table")" = 3 ] || fail "runs.csv should hold three rows"
[ "$(grep -c ',ok$' "$table")" = 3 ] || fail "every row should be ok: $(cat "$table")"
head -1 "$table" | grep -q '^file,frames,tracks,particles_per_frame,msd_tracks,msd_n,msd_A,mean_speed,length_unit,status$' ||
  fail "runs.csv header"
for seed in 1 2 3; do
  for picture in trajectories msd speeds; do
    [ -s "$WORK/results/clip$seed/$picture.png" ] || fail "clip$seed/$picture.png missing"
  done
done

# A broken clip beside the good ones.
printf 'RIFF\000\000\000\000AVI this is not a video' >"$WORK/videos/broken.avi"

"$HALVEX" --batch "$WORK"/videos/*.avi --results "$WORK/batch" -j 2 $OPTIONS >"$WORK/batch.out" 2>&1
status=$?
[ "$status" = 6 ] || fail "batch -j with a broken clip should end with status 6, not $status"
table="$WORK/batch/runs.csv"
[ -f "$table" ] && [ "$(rows "$table")" = 4 ] || fail "batch runs.csv should hold four rows"
[ "$(grep -c ',ok$' "$table")" = 3 ] || fail "three rows should be ok: $(cat "$table")"
grep -q '^[^,]*broken\.avi,.*,failed: ' "$table" || fail "the broken clip should be a failed row: $(cat "$table")"
[ -s "$WORK/batch/clip2.msd.csv" ] && [ -s "$WORK/batch/clip2/msd.png" ] || fail "batch outputs of clip2"
[ ! -e "$WORK/batch/broken" ] || fail "the broken clip should leave no plots folder"
# Columns of the good rows: the figures are there.
awk -F, 'NR > 1 && $NF == "ok" && ($2 != 60 || $3 == "" || $6 == "" || $7 == "") { bad = 1 } END { exit bad }' "$table" ||
  fail "good rows lack figures: $(cat "$table")"

snakemake -s "$SNAKEFILE" --cores 2 --quiet --keep-going --directory "$WORK" \
  --config videos="$WORK/videos" results="$WORK/results2" halvex="$HALVEX" options="$OPTIONS" \
  >"$WORK/snakemake2.out" 2>&1
status=$?
[ "$status" != 0 ] || fail "snakemake should end non-zero with a broken clip"
grep -q "Error in rule analyse" "$WORK/snakemake2.out" || fail "snakemake should report the failed analysis job"
for seed in 1 2 3; do
  [ -s "$WORK/results2/clip$seed.run.csv" ] || fail "clip$seed should still be analysed (--keep-going)"
done
[ ! -e "$WORK/results2/broken.run.csv" ] || fail "the broken clip should have no row"

[ "$failures" = 0 ] && echo "workflow test passed"
exit "$failures"
