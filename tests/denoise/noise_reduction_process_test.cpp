// The NoiseReduction filter's per-pixel smoothing, on a hand-filled StInfo
// record: a plane 5 m in front of a camera at the origin looking along +z.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "denoise/noise_reduction_filter.h"
#include "module/handler_callbacks.h"
#include "module/render_memory.h"
#include "tests/module/fake_pool.h"
#include "tests/shadow/fake_item_scene.h"

namespace umbrafold {
namespace {

using testing::FakeItem;
using testing::FakeItemScene;
using testing::FakePool;
using testing::HostServicesGuard;

constexpr LWItemID kCamera = 0x30000001;
constexpr LWItemID kObject = 0x10000001;
constexpr double kPlaneDepth = 5.0;
constexpr double kSpacing = 0.1; // metres between neighbouring pixels' spots
const Vec3 kFacing{0, 0, -1};    // the plane's normal, towards the camera

// The host's side of one pixel: the depth and colour it hands out, and what
// the filter wrote back. The access record carries no context, hence statics.
struct PixelHost {
  static inline float depth = 0.0f;
  static inline float colour[4] = {};
  static inline float written[4] = {};
  static inline int depthReads = 0, colourReads = 0, writes = 0;
  static inline int cameraLookups = 0;

  static void getVal(int type, int num, float *out) {
    if (type == LWBUF_DEPTH && num == 1) {
      ++depthReads;
      out[0] = depth;
    } else if (type == LWBUF_RED && num == 4) {
      ++colourReads;
      std::copy(colour, colour + 4, out);
    } else {
      ADD_FAILURE() << "unexpected getVal " << type << ", " << num;
    }
  }
  static void setRGBA(const float rgba[4]) {
    ++writes;
    std::copy(rgba, rgba + 4, written);
  }
  static LWItemID renderCamera(LWTime) {
    ++cameraLookups;
    return kCamera;
  }
  static double zoomFactor(LWItemID, LWTime) { return 3.2; }
};

class NoiseReductionProcess : public ::testing::Test {
protected:
  static constexpr int kSize = 13, kMid = 6;

  NoiseReductionProcess() {
    scene_.frameWidth = scene_.frameHeight = kSize;
    scene_.renderCamera = &PixelHost::renderCamera;
    hostServices().renderMemory = pool_.api();
    hostServices().sceneInfo = &scene_;
    hostServices().cameraInfo = &cameraInfo_;
    clearStInfo();
    st = getStInfo(false);
    fillPlane();
  }
  ~NoiseReductionProcess() override { noiseReductionDestroy(filter); }

  static Vec3 planeSpot(int x, int y) {
    return Vec3{(x - kMid) * kSpacing, (y - kMid) * kSpacing, kPlaneDepth};
  }
  int at(int x, int y) const { return st->index(x, y); }

  // Every pixel records the plane: unit normal, strength 1, white before the
  // shadow, no light.
  void fillPlane() {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const int i = at(x, y);
        st->buff1[i] = kObject;
        st->buff2[i] = planeSpot(x, y);
        st->buff3[i] = kFacing;
        st->buff4[i] = 1.0f;
        st->buff6[i] = Float3{1, 1, 1};
        st->buff7[i] = Float3{};
      }
    }
  }

  // Runs the filter on the pixel at (sx, sy) with the given depth buffer
  // value; true when it wrote the pixel.
  bool run(double sx, double sy, float depth = float(kPlaneDepth)) {
    PixelHost::depth = depth;
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    std::copy(colour, colour + 4, PixelHost::colour);
    PixelHost::writes = PixelHost::depthReads = PixelHost::colourReads = 0;
    PixelHost::cameraLookups = 0;
    LWPixelAccess access{};
    access.sx = sx;
    access.sy = sy;
    access.getVal = &PixelHost::getVal;
    access.setRGBA = &PixelHost::setRGBA;
    noiseReductionProcess(filter, &access);
    EXPECT_LE(PixelHost::writes, 1);
    return PixelHost::writes == 1;
  }

  // How many pixels the centre's average took, and whether the probe pixel
  // was among them. With white before the shadow, a light factor of blue 1
  // at the centre only and green 1 at the probe only, the output's blue is
  // 1 / count and its green is (probe counted) / count.
  struct Tally {
    long count = 0;
    bool probeCounted = false;
  };
  Tally tally(int x, int y, int px, int py) {
    for (int i = 0; i < kSize * kSize; ++i)
      st->buff7[i] = Float3{};
    st->buff7[at(x, y)].b = 1.0f;
    st->buff7[at(px, py)].g = 1.0f;
    if (!run(x, y) || !(PixelHost::written[2] > 0.0f)) {
      ADD_FAILURE() << "centre not written or not counted";
      return {};
    }
    const float *out = PixelHost::written;
    return {std::lround(1.0 / out[2]), out[1] / out[2] > 0.5f};
  }

  HostServicesGuard guard_;
  FakePool pool_;
  LWSceneInfo scene_{};
  LWCameraInfo cameraInfo_{&PixelHost::zoomFactor, nullptr};
  FakeItemScene items_{
      {{kCamera, LWI_CAMERA, {1, 0, 0}, {0, 1, 0}, kFacing * -1.0, {}}}};
  NoiseReductionFilter *filter = static_cast<NoiseReductionFilter *>(
      noiseReductionCreate(nullptr, nullptr, nullptr));
  StInfo *st = nullptr;
};

TEST_F(NoiseReductionProcess, RadiusBelowOneFiltersAThreeByThreeWindow) {
  for (int fpix : {0, -4, INT_MIN, 1}) {
    SCOPED_TRACE(fpix);
    filter->fpix = fpix;
    const Tally corner = tally(kMid, kMid, kMid + 1, kMid - 1);
    EXPECT_EQ(corner.count, 9);
    EXPECT_TRUE(corner.probeCounted);
    EXPECT_FALSE(tally(kMid, kMid, kMid + 2, kMid).probeCounted);
  }
}

TEST_F(NoiseReductionProcess, DiscOfRadiusPlusOneCutsTheCorners) {
  struct Case {
    int dx, dy;
    bool inside;
  };
  const Case cases[] = {
      {5, 5, false},  {-5, -5, false}, {5, 4, false},  {-4, 5, false},
      {5, -4, false}, {4, 4, true},    {-4, -4, true}, {5, 3, true},
      {-3, -5, true}, {5, 0, true},    {0, -5, true},  {6, 0, false},
  };
  filter->fpix = 5;
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
    const Tally t = tally(kMid, kMid, kMid + c.dx, kMid + c.dy);
    // 11 x 11 window less the 12 corner pixels of (5, 5), (5, 4), (4, 5).
    EXPECT_EQ(t.count, 109);
    EXPECT_EQ(t.probeCounted, c.inside);
  }
  // Two host reads and one camera lookup, whatever the window holds.
  EXPECT_EQ(PixelHost::depthReads, 1);
  EXPECT_EQ(PixelHost::colourReads, 1);
  EXPECT_EQ(PixelHost::cameraLookups, 1);
}

TEST_F(NoiseReductionProcess, TakesEveryPixelOfTheDiscAtEveryRadius) {
  // Against a brute-force count of the disc dx^2 + dy^2 <= (R + 1)^2 inside
  // the R window, cut to the record, at the middle, a corner and an edge.
  struct Centre {
    int x, y;
  };
  for (int radius = 1; radius <= 2 * kSize; ++radius)
    for (const Centre c : {Centre{kMid, kMid}, Centre{0, 0}, Centre{2, 11}}) {
      SCOPED_TRACE(::testing::Message()
                   << "radius " << radius << " at " << c.x << ", " << c.y);
      long expected = 0;
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          const int dx = x - c.x, dy = y - c.y;
          expected += std::abs(dx) <= radius && std::abs(dy) <= radius &&
                      dx * dx + dy * dy <= (radius + 1) * (radius + 1);
        }
      filter->fpix = radius;
      EXPECT_EQ(tally(c.x, c.y, c.x, c.y).count, expected);
    }
}

// A neighbour of the centre changed in one way, with the verdict expected.
struct NeighbourCase {
  const char *what;
  int dx, dy;
  Vec3 position; // relative to the centre's spot
  Vec3 normal;
  float strength;
  double normErr;
  bool counted;
};

Vec3 tiltedFromFacing(double cosine) {
  return Vec3{std::sqrt(1.0 - cosine * cosine), 0.0, -cosine};
}

TEST_F(NoiseReductionProcess, NeighbourTests) {
  const Vec3 above{0, -kSpacing, 0}, right{kSpacing, 0, 0},
      diagonal{kSpacing, -kSpacing, 0}, behind{0, 0, 2};
  // Offsets off the centre's tangent plane with a slope of 0.14 and 0.16.
  const Vec3 gentle = tiltedFromFacing(0.14) * 0.3;
  const Vec3 steep = tiltedFromFacing(0.16) * 0.3;
  const NeighbourCase cases[] = {
      {"same column, other plane", 0, -1, above + behind, kFacing, 1, 0.1,
       true},
      {"same row, other plane", 1, 0, right + behind, kFacing, 1, 0.1, true},
      {"diagonal, other plane", 1, -1, diagonal + behind, kFacing, 1, 0.1,
       false},
      {"diagonal, slope 0.14", 1, -1, gentle, kFacing, 1, 0.1, true},
      {"diagonal, slope 0.16", 1, -1, steep, kFacing, 1, 0.1, false},
      {"same column, other plane and normal", 0, -1, above + behind,
       Vec3{1, 0, 0}, 1, 0.1, false},
      {"normal dot 0.95", 0, -1, above, tiltedFromFacing(0.95), 1, 0.1, true},
      {"normal dot 0.85", 0, -1, above, tiltedFromFacing(0.85), 1, 0.1, false},
      {"strength 0.95", 1, 1, diagonal, kFacing, 0.95f, 0.1, true},
      {"strength 0.8", 1, 1, diagonal, kFacing, 0.8f, 0.1, false},
      {"strength 1.2", 0, 1, above, kFacing, 1.2f, 0.1, false},
      {"exact normal, no error allowed", -1, 0, -right, kFacing, 1, 0.0, true},
      {"dot 0.9999, no error allowed", -1, 0, -right, tiltedFromFacing(0.9999),
       1, 0.0, false},
      {"dot 1.5, no error allowed", -1, 0, -right, kFacing * 1.5, 1, 0.0, true},
      // An offset too short for the squared slope test takes the exact one.
      {"diagonal, on the centre's spot", -1, 1, Vec3{}, kFacing, 1, 0.1, true},
  };
  // Neighbours may be tested in pairs along a row; the radii put each probe
  // first and second in a pair, and alone at a row's end.
  for (const int radius : {1, 2, 3}) {
    filter->fpix = radius;
    fillPlane();
    const long all = tally(kMid, kMid, kMid, kMid).count;
    for (const NeighbourCase &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", radius " << radius);
      fillPlane();
      filter->norm_err = c.normErr;
      const int n = at(kMid + c.dx, kMid + c.dy);
      st->buff2[n] = planeSpot(kMid, kMid) + c.position;
      st->buff3[n] = c.normal;
      st->buff4[n] = c.strength;
      const Tally t = tally(kMid, kMid, kMid + c.dx, kMid + c.dy);
      EXPECT_EQ(t.probeCounted, c.counted);
      EXPECT_EQ(t.count, c.counted ? all : all - 1);
    }
  }
}

TEST_F(NoiseReductionProcess, SlopeToleranceOutsideTheSquaredTestsRange) {
  // A negative slope tolerance rejects every neighbour that takes the slope
  // test, an infinite one accepts them all; both are decided by the exact
  // test alone, for every neighbour of the window.
  for (const int radius : {1, 2, 3}) {
    SCOPED_TRACE(::testing::Message() << "radius " << radius);
    filter->fpix = radius;
    filter->dist_err = std::numeric_limits<double>::infinity();
    const long all = tally(kMid, kMid, kMid, kMid).count;
    EXPECT_EQ(all, radius == 1 ? 9 : radius == 2 ? 25 : 45);
    filter->dist_err = -1.0;
    EXPECT_EQ(tally(kMid, kMid, kMid, kMid).count, 4 * radius + 1);
  }
}

TEST_F(NoiseReductionProcess, UnrecordedNeighboursNeverCount) {
  filter->fpix = 1;
  for (int dx = -1; dx <= 1; ++dx)
    st->buff1[at(kMid + dx, kMid - 1)] = LWITEM_NULL;
  const Tally t = tally(kMid, kMid, kMid, kMid - 1);
  EXPECT_EQ(t.count, 6);
  EXPECT_FALSE(t.probeCounted);
}

TEST_F(NoiseReductionProcess, RecomposesCentreColourWithTheMeanLight) {
  filter->fpix = 1;
  for (int i = 0; i < kSize * kSize; ++i) {
    st->buff6[i] = Float3{7, 7, 7}; // the neighbours' colours are not used
    st->buff7[i] = Float3{9, 9, 9}; // outside the window
  }
  int k = 0;
  for (int y = kMid - 1; y <= kMid + 1; ++y)
    for (int x = kMid - 1; x <= kMid + 1; ++x, ++k)
      st->buff7[at(x, y)] = Float3{0.1f * k, 1.0f - 0.1f * k, 0.5f};
  const Float3 mean{0.4f, 0.6f, 0.5f};
  // The second colour is what the Render filter stores with "render only
  // shadows": the output is then the averaged light factor itself.
  for (const Float3 base : {Float3{0.5f, 0.25f, 2.0f}, Float3{1, 1, 1}}) {
    st->buff6[at(kMid, kMid)] = base;
    ASSERT_TRUE(run(kMid, kMid));
    EXPECT_FLOAT_EQ(PixelHost::written[0], base.r * mean.r);
    EXPECT_FLOAT_EQ(PixelHost::written[1], base.g * mean.g);
    EXPECT_FLOAT_EQ(PixelHost::written[2], base.b * mean.b);
    EXPECT_EQ(PixelHost::written[3], 0.8f); // alpha as the host gave it
  }
}

TEST_F(NoiseReductionProcess, CentreNormalIsUsedAsStored) {
  // A short normal fails even the centre's own normal test (1 - 0.25), and
  // every neighbour's (1 - 0.5): the host's colour is written back as it is.
  st->buff3[at(kMid, kMid)] = kFacing * 0.5;
  ASSERT_TRUE(run(kMid, kMid));
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(PixelHost::written[c], PixelHost::colour[c]) << c;
}

TEST_F(NoiseReductionProcess, PixelsWithoutAVisibleRecordAreNotWritten) {
  const float depth = float(kPlaneDepth);
  EXPECT_TRUE(run(kMid, kMid, depth + 0.0009f));
  EXPECT_FALSE(run(kMid, kMid, depth + 0.0011f));
  EXPECT_FALSE(run(kMid, kMid, depth - 0.0011f));
  st->buff1[at(kMid, kMid)] = LWITEM_NULL;
  EXPECT_FALSE(run(kMid, kMid));
  EXPECT_EQ(PixelHost::colourReads, 0);

  st->buff1[at(kMid, kMid)] = kObject;
  hostServices().renderMemory = nullptr; // no record to be found
  EXPECT_FALSE(run(kMid, kMid));
}

TEST_F(NoiseReductionProcess, PixelPositionIsRoundedAndClampedIntoTheRecord) {
  struct Case {
    double sx, sy;
    int x, y;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {kSize - 0.4, 2.49, kSize - 1, 2},
      {-3.0, -0.7, 0, 0},
      {-0.4, 5.5, 0, 6},
      {1e300, -1e300, kSize - 1, 0},
      {nan, 100.0, 0, kSize - 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sx << ", " << c.sy);
    // Only the expected pixel has a record, so only it can be written.
    for (int i = 0; i < kSize * kSize; ++i)
      st->buff1[i] = LWITEM_NULL;
    st->buff1[at(c.x, c.y)] = kObject;
    st->buff7[at(c.x, c.y)] = Float3{0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(run(c.sx, c.sy));
    EXPECT_EQ(PixelHost::written[0], 0.5f);
  }
}

TEST_F(NoiseReductionProcess, StaysInsideARecordSmallerThanTheFrame) {
  // The frame grew after the record was made; the record keeps its size.
  scene_.frameWidth = scene_.frameHeight = 40;
  const int last = kSize - 1;
  struct Case {
    int fpix;
    long count;
  };
  // A quarter of the radius-5 disc, and with a huge radius every pixel.
  for (const Case c : {Case{5, 33}, Case{INT_MAX, kSize * kSize}}) {
    SCOPED_TRACE(c.fpix);
    filter->fpix = c.fpix;
    for (int i = 0; i < kSize * kSize; ++i)
      st->buff7[i] = Float3{};
    st->buff7[at(last, last)] = Float3{0, 0, 1};
    ASSERT_TRUE(run(30.0, 30.0));
    EXPECT_EQ(std::lround(1.0 / PixelHost::written[2]), c.count);
  }
}

} // namespace
} // namespace umbrafold
