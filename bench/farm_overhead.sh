#!/usr/bin/env bash
# The farm's overhead: the same 12-frame sequence rendered on one machine
# (umbrafold render --frames) and through a one-node Slurm cluster
# (umbrafold farm submit, chunks of --chunk frames, each task on every core),
# so the difference is what the farm adds per frame (submission, scheduling,
# each task's start and scene load), not a speed-up.
#   bench/farm_overhead.sh BUILD_DIR [SCENE] [--chunk N] [--runs N]
#                          [render options...]
# Needs a running cluster: scripts/local-cluster start, SLURM_CONF exported.
set -euo pipefail

build=$(cd "$1" && pwd)
shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scene="$source_dir/scenes/demo.scene"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  scene=$(realpath "$1")
  shift
fi
chunk=12 # one task: the one node renders the whole sequence
runs=3
while [ "${1:-}" = --chunk ] || [ "${1:-}" = --runs ]; do
  [ "$1" = --chunk ] && chunk=$2 || runs=$2
  shift 2
done
look=("$@")
[ ${#look[@]} -gt 0 ] || look=(--size 240x135 --level 3)
: "${SLURM_CONF:?start scripts/local-cluster and export SLURM_CONF first}"
cpus=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { print b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Paired runs, one machine then the cluster, so that the load the shared
# machine is under falls on both alike; the medians are compared.
# Seconds spent rendering, from the renders' own "S s per frame" lines and
# the frames each wrote: what the farm adds is the wall time around them.
rendering() {
  awk '/^wrote / { n++ } / s per frame,/ { t += $1 * n; n = 0 } END { print t }' "$@"
}

ones=() farms=() inside=() own=()
for ((run = 0; run < runs; run++)); do
  rm -rf "$work/one" "$work/farm"
  start=$(now)
  "$build/umbrafold" render "$scene" --frames 1-12 -o "$work/one/f.png" \
    --progress none "${look[@]}" >"$work/one.log"
  ones+=("$(since "$start")")
  own+=("$(rendering "$work/one.log")")

  start=$(now)
  job=$("$build/umbrafold" farm submit "$scene" --frames 1-12 --chunk "$chunk" \
    --cpus "$cpus" -o "$work/farm/f.png" "${look[@]}" |
    sed -n 's/^submitted job \([0-9]*\):.*/\1/p')
  [ -n "$job" ] || exit 1
  while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do sleep 0.05; done
  farms+=("$(since "$start")")
  inside+=("$(rendering "$work"/farm/f.farm-logs/*.log)")

  for f in "$work"/one/f-*.png; do
    cmp -s "$f" "$work/farm/$(basename "$f")" || {
      echo "the farm's $(basename "$f") differs from one machine's" >&2
      exit 1
    }
  done
done
one=$(median "${ones[@]}")
farm=$(median "${farms[@]}")
task_render=$(median "${inside[@]}")
one_render=$(median "${own[@]}")
awk -v one="$one" -v farm="$farm" -v cpus="$cpus" -v chunk="$chunk" -v runs="$runs" -v inside="$task_render" -v own="$one_render" \
  -v scene="$(basename "$scene")" -v look="${look[*]}" 'BEGIN {
  printf "measured on a loaded, shared machine (%s cores), %s, %s, medians of %s paired runs\n", cpus, scene, look, runs
  printf "  one machine:   %6.2f s  (%.3f s per frame)\n", one, one / 12
  printf "  local cluster: %6.2f s  (%.3f s per frame, chunks of %s)\n", farm, farm / 12, chunk
  printf "  overhead:      %+.3f s per frame, %+.1f %%\n", (farm - one) / 12, 100 * (farm - one) / one
  printf "  rendering alone (the renders own per-frame times): %.2f s on one machine,\n", own
  printf "    %.2f s inside the tasks; so the farm itself (checks, sbatch, scheduling,\n", inside
  printf "    task starts) adds %+.3f s per frame, %+.1f %% of a frame\n", ((farm - inside) - (one - own)) / 12, 100 * ((farm - inside) - (one - own)) / own
}'
