#!/usr/bin/env bash
# The farm's overhead: the same 12-frame sequence rendered on one machine
# (umbrafold render --frames) and through a one-node Slurm cluster
# (umbrafold farm submit, chunks of --chunk frames, each task on every core),
# so the difference is what the farm adds per frame (submission, scheduling,
# each task's start and scene load), not a speed-up.
#   bench/farm_overhead.sh BUILD_DIR [SCENE] [--chunk N] [render options...]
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
chunk=4
if [ "${1:-}" = --chunk ]; then
  chunk=$2
  shift 2
fi
look=("$@")
[ ${#look[@]} -gt 0 ] || look=(--size 240x135 --level 3)
: "${SLURM_CONF:?start scripts/local-cluster and export SLURM_CONF first}"
cpus=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

start=$(now)
"$build/umbrafold" render "$scene" --frames 1-12 -o "$work/one/f.png" \
  --progress none "${look[@]}" >/dev/null
one=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

start=$(now)
job=$("$build/umbrafold" farm submit "$scene" --frames 1-12 --chunk "$chunk" \
  --cpus "$cpus" -o "$work/farm/f.png" "${look[@]}" |
  sed -n 's/^submitted job \([0-9]*\):.*/\1/p')
while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do sleep 0.05; done
farm=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

for f in "$work"/one/f-*.png; do
  cmp -s "$f" "$work/farm/$(basename "$f")" || {
    echo "the farm's $(basename "$f") differs from one machine's" >&2
    exit 1
  }
done
awk -v one="$one" -v farm="$farm" -v cpus="$cpus" -v chunk="$chunk" \
  -v scene="$(basename "$scene")" -v look="${look[*]}" 'BEGIN {
  printf "measured on a loaded, shared machine (%s cores), %s, %s\n", cpus, scene, look
  printf "  one machine:   %6.2f s  (%.3f s per frame)\n", one, one / 12
  printf "  local cluster: %6.2f s  (%.3f s per frame, chunks of %s)\n", farm, farm / 12, chunk
  printf "  overhead:      %+.3f s per frame, %+.1f %%\n", (farm - one) / 12, 100 * (farm - one) / one
}'
