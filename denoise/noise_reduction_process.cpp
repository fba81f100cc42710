// The NoiseReduction filter's per-pixel work: the Render filter multiplied a
// sampled, hence noisy, light factor into every recorded pixel. This pass
// recomposes each such pixel from its colour before the shadow and the mean
// light factor of the neighbours that lie on the same surface: similar
// normal, close to the centre's tangent plane, similar shadow strength, and
// inside a disc around the centre.
#include <algorithm>
#include <cmath>
#include <cstdint>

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

private:
  // Far above the few units of rounding of either form of the test.
  static constexpr double kSlopeMargin = 1e-9;
  // Where squares and their products neither underflow nor overflow.
  static constexpr double kMinSquare = 1e-100, kMaxSquare = 1e100;

  Vec3 normal_;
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

// The tests of a recorded neighbour at offset (dx, dy) from the centre,
// inside the disc: strength, normal and slope, cheapest first (they have no
// side effects). Pixels in the centre's row or column skip the slope test.
bool accepted(const StInfo &st, const Centre &c, int n, int64_t dx, int64_t dy,
              const Tolerances &tol, const SlopeTest &slope) {
  if (!(std::fabs(double(st.buff4[n]) - double(c.strength)) <=
        kStrengthTolerance))
    return false;
  if (!(1.0 - dot(c.normal, st.buff3[n]) <= tol.normal))
    return false;
  return dx == 0 || dy == 0 || slope.passes(st.buff2[n] - c.position);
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

struct LightSum {
  Vec3 sum;
  int64_t count = 0;
};

// Sums the light factor of every accepted neighbour within radius of the
// centre, the window cut to the record. Reads the buffers only.
LightSum sumNeighbourLight(const StInfo &st, const Centre &c, int radius,
                           const Tolerances &tol) {
  const int64_t r = radius;
  const int64_t discRadiusSq = (r + 1) * (r + 1);
  const int row0 = int(std::max<int64_t>(0, c.y - r));
  const int row1 = int(std::min<int64_t>(st.height - 1, c.y + r));
  const int col0 = int(std::max<int64_t>(0, c.x - r));
  const int col1 = int(std::min<int64_t>(st.width - 1, c.x + r));
  const SlopeTest slope(c.normal, tol.slope);
  LightSum light;
  for (int row = row0; row <= row1; ++row) {
    // The disc test, (column - x)^2 + (row - y)^2 <= (R + 1)^2, as the
    // columns of this row that pass it.
    const int64_t dy = row - c.y;
    const int64_t halfWidth = integerSqrt(discRadiusSq - dy * dy);
    const int first = int(std::max<int64_t>(col0, c.x - halfWidth));
    const int last = int(std::min<int64_t>(col1, c.x + halfWidth));
    for (int col = first; col <= last; ++col) {
      const int n = st.index(col, row);
      if (st.buff1[n] == LWITEM_NULL ||
          !accepted(st, c, n, col - c.x, dy, tol, slope))
        continue;
      const Float3 &f = st.buff7[n];
      light.sum += Vec3{f.r, f.g, f.b};
      ++light.count;
    }
  }
  return light;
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
