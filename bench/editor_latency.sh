#!/usr/bin/env bash
# The editor's latency on the demo: from a change at the Render panel (the
# Spot light's size) to the first refreshed picture (the quick pass) and to
# the full frame, through umbrafold edit's scripted path on a virtual
# display, against umbrafold render's time for the same frame. The two run
# in turns, on the same number of render threads, and each figure is the
# median of the runs; the ratio is taken run by run.
#   bench/editor_latency.sh BUILD_DIR [--runs N] [--threads N]
# Needs xvfb-run (scripts/deps installs it).
set -euo pipefail

build=$(cd "$1" && pwd)
shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
runs=5
threads=2
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (scripts/deps)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/scenes/demo.scene" "$work/"
cp -r "$source_dir/scenes/models" "$work/"

# The first frame is left to finish, so that the change meets an idle
# machine; then the change, and the wait for its full frame.
cat >"$work/change.txt" <<SCRIPT
wait
open Render
do pick Spot
do set light size=0.5
wait
save $work/changed.scene
SCRIPT

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

pictures=() fulls=() renders=() ratios=()
for ((i = 1; i <= runs; i++)); do
  edit=$(xvfb-run -a -s '-screen 0 1280x720x24' \
    "$build/umbrafold" edit "$work/demo.scene" --threads "$threads" \
    --script "$work/change.txt")
  # The second wait's line: the change's figures.
  line=$(grep 'frame done' <<<"$edit" | tail -n 1)
  picture=$(awk '{ print $3 }' <<<"$line")
  full=$(awk '{ print $9 }' <<<"$line")
  render=$("$build/umbrafold" render "$work/changed.scene" --threads "$threads" \
    --progress none -o "$work/render.png" | awk '/s per frame/ { print $1 }')
  pictures+=("$picture") fulls+=("$full") renders+=("$render")
  ratios+=("$(awk -v a="$full" -v b="$render" 'BEGIN { print a / b }')")
  echo "run $i: first picture $picture s, full frame $full s, render $render s"
done
echo
echo "median of $runs runs, $threads render threads, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg):"
printf 'change to the first picture: %.0f ms (goal <= 100 ms)\n' \
  "$(awk -v s="$(median "${pictures[@]}")" 'BEGIN { print s * 1000 }')"
printf 'change to the full frame: %.2f s; umbrafold render: %.2f s; ratio %.3f (goal <= 1.05)\n' \
  "$(median "${fulls[@]}")" "$(median "${renders[@]}")" "$(median "${ratios[@]}")"
