// The four-lane way of summing the NoiseReduction filter's neighbours: each
// row of the disc in groups of four neighbours, tested side by side in the
// lanes of AVX registers, their light factors added one by one in row order.
// Only run where the processor has AVX (widestNeighbourLanes()).
#include "denoise/four_lanes.h"

#if UMBRAFOLD_FOUR_LANES
namespace umbrafold {

namespace {

// The centre's values and the tolerances, in all four lanes.
struct QuadTests {
  const NeighbourTests &single; // the buffers, and undecided slopes
  Lanes4 centreNormal, centrePosition;
  __m256d centreStrength, signBit, strengthTolerance, ones, normalTolerance;
  __m256d acceptBelow, rejectAbove, minSquare, maxSquare;
};

UMBRAFOLD_AVX QuadTests quadTests(const NeighbourTests &single) {
  return {single,
          allLanes(single.centreNormal),
          allLanes(single.centrePosition),
          _mm256_set1_pd(single.centreStrength),
          _mm256_set1_pd(-0.0),
          _mm256_set1_pd(kStrengthTolerance),
          _mm256_set1_pd(1.0),
          _mm256_set1_pd(single.normalTolerance),
          _mm256_set1_pd(single.slope.acceptBelow()),
          _mm256_set1_pd(single.slope.rejectAbove()),
          _mm256_set1_pd(SlopeTest::kMinSquare),
          _mm256_set1_pd(SlopeTest::kMaxSquare)};
}

// The exact slope test, one by one, of the group's lanes in `lanes`, as
// lane bits: for the few that the squared form leaves undecided. Kept out
// of line, so that the loops around keep their registers.
[[gnu::noinline]] int exactSlopesPass(const NeighbourTests &single, int n,
                                      int lanes) {
  int passed = 0;
  for (; lanes; lanes &= lanes - 1) {
    const int lane = __builtin_ctz(unsigned(lanes));
    if (single.slopePasses(n + lane))
      passed |= 1 << lane;
  }
  return passed;
}

// The slope test of the group at n for the lanes in `lanes`, as lane bits:
// the squared form side by side, and the exact test for the lanes it leaves
// undecided, as SlopeTest::passes() does.
UMBRAFOLD_AVX_INLINE int slopePassesQuad(const QuadTests &t, int n, int lanes) {
  if (!t.single.slope.quick())
    return exactSlopesPass(t.single, n, lanes);
  const Lanes4 offset = quadAt(t.single.positions + n) - t.centrePosition;
  const __m256d lengthSq = dotLanes(offset, offset);
  const __m256d along = dotLanes(t.centreNormal, offset);
  const __m256d alongSq = _mm256_mul_pd(along, along);
  const __m256d inRange = _mm256_and_pd(lanesAtLeast(lengthSq, t.minSquare),
                                        lanesAtMost(lengthSq, t.maxSquare));
  const int passed =
      lanes & laneBits(_mm256_and_pd(
                  inRange, lanesAtMost(alongSq, _mm256_mul_pd(t.acceptBelow,
                                                              lengthSq))));
  if (passed == lanes) // inside a surface, mostly
    return passed;
  const int reject = laneBits(_mm256_and_pd(
      inRange, lanesAtLeast(alongSq, _mm256_mul_pd(t.rejectAbove, lengthSq))));
  const int undecided = lanes & ~(passed | reject);
  return undecided ? passed | exactSlopesPass(t.single, n, undecided) : passed;
}

// NeighbourTests::accepts() for the group of neighbours at n .. n + 3, the
// first at column offset dx from the centre, for the lanes in `valid`: the
// lanes accepted, as lane bits. Sloped says the group is off the centre's
// row; there the lane on the centre's column skips the slope test.
template <bool Sloped>
UMBRAFOLD_AVX_INLINE int acceptsQuad(const QuadTests &t, int n, int valid,
                                     int64_t dx) {
  const __m128i objects =
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.single.objects + n));
  const int unrecorded = _mm_movemask_ps(
      _mm_castsi128_ps(_mm_cmpeq_epi32(objects, _mm_setzero_si128())));
  const int recorded = valid & ~unrecorded;
  if (!recorded)
    return 0;
  // |s - s0| with the sign bit cleared, as fabs() does, NaN included.
  const __m256d strengthGap = _mm256_andnot_pd(
      t.signBit,
      _mm256_sub_pd(widenedQuad(t.single.strengths + n), t.centreStrength));
  const __m256d strengthNear = lanesAtMost(strengthGap, t.strengthTolerance);
  const __m256d normalNear =
      lanesAtMost(_mm256_sub_pd(t.ones, dotLanes(t.centreNormal,
                                                 quadAt(t.single.normals + n))),
                  t.normalTolerance);
  const int accepted =
      recorded & laneBits(_mm256_and_pd(strengthNear, normalNear));
  if constexpr (!Sloped) {
    return accepted;
  } else {
    const uint64_t centreLane = uint64_t(-dx);
    const int onColumn = int(centreLane < 4) << (centreLane & 3);
    const int sloped = accepted & ~onColumn;
    return accepted & ~(sloped & ~slopePassesQuad(t, n, sloped));
  }
}

// For each of the sixteen sets of lane bits, four masks: the k-th keeps all
// four lanes where lane k is in the set and clears them where it is not.
// They keep a lane's light factor or turn it into +0.0.
struct KeepMasks {
  alignas(32) uint64_t lanes[16][4][4];
};
constexpr KeepMasks keepMasks() {
  KeepMasks m{};
  for (int set = 0; set < 16; ++set)
    for (int k = 0; k < 4; ++k)
      for (int lane = 0; lane < 4; ++lane)
        m.lanes[set][k][lane] = set >> k & 1 ? ~uint64_t(0) : 0;
  return m;
}
constexpr KeepMasks kKeep = keepMasks();

UMBRAFOLD_AVX_INLINE __m256d keptIf(const uint64_t *mask, __m256d v) {
  return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_load_si256(
                              reinterpret_cast<const __m256i *>(mask))));
}

// Adds the light factors of the group at `lights` to sum (r, g, b and a lane
// of no meaning), one by one in lane order; a lane not in `accepted` adds
// +0.0, which leaves the sum as it is: it starts at +0.0, so it is never
// -0.0. Every read stays inside the group, and no lane takes a branch.
UMBRAFOLD_AVX_INLINE __m256d addLights(__m256d sum, const Float3 *lights,
                                       int accepted) {
  const float *f = &lights->r;
  const uint64_t(*keep)[4] = kKeep.lanes[accepted];
  sum = _mm256_add_pd(sum, keptIf(keep[0], widenedQuad(f)));
  sum = _mm256_add_pd(sum, keptIf(keep[1], widenedQuad(f + 3)));
  sum = _mm256_add_pd(sum, keptIf(keep[2], widenedQuad(f + 6)));
  // The last lane's three floats end the group: read the four that end
  // there and turn them to r, g, b first.
  const __m128 last = _mm_loadu_ps(f + 8);
  return _mm256_add_pd(
      sum, keptIf(keep[3], _mm256_cvtps_pd(_mm_shuffle_ps(
                               last, last, _MM_SHUFFLE(0, 3, 2, 1)))));
}

// The number of lanes in a group's lane bits.
constexpr int kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The accepted neighbours of the group at index n (column offset dx from
// the centre), of the lanes in `valid`, added to sum and count.
template <bool Sloped>
UMBRAFOLD_AVX_INLINE void addGroup(const QuadTests &t, int n, int valid,
                                   int64_t dx, __m256d &sum, int64_t &count) {
  const int accepted = acceptsQuad<Sloped>(t, n, valid, dx);
  if (accepted) {
    sum = addLights(sum, t.single.lights + n, accepted);
    count += kLaneCount[accepted];
  }
}

// One row of the disc in groups of four, added to sum and count. The last
// group, where fewer than four columns are left, is moved back to end at
// the record's edge if it would run past it, its lanes before the row's
// columns left out.
template <bool Sloped>
UMBRAFOLD_AVX_INLINE void addRow(const QuadTests &t, const StInfo &st,
                                 const DiscRow &row, int centreX, __m256d &sum,
                                 int64_t &count) {
  const int rowStart = st.index(0, row.row);
  int col = row.first;
  for (; col + 3 <= row.last; col += 4)
    addGroup<Sloped>(t, rowStart + col, 0xF, col - centreX, sum, count);
  if (col > row.last)
    return;
  const int group = std::min(col, st.width - 4);
  const int valid = ((1 << (row.last - col + 1)) - 1) << (col - group);
  addGroup<Sloped>(t, rowStart + group, valid, group - centreX, sum, count);
}

// The lanes of the eight floats at f that differ from those of v, a NaN
// included.
UMBRAFOLD_AVX_INLINE int differingLanes(const float *f, __m256 v) {
  return _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(f), v, _CMP_NEQ_UQ));
}

} // namespace

UMBRAFOLD_AVX LightSum sumNeighbourLightFour(const StInfo &st,
                                             const NeighbourCentre &c,
                                             int radius,
                                             const NeighbourTolerances &tol) {
  const NeighbourTests single(st, c, tol);
  const QuadTests tests = quadTests(single);
  __m256d sum = _mm256_setzero_pd();
  int64_t count = 0;
  DiscRows rows(st, c, radius);
  for (DiscRow row; rows.next(row);) {
    if (row.dy == 0)
      addRow<false>(tests, st, row, c.x, sum, count);
    else
      addRow<true>(tests, st, row, c.x, sum, count);
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, sum);
  return {Vec3{lanes[0], lanes[1], lanes[2]}, count};
}

UMBRAFOLD_AVX bool discLightIsFour(const StInfo &st, const NeighbourCentre &c,
                                   int radius, float value) {
  const __m256 v = _mm256_set1_ps(value);
  DiscRows rows(st, c, radius);
  for (DiscRow row; rows.next(row);) {
    const std::span<const float> floats = rowLights(st, row);
    if (floats.size() < 8) {
      if (!allEqual(floats, value))
        return false;
      continue;
    }
    // Eight at a time, the last eight ending where the row does.
    const float *f = floats.data(), *end = f + floats.size();
    for (; end - f > 8; f += 8)
      if (differingLanes(f, v))
        return false;
    if (differingLanes(end - 8, v))
      return false;
  }
  return true;
}

} // namespace umbrafold
#endif
