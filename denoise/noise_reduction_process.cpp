// The NoiseReduction filter's per-pixel work: the Render filter multiplied a
// sampled, hence noisy, light factor into every recorded pixel. This pass
// recomposes each such pixel from its colour before the shadow and the mean
// light factor of the neighbours that lie on the same surface: similar
// normal, close to the centre's tangent plane, similar shadow strength, and
// inside a disc around the centre.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "denoise/double_lanes.h"
#include "denoise/noise_reduction_filter.h"
#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "module/render_memory.h"
#include "shadow/view_projection.h"

namespace umbrafold {

namespace {

// How far a recorded spot's camera depth may lie from the finished pixel's.
constexpr double kDepthTolerance = 0.001;
// How far a neighbour's shadow strength may lie from the centre's.
constexpr double kStrengthTolerance = 0.1;

// A pixel position rounded to the nearest column or row, clamped into
// 0 .. size - 1. The host's positions lie inside the frame; anything else,
// below zero included, is kept inside the record.
int pixelCoord(double position, int size) {
  const double rounded = position + 0.5;
  if (!(rounded >= 1.0)) // also catches NaN
    return 0;
  if (rounded >= double(size))
    return size - 1;
  return int(rounded);
}

// What the neighbours are compared with.
struct Centre {
  int x, y, index;
  Vec3 position;
  Vec3 normal; // as stored, not normalised
  float strength;
};

struct Tolerances {
  double normal;
  double slope;
};

// The slope test |dot(n, normalized(d))| <= tolerance, decided without a
// square root or a division wherever the squared comparison leaves no doubt:
// the rounding of either form stays far inside kSlopeMargin, relative to
// |n|^2 |d|^2. Cases within the margin, and vectors too small or too large
// for squares to keep their precision, take the exact test.
class SlopeTest {
public:
  SlopeTest(const Vec3 &normal, double tolerance)
      : normal_(normal), tolerance_(tolerance), normalSq_(dot(normal, normal)) {
    const double tolSq = tolerance * tolerance;
    const double margin = kSlopeMargin * normalSq_;
    quick_ = tolerance >= 0.0 && std::isfinite(tolSq) &&
             normalSq_ >= kMinSquare && normalSq_ <= kMaxSquare;
    acceptBelow_ = tolSq - margin;
    rejectAbove_ = tolSq + margin;
#if UMBRAFOLD_DOUBLE_LANES
    lanes_ = {bothLanes(normal_), _mm_set1_pd(acceptBelow_),
              _mm_set1_pd(rejectAbove_), _mm_set1_pd(kMinSquare),
              _mm_set1_pd(kMaxSquare)};
#endif
  }

  bool passes(const Vec3 &offset) const {
    if (quick_) {
      const double lengthSq = dot(offset, offset);
      if (lengthSq >= kMinSquare && lengthSq <= kMaxSquare) {
        const double along = dot(normal_, offset);
        const double alongSq = along * along;
        if (alongSq <= acceptBelow_ * lengthSq)
          return true;
        if (alongSq >= rejectAbove_ * lengthSq)
          return false;
      }
    }
    return std::fabs(dot(normal_, normalized(offset))) <= tolerance_;
  }

#if UMBRAFOLD_DOUBLE_LANES
  // The quick form of passes() for two offsets, one per lane: the lanes it
  // accepts and those it rejects, as lane bits. Each lane does the single
  // test's operations in the same order. A lane in neither takes passes().
  struct PairVerdict {
    int accepted = 0, rejected = 0;
  };
  PairVerdict quickPair(const Lanes3 &offset) const {
    if (!quick_)
      return {};
    const __m128d lengthSq = dotLanes(offset, offset);
    const __m128d along = dotLanes(lanes_.normal, offset);
    const __m128d alongSq = _mm_mul_pd(along, along);
    const __m128d inRange =
        _mm_and_pd(_mm_cmpge_pd(lengthSq, lanes_.minSquare),
                   _mm_cmple_pd(lengthSq, lanes_.maxSquare));
    const __m128d accept =
        _mm_cmple_pd(alongSq, _mm_mul_pd(lanes_.acceptBelow, lengthSq));
    const __m128d reject =
        _mm_cmpge_pd(alongSq, _mm_mul_pd(lanes_.rejectAbove, lengthSq));
    return {_mm_movemask_pd(_mm_and_pd(inRange, accept)),
            _mm_movemask_pd(_mm_and_pd(inRange, reject))};
  }
#endif

private:
  // Far above the few units of rounding of either form of the test.
  static constexpr double kSlopeMargin = 1e-9;
  // Where squares and their products neither underflow nor overflow.
  static constexpr double kMinSquare = 1e-100, kMaxSquare = 1e100;

  Vec3 normal_;
#if UMBRAFOLD_DOUBLE_LANES
  // The values above, in both lanes.
  struct {
    Lanes3 normal;
    __m128d acceptBelow, rejectAbove, minSquare, maxSquare;
  } lanes_;
#endif
  double tolerance_;
  double normalSq_;
  bool quick_ = false;
  double acceptBelow_ = 0.0, rejectAbove_ = 0.0;
};

// Whether the record at the pixel is the surface the finished pixel shows.
bool recordVisible(const StInfo &st, const Centre &c, const LWPixelAccess &pa) {
  const LWSceneInfo *scene = hostServices().sceneInfo;
  if (st.buff1[c.index] == LWITEM_NULL || !scene || !scene->renderCamera)
    return false;
  float depth = 0.0f;
  pa.getVal(LWBUF_DEPTH, 1, &depth);
  const LWItemID camera = scene->renderCamera(currentRenderTime());
  const double recorded = cameraDepth(camera, c.position);
  return std::fabs(depth - recorded) <= kDepthTolerance;
}

// The largest m >= 0 with m * m <= value (value >= 0).
int64_t integerSqrt(int64_t value) {
  int64_t m = int64_t(std::sqrt(double(value)));
  while (m > 0 && m * m > value)
    --m;
  while ((m + 1) * (m + 1) <= value)
    ++m;
  return m;
}

// The largest m >= 0 with m * m + dy * dy <= radiusSq (which is at least
// dy * dy), from a guess: rows next to each other mostly have half widths
// a step or two apart, so most rows of the disc cost no square root.
int64_t discHalfWidth(int64_t dy, int64_t radiusSq, int64_t guess) {
  const int64_t limit = radiusSq - dy * dy;
  int64_t m = guess;
  for (int step = 0; step < 4 && m >= 0; ++step) {
    if (m * m > limit)
      --m;
    else if ((m + 1) * (m + 1) <= limit)
      ++m;
    else
      return m;
  }
  return integerSqrt(limit);
}

struct LightSum {
  Vec3 sum;
  int64_t count = 0;
};

// The record's buffers that the neighbour tests read, and the centre's
// values they compare with, held in locals: the compiler then keeps the
// running sums in registers instead of reloading the buffers' addresses and
// storing the sums for every neighbour.
class NeighbourTests {
public:
  NeighbourTests(const StInfo &st, const Centre &c, const Tolerances &tol)
      : objects_(st.buff1), positions_(st.buff2), normals_(st.buff3),
        strengths_(st.buff4), centreNormal_(c.normal),
        centrePosition_(c.position), centreStrength_(double(c.strength)),
        normalTolerance_(tol.normal), slope_(c.normal, tol.slope) {}

  // Whether the neighbour at index n, at offset (dx, dy) from the centre
  // inside the disc, is recorded and passes the tests: strength, normal and
  // slope, cheapest first (they have no side effects). Pixels in the
  // centre's row or column skip the slope test.
  bool accepts(int n, int64_t dx, int64_t dy) const {
    if (objects_[n] == LWITEM_NULL)
      return false;
    if (!(std::fabs(double(strengths_[n]) - centreStrength_) <=
          kStrengthTolerance))
      return false;
    if (!(1.0 - dot(centreNormal_, normals_[n]) <= normalTolerance_))
      return false;
    return dx == 0 || dy == 0 || slope_.passes(positions_[n] - centrePosition_);
  }

#if UMBRAFOLD_DOUBLE_LANES
  // accepts() for the neighbours at n and n + 1, at offsets (dx, dy) and
  // (dx + 1, dy), as lane bits (bit 0 for n). Each lane does the single
  // test's operations in the same order, so the verdicts are the same; only
  // slopes too close to call without the exact test take it one by one.
  int acceptsPair(int n, int64_t dx, int64_t dy) const {
    const int recorded = int(objects_[n] != LWITEM_NULL) |
                         int(objects_[n + 1] != LWITEM_NULL) << 1;
    if (!recorded)
      return 0;
    // |s - s0| <= t as -t <= s - s0 <= t: the same verdict, NaN included.
    const __m128d strengthGap =
        _mm_sub_pd(widenedPair(strengths_ + n), lanes_.centreStrength);
    const __m128d strengthNear =
        _mm_and_pd(_mm_cmple_pd(strengthGap, lanes_.strengthAbove),
                   _mm_cmpge_pd(strengthGap, lanes_.strengthBelow));
    const __m128d normalNear =
        _mm_cmple_pd(_mm_sub_pd(lanes_.one, dotLanes(lanes_.centreNormal,
                                                     pairAt(normals_ + n))),
                     lanes_.normalTolerance);
    const int accepted =
        recorded & _mm_movemask_pd(_mm_and_pd(strengthNear, normalNear));
    // The centre's row skips the slope test, and so does its column: the
    // first lane at dx = 0, the second at dx = -1.
    const int onColumn = dx == 0 ? 1 : dx == -1 ? 2 : 0;
    const int sloped = dy == 0 ? 0 : accepted & ~onColumn;
    if (!sloped)
      return accepted;
    return accepted & ~(sloped & ~slopePassesPair(n, sloped));
  }
#endif

private:
#if UMBRAFOLD_DOUBLE_LANES
  // The slope test of the pair's lanes in `lanes`, as lane bits.
  int slopePassesPair(int n, int lanes) const {
    const SlopeTest::PairVerdict quick =
        slope_.quickPair(pairAt(positions_ + n) - lanes_.centrePosition);
    int passed = quick.accepted;
    const int undecided = lanes & ~(quick.accepted | quick.rejected);
    for (int lane = 0; lane < 2; ++lane)
      if (undecided & (1 << lane) &&
          slope_.passes(positions_[n + lane] - centrePosition_))
        passed |= 1 << lane;
    return passed;
  }
#endif

  const LWItemID *objects_;
  const Vec3 *positions_;
  const Vec3 *normals_;
  const float *strengths_;
  Vec3 centreNormal_, centrePosition_;
  double centreStrength_;
  double normalTolerance_;
  SlopeTest slope_;
#if UMBRAFOLD_DOUBLE_LANES
  // The values above, in both lanes.
  struct {
    Lanes3 centreNormal, centrePosition;
    __m128d centreStrength, strengthAbove, strengthBelow, one, normalTolerance;
  } lanes_ = {bothLanes(centreNormal_),         bothLanes(centrePosition_),
              _mm_set1_pd(centreStrength_),     _mm_set1_pd(kStrengthTolerance),
              _mm_set1_pd(-kStrengthTolerance), _mm_set1_pd(1.0),
              _mm_set1_pd(normalTolerance_)};
#endif
};

// Sums the light factor of every accepted neighbour within radius of the
// centre, the window cut to the record. Reads the buffers only. The
// neighbours of a row are tested in pairs; the sums are taken in row order
// all the same.
LightSum sumNeighbourLight(const StInfo &st, const Centre &c, int radius,
                           const Tolerances &tol) {
  const int64_t r = radius;
  const int64_t discRadiusSq = (r + 1) * (r + 1);
  const int row0 = int(std::max<int64_t>(0, c.y - r));
  const int row1 = int(std::min<int64_t>(st.height - 1, c.y + r));
  const int col0 = int(std::max<int64_t>(0, c.x - r));
  const int col1 = int(std::min<int64_t>(st.width - 1, c.x + r));
  const NeighbourTests tests(st, c, tol);
  const Float3 *lights = st.buff7;
  double sumR = 0.0, sumG = 0.0, sumB = 0.0;
  int64_t count = 0;
  auto add = [&](int n) {
    sumR += lights[n].r;
    sumG += lights[n].g;
    sumB += lights[n].b;
    ++count;
  };
  int64_t halfWidth = -1; // none yet: the first row takes the square root
  for (int row = row0; row <= row1; ++row) {
    // The disc test, (column - x)^2 + (row - y)^2 <= (R + 1)^2, as the
    // columns of this row that pass it.
    const int64_t dy = row - c.y;
    halfWidth = discHalfWidth(dy, discRadiusSq, halfWidth);
    const int first = int(std::max<int64_t>(col0, c.x - halfWidth));
    const int last = int(std::min<int64_t>(col1, c.x + halfWidth));
    int col = first;
#if UMBRAFOLD_DOUBLE_LANES
    for (; col < last; col += 2) {
      const int n = st.index(col, row);
      const int accepted = tests.acceptsPair(n, col - c.x, dy);
      if (accepted & 1)
        add(n);
      if (accepted & 2)
        add(n + 1);
    }
#endif
    for (; col <= last; ++col) {
      const int n = st.index(col, row);
      if (tests.accepts(n, col - c.x, dy))
        add(n);
    }
  }
  return {Vec3{sumR, sumG, sumB}, count};
}

} // namespace

void noiseReductionProcess(LWInstance inst, const LWPixelAccess *pa) {
  StInfo *st = getStInfo(false);
  if (!st || !pa->getVal || !pa->setRGBA)
    return;
  const NoiseReductionFilter &filter =
      *static_cast<const NoiseReductionFilter *>(inst);
  Centre c{};
  c.x = pixelCoord(pa->sx, st->width);
  c.y = pixelCoord(pa->sy, st->height);
  c.index = st->index(c.x, c.y);
  c.position = st->buff2[c.index];
  c.normal = st->buff3[c.index];
  c.strength = st->buff4[c.index];
  if (!recordVisible(*st, c, *pa))
    return;

  const int radius = std::max(filter.fpix, 1);
  const LightSum light = sumNeighbourLight(
      *st, c, radius, Tolerances{filter.norm_err, filter.dist_err});

  float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  pa->getVal(LWBUF_RED, 4, q);
  if (light.count > 0) {
    const Float3 &base = st->buff6[c.index];
    const double count = double(light.count);
    q[0] = float(base.r * light.sum.x / count);
    q[1] = float(base.g * light.sum.y / count);
    q[2] = float(base.b * light.sum.z / count);
  }
  pa->setRGBA(q);
}

} // namespace umbrafold
