#!/usr/bin/env bash
# umbrafold farm on a real Slurm cluster (scripts/local-cluster, SLURM_CONF
# set): a sequence in chunks and a frame in bands give the very files one
# machine renders; a task cancelled halfway leaves no broken frame and
# resume completes the sequence; a scene that does not load, or that names
# a missing image, is refused before anything is submitted.
#   tests/cli/farm_cluster_check.sh BUILD_DIR
# Frames are tiny (64x48, sampling level 1), so that it all takes a minute.
set -euo pipefail

build=$(cd "$1" && pwd)
tool="$build/umbrafold"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
: "${SLURM_CONF:?start scripts/local-cluster and export SLURM_CONF first}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pass() { echo "ok: $*"; }

# A work folder whose name a careless script would split or run.
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
work="$top/farm work's \$HOME \"dir\""
mkdir -p "$work/scene"
cp -r "$source_dir/scenes/models" "$source_dir/scenes/images" "$work/scene/"
# The demo scene ("Animation" sampling, NoiseReduction on), its knot turning
# over frames 1 to 6.
sed 's/{ Key 0 { Position 0 0 0.6 } { Rotation 0.3 0 0 } }/& { Key 0.2 { Position 0 0 0.9 } { Rotation 1.2 0 0 } }/' \
  "$source_dir/scenes/demo.scene" >"$work/scene/shot.scene"
grep -q 'Key 0.2' "$work/scene/shot.scene" || fail "could not animate the demo scene"
scene="$work/scene/shot.scene"
look=(--size 64x48 --level 1 --aa 1)

# Waits until Slurm has finished with every job given, as a list "A,B".
wait_jobs() {
  for ((i = 0; i < 600; i++)); do
    [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  fail "jobs $1 did not finish"
}

# The job numbers "submitted job N" lines name, as a list "A,B".
jobs_of() { sed -n 's/^submitted job \([0-9]*\):.*/\1/p' <<<"$1" | paste -sd,; }

same_files() { # what, reference, candidate
  cmp -s "$2" "$3" || fail "$1: $3 differs from the one-machine render $2"
}

# -- one machine, the reference ---------------------------------------------
"$tool" render "$scene" --frames 1-6 -o "$work/ref/frame.png" "${look[@]}" \
  --progress none >/dev/null
"$tool" render "$scene" --frame 3 -o "$work/ref/whole.png" "${look[@]}" \
  --progress none >/dev/null

# -- a sequence in 3 chunks --------------------------------------------------
out=$(cd "$work" && "$tool" farm submit "$scene" --frames 1-6 --chunk 2 \
  -o "$work/seq/frame.png" "${look[@]}")
job=$(jobs_of "$out")
[ -n "$job" ] || fail "submit printed no job: $out"
grep -q 'frames 1-6 in 3 tasks' <<<"$out" || fail "not 3 chunks: $out"
wait_jobs "$job"
for f in 1 2 3 4 5 6; do
  n=$(printf %04d "$f")
  same_files "chunked sequence" "$work/ref/frame-$n.png" "$work/seq/frame-$n.png"
done
status=$("$tool" farm status "$job")
grep -q 'done 3, failed 0, cancelled 0' <<<"$status" || fail "status: $status"
grep -q 'frames missing: none' <<<"$status" || fail "status: $status"
grep -q "frames 3-4 on $(hostname -s)" "$work"/seq/frame.farm-logs/"$job"-1.log ||
  fail "the task log does not name the frames and node"
pass "6 frames in 3 chunks equal the one-machine render, bit for bit"

# -- one frame in 4 bands ----------------------------------------------------
out=$("$tool" farm submit "$scene" --frame 3 --bands 4 -o "$work/big/whole.png" \
  "${look[@]}")
wait_jobs "$(jobs_of "$out")"
same_files "frame in bands" "$work/ref/whole.png" "$work/big/whole.png"
pass "a frame in 4 bands assembles to the whole-frame render, bit for bit"

# -- a task cancelled halfway, then resume -----------------------------------
slow=(--size 160x120 --level 2 --aa 1)
"$tool" render "$scene" --frames 1-6 -o "$work/ref2/frame.png" "${slow[@]}" \
  --progress none >/dev/null
out=$("$tool" farm submit "$scene" --frames 1-6 --chunk 6 \
  -o "$work/cut/frame.png" "${slow[@]}")
job=$(jobs_of "$out")
for ((i = 0; i < 600; i++)); do
  [ -e "$work/cut/frame-0002.png" ] && break
  sleep 0.05
done
scancel "$job"
wait_jobs "$job"
[ ! -e "$work/cut/frame-0006.png" ] || fail "the task ended before it was cancelled"
for f in "$work"/cut/*.png; do
  same_files "a frame left by a cancelled task" "$work/ref2/$(basename "$f")" "$f"
done
leftovers=$(find "$work/cut" -name '*.tmp')
[ -z "$leftovers" ] || echo "note: temporary files left by the kill: $leftovers"
status=$("$tool" farm status "$job")
grep -q 'cancelled 1' <<<"$status" || fail "status after scancel: $status"
grep -q 'frames missing: [0-9]' <<<"$status" || fail "status after scancel: $status"
out=$("$tool" farm resume "$scene" --frames 1-6 --chunk 6 \
  -o "$work/cut/frame.png" "${slow[@]}")
wait_jobs "$(jobs_of "$out")"
for f in 1 2 3 4 5 6; do
  n=$(printf %04d "$f")
  same_files "resumed sequence" "$work/ref2/frame-$n.png" "$work/cut/frame-$n.png"
done
out=$("$tool" farm resume "$scene" --frames 1-6 -o "$work/cut/frame.png" "${slow[@]}")
grep -q 'nothing to submit' <<<"$out" || fail "a second resume submitted: $out"
pass "a cancelled task leaves whole frames only; resume completes the sequence"

# -- refused before anything is submitted ------------------------------------
before=$(squeue -h | wc -l)
echo '{ Scene { Version 1 } { Settings { FrameSize 64 48 } ' >"$work/scene/broken.scene"
if out=$("$tool" farm submit "$work/scene/broken.scene" --frames 1-2 \
  -o "$work/no/frame.png" 2>&1); then
  fail "a scene that does not load was submitted"
fi
grep -qF "broken.scene" <<<"$out" || fail "the refusal does not name the scene: $out"
sed 's|^  { Settings|  { Image "gone" "images/gone.png" }\n  { Settings|' \
  "$scene" >"$work/scene/gone.scene"
if out=$("$tool" farm submit "$work/scene/gone.scene" --frames 1-2 \
  -o "$work/no/frame.png" 2>&1); then
  fail "a scene with a missing image was submitted"
fi
grep -qF "gone.png" <<<"$out" || fail "the refusal does not name the image: $out"
[ ! -e "$work/no" ] || fail "a refused job wrote files"
[ "$(squeue -h | wc -l)" = "$before" ] || fail "a refused job reached Slurm"
pass "a broken scene and a missing image are refused before submitting"
