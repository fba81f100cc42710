// Area shadows composed into frames that the reference host really renders.
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "../support/shadow_study_fixture.h"
#include "host/images/image_file.h"
#include "host/render/pixel_filter_pass.h"
#include "host/render/ray_context.h"
#include "host/render/ray_functions.h"
#include "host/render/render_world.h"

namespace umbrafold {
namespace {

using testing::StudyRender;
using testing::StudySettings;

bool onGround(const StInfo &st, int i, const host::ShadowStudy &study) {
  return st.buff1[i] == study.ground;
}

// The mean light factor on the ground along +x at z = 0, in bins of 0.1 m
// from x = 0 to 3.
std::map<int, double> groundProfile(const StInfo &st,
                                    const host::ShadowStudy &study) {
  std::map<int, std::pair<double, int>> bins;
  for (int i = 0; i < st.width * st.height; ++i) {
    const Vec3 &p = st.buff2[i];
    if (!onGround(st, i, study) || std::fabs(p.z) > 0.1 || p.x < 0 || p.x >= 3)
      continue;
    auto &[sum, n] = bins[int(p.x * 10)];
    sum += st.buff7[i].r;
    ++n;
  }
  std::map<int, double> mean;
  for (auto &[bin, sn] : bins)
    mean[bin] = sn.first / sn.second;
  return mean;
}

// Where the profile first rises above a level, in metres.
double edgeAt(const std::map<int, double> &profile, double level) {
  for (auto &[bin, value] : profile)
    if (value > level)
      return bin / 10.0;
  return 3.0;
}

void savePicture(const host::Frame &frame, const std::string &name) {
  std::string path = ::testing::TempDir() + name;
  host::writePng(path, frame.width, frame.height, frame.rgba);
  std::printf("picture: %s\n", path.c_str());
}

TEST(AreaShadowRender, SoftShadowUnderTheBox) {
  StudyRender study(320, 240);
  host::Frame frame = study.render();
  savePicture(frame, "area_shadow_study.png");
  const StInfo *st = study.record();
  ASSERT_NE(st, nullptr);

  int umbra = 0, open = 0;
  for (int i = 0; i < st->width * st->height; ++i) {
    if (!onGround(*st, i, study.study()))
      continue;
    const Vec3 &p = st->buff2[i];
    const Float3 &f = st->buff7[i];
    if (std::hypot(p.x, p.z) < 0.2) { // right below the box
      EXPECT_LT(f.r, 0.05) << p.x << "," << p.z;
      ++umbra;
    }
    // Beyond the reach of the shadow the light square is fully open:
    // exactly 1, which needs rays that never see the ground they start on.
    if (std::fabs(p.x) > 2.0 || std::fabs(p.z) > 2.0) {
      EXPECT_EQ(f.r, 1.0f) << p.x << "," << p.z;
      EXPECT_EQ(f.g, 1.0f);
      EXPECT_EQ(f.b, 1.0f);
      ++open;
    }
  }
  EXPECT_GT(umbra, 10);
  EXPECT_GT(open, 1000);

  // Across the edge the shadow lightens steadily.
  auto profile = groundProfile(*st, study.study());
  ASSERT_GT(profile.size(), 20u);
  double previous = 0.0;
  for (auto &[bin, value] : profile) {
    EXPECT_GE(value, previous - 0.05) << "at x = " << bin / 10.0;
    previous = std::max(previous, value);
  }
  EXPECT_LT(profile.begin()->second, 0.05);
  EXPECT_EQ(profile.rbegin()->second, 1.0);
}

// Rays start exactly on the recorded spot: wherever the study stands and
// whatever its scale, ground out of the box's reach must get exactly 1, with
// plain casts and with transmission probes alike.
struct Placement {
  double scale;
  host::Vec3 offset;
  int transparent;
};
class OpenGround : public ::testing::TestWithParam<Placement> {};

TEST_P(OpenGround, StaysExactlyOpen) {
  const auto [scale, offset, transparent] = GetParam();
  StudySettings settings;
  settings.placement = {scale, offset};
  settings.transparentShadow = transparent;
  settings.level = 3;
  StudyRender study(96, 72, settings);
  study.render();
  const StInfo *st = study.record();
  int open = 0, shadowed = 0;
  for (int i = 0; i < st->width * st->height; ++i) {
    if (!onGround(*st, i, study.study()))
      continue;
    const double x = (st->buff2[i].x - offset.x) / scale;
    const double z = (st->buff2[i].z - offset.z) / scale;
    const Float3 f = st->buff7[i];
    if (std::fabs(x) > 2.0 || std::fabs(z) > 2.0) {
      ASSERT_EQ(f, (Float3{1, 1, 1})) << "at " << x << ", " << z;
      ++open;
    } else if (std::hypot(x, z) < 0.2) {
      EXPECT_LT(f.r, 0.05f);
      ++shadowed;
    }
  }
  EXPECT_GT(open, 500);
  EXPECT_GT(shadowed, 0);
}

INSTANTIATE_TEST_SUITE_P(ScalesAndPlaces, OpenGround,
                         ::testing::Values(Placement{1, {0, 0, 0}, 0},
                                           Placement{1, {0, 0, 0}, 1},
                                           Placement{1, {1e4, -3e3, 2e4}, 0},
                                           Placement{1, {1e4, -3e3, 2e4}, 1},
                                           Placement{100, {0, 0, 0}, 0},
                                           Placement{100, {-5e4, 0, 5e4}, 1},
                                           Placement{0.01, {0, 0, 0}, 1},
                                           Placement{0.01, {30, 20, -10}, 0}));

TEST(AreaShadowRender, PenumbraWidensWithTheLightSize) {
  auto width = [](double size) {
    StudySettings settings;
    settings.size = size;
    settings.level = 8;
    StudyRender study(160, 120, settings);
    study.render();
    auto profile = groundProfile(*study.record(), study.study());
    return edgeAt(profile, 0.9) - edgeAt(profile, 0.1);
  };
  const double small = width(0.5), large = width(2.0);
  EXPECT_GT(large, small + 0.2) << small << " vs " << large;
}

TEST(AreaShadowRender, AnimationModeRepeatsExactly) {
  StudyRender study(96, 72);
  host::Frame a = study.render(1);
  host::Frame b = study.render(1);
  host::Frame c = study.render(2);
  EXPECT_EQ(a.rgba, b.rgba);
  EXPECT_EQ(a.rgba, c.rgba);
}

TEST(AreaShadowRender, ComposedPixelsAreColourTimesFactor) {
  StudyRender study(96, 72);
  // The frame before the filter: the same render without area shadows.
  StudySettings off;
  off.areaShadow = false;
  study.configure(off);
  host::Frame plain = study.render();
  study.configure(StudySettings{});
  host::Frame frame = study.render();
  const StInfo *st = study.record();

  int composed = 0, darkened = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const int i = st->index(x, y);
      const float *out = frame.pixel(x, y);
      const float *before = plain.pixel(x, y);
      if (st->buff1[i] == LWITEM_NULL) {
        EXPECT_EQ(out[0], before[0]); // no record: untouched
        continue;
      }
      const Float3 c = st->buff6[i], f = st->buff7[i];
      EXPECT_EQ(c.r, before[0]);
      EXPECT_EQ(out[0], c.r * f.r);
      EXPECT_EQ(out[1], c.g * f.g);
      EXPECT_EQ(out[2], c.b * f.b);
      EXPECT_EQ(out[3], before[3]);
      ++composed;
      darkened += f.r < 1.0f;
    }
  }
  EXPECT_GT(composed, frame.width * frame.height / 2);
  EXPECT_GT(darkened, 50);
}

TEST(AreaShadowRender, ShadowsOnly) {
  StudySettings settings;
  settings.shadowsOnly = 1;
  StudyRender study(320, 240, settings);
  host::Frame frame = study.render();
  savePicture(frame, "area_shadow_study_shadows.png");
  const StInfo *st = study.record();
  int shadowed = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const int i = st->index(x, y);
      const float *out = frame.pixel(x, y);
      const Float3 f = st->buff7[i];
      EXPECT_EQ(st->buff6[i], (Float3{1, 1, 1}));
      EXPECT_EQ(out[0], f.r);
      EXPECT_EQ(out[1], f.g);
      EXPECT_EQ(out[2], f.b);
      if (st->buff1[i] == LWITEM_NULL) {
        EXPECT_EQ(out[0], 1.0f) << "white where nothing was recorded";
      }
      shadowed += out[0] < 0.5f;
    }
  }
  EXPECT_GT(shadowed, 20);
}

// The recorded spot must be the one the pixel shows: a record whose camera
// depth is off by more than a millimetre is left alone.
TEST(AreaShadowRender, DepthTestAtOneMillimetre) {
  StudyRender study(64, 48);
  host::Frame frame = study.render();
  StInfo *st = const_cast<StInfo *>(study.record());
  // A pixel in the umbra, recomposed from the frame before the filter.
  int target = -1;
  for (int i = 0; i < st->width * st->height && target < 0; ++i)
    if (st->buff1[i] == study.study().ground && st->buff7[i].r < 0.1f)
      target = i;
  ASSERT_GE(target, 0);
  const Vec3 spot = st->buff2[target];
  // Moving the spot along the camera's forward axis changes its depth by
  // the same amount.
  host::RenderWorld world(study.host().scene(), 1.0 / 30);
  const host::Vec3 forward = world.camera().forward;
  for (auto [shift, composed] : {std::pair{0.0009, true}, {0.0011, false}}) {
    st->buff2[target] = spot + Vec3{forward.x, forward.y, forward.z} * shift;
    host::Frame input = frame;
    float *px = input.pixel(target % st->width, target / st->width);
    px[0] = px[1] = px[2] = 0.5f;
    host::runPixelFilter(world, study.filter().pixelFilter(), input, {});
    const float *out = input.pixel(target % st->width, target / st->width);
    if (composed)
      EXPECT_LT(out[0], 0.1f) << shift;
    else
      EXPECT_EQ(out[0], 0.5f) << shift;
  }
}

// One pixel handed to the filter by hand, at a position the host chooses.
struct HandPixel {
  static inline const host::Frame *frame = nullptr;
  static inline int x = 0, y = 0, writes = 0;
  static void getVal(int type, int num, float *out) {
    const size_t i = frame->index(x, y);
    if (type == LWBUF_DEPTH && num >= 1)
      out[0] = frame->depth[i];
    for (int k = 0; type == LWBUF_RED && k < num && k < 4; ++k)
      out[k] = frame->rgba[4 * i + k];
  }
  static void setRGBA(const float *) { ++writes; }
};

TEST(AreaShadowRender, PixelPositionsClampToTheLastColumnAndRow) {
  StudyRender study(64, 48);
  host::Frame frame = study.render();
  StInfo *st = const_cast<StInfo *>(study.record());
  host::RenderWorld world(study.host().scene(), 1.0 / 30);
  host::ScopedRayContext context({&world, 0, 0, 0});
  const host::PixelFilter filter = study.filter().pixelFilter();
  HandPixel::frame = &frame;
  HandPixel::x = st->width - 1; // the pixel the clamped positions reach
  HandPixel::y = st->height - 1;
  const int last = st->index(HandPixel::x, HandPixel::y);
  ASSERT_NE(st->buff1[last], LWITEM_NULL);
  for (auto [sx, sy] : {std::pair{st->width - 0.4, st->height - 0.4},
                        {st->width - 0.6, st->height + 7.0},
                        {st->width + 100.0, st->height - 1.0}}) {
    st->buff7[last] = Float3{-1, -1, -1};
    HandPixel::writes = 0;
    LWPixelAccess access{};
    access.sx = sx;
    access.sy = sy;
    access.getVal = HandPixel::getVal;
    access.setRGBA = HandPixel::setRGBA;
    host::bindRayFunctions(access);
    filter.handler->process(filter.instance, &access);
    EXPECT_EQ(HandPixel::writes, 1) << sx << ", " << sy;
    EXPECT_GE(st->buff7[last].r, 0.0f) << sx << ", " << sy;
  }
}

TEST(AreaShadowRender, ConcurrentFrameAppendsSettingsOfNewLights) {
  StudyRender study(64, 48);
  // A second light the filter has never seen: render threads append its
  // entry while others look theirs up.
  host::Light &extra = study.host().scene().addLight("Extra");
  extra.shadowType = LWLSHAD_OFF;
  for (int i = 0; i < 3; ++i)
    study.render(2);
  const StInfo *st = study.record();
  EXPECT_NE(st, nullptr);
}

} // namespace
} // namespace umbrafold
