// The whole area-shadow pipeline in frames the reference host renders: the
// shader on every surface records and traces, the Render filter composes,
// the NoiseReduction filter smooths. Each test sets the plug-ins up the way
// a scene file does and reads back the frame and the shared record.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/pipeline_render.h"
#include "host/demo/shadow_study.h"
#include "host/images/image_file.h"
#include "host/render/render_world.h"
#include "host/scene/primitives.h"

namespace umbrafold {
namespace {

using testing::kNoiseReductionServer;
using testing::kRenderServer;
using testing::PipelineRender;
using testing::RenderFilterSettings;

constexpr double kQuarterTurn = 1.5707963267948966;
const Float3 kOpen{1.0f, 1.0f, 1.0f};

void savePicture(const host::Frame &frame, const std::string &name) {
  const std::string path = ::testing::TempDir() + name;
  host::writePng(path, frame.width, frame.height, frame.rgba);
  std::printf("picture: %s\n", path.c_str());
}

void place(host::Item &item, host::Vec3 position, host::Vec3 rotation = {}) {
  host::TransformKey key;
  key.position = position;
  key.rotation = rotation;
  item.motion.setKey(key);
}

host::Light &addAreaLamp(host::Scene &scene, host::Vec3 position) {
  host::Light &lamp = scene.addLight("Lamp", LWLIGHT_POINT);
  lamp.shadowType = LWLSHAD_OFF; // the module's shadows only
  place(lamp, position);
  return lamp;
}

void addCamera(host::Scene &scene, host::Vec3 position, double pitch) {
  host::Camera &camera = scene.addCamera("Camera");
  place(camera, position, {0, pitch, 0});
  camera.zoomFactor = 2.0;
  scene.setRenderCamera(camera.id);
}

host::Vec3 widen(const Vec3 &v) { return {v.x, v.y, v.z}; }

// ---- A mirror floor, and a wall that the camera sees only in it ----------
//
// A lamp hangs in front of a wall that floats above the floor; a box between
// them shades the wall. The camera looks down at the mirror floor, steeply
// enough that the wall and the box are out of its direct view.
struct MirrorHall {
  static constexpr double kWallZ = 8.0;
  static constexpr double kLampSize = 0.5;
  static inline const host::Vec3 kLamp{0, 3.5, 4};
  LWItemID floor = LWITEM_NULL, wall = LWITEM_NULL, lamp = LWITEM_NULL;

  void build(host::Scene &scene, int width, int height) {
    scene.frameWidth = width;
    scene.frameHeight = height;
    host::Object &floorObject = scene.addObject("Floor");
    host::addPlane(floorObject, 40, 40, "Floor", &scene);
    floor = floorObject.id;
    host::Surface &mirror = *scene.surface("Floor");
    mirror.mirror = 0.8;
    mirror.color = {0.3, 0.3, 0.35};

    // A plane faces +Y; pitched back a quarter turn it faces the camera.
    host::Object &wallObject = scene.addObject("Wall");
    host::addPlane(wallObject, 20, 6, "Wall", &scene);
    place(wallObject, {0, 4.5, kWallZ}, {0, -kQuarterTurn, 0});
    wall = wallObject.id;

    host::Object &boxObject = scene.addObject("Box");
    host::addBox(boxObject, {1, 1, 1}, "Box", &scene);
    place(boxObject, {0, 3.5, 6});
    scene.surface("Box")->color = {0.8, 0.5, 0.3};

    lamp = addAreaLamp(scene, kLamp).id;
    addCamera(scene, {0, 2, -4}, 0.49); // 28 degrees down
  }
};

// Where the floor at a recorded spot reflects the camera's ray to; null
// object for nothing.
host::WorldHit reflectedHit(const host::RenderWorld &world, host::Vec3 spot,
                            host::Vec3 *hitPoint) {
  const host::Vec3 in = normalized(spot - world.camera().position);
  const host::Vec3 out{in.x, -in.y, in.z}; // the floor faces +Y
  host::WorldHit hit = world.intersect(spot, out);
  *hitPoint = spot + out * hit.ray.distance;
  return hit;
}

bool blocked(const host::RenderWorld &world, host::Vec3 from, host::Vec3 to) {
  const host::Vec3 d = to - from;
  return world.intersect(from, normalized(d), length(d)).hit();
}

// The plane of the lamp's square as seen from p: the square always faces
// the spot, turned about its centre in some way, so it lies within the disc
// of half its diagonal around the lamp. Two unit axes of that plane.
struct LampPlane {
  host::Vec3 u, v;
  explicit LampPlane(host::Vec3 p) {
    const host::Vec3 axis = normalized(MirrorHall::kLamp - p);
    u = normalized(cross(axis, host::Vec3{0, 1, 0}));
    v = cross(axis, u);
  }
  host::Vec3 at(double a, double b) const {
    return MirrorHall::kLamp + u * a + v * b;
  }
};
const double kSquareReach = 0.75 * MirrorHall::kLampSize; // > half diagonal

// Whether the whole square is hidden from p. What a convex box hides of a
// plane is convex, so a square around the disc with hidden corners settles
// it.
bool inUmbra(const host::RenderWorld &world, host::Vec3 p) {
  const LampPlane plane(p);
  for (double a : {-kSquareReach, kSquareReach})
    for (double b : {-kSquareReach, kSquareReach})
      if (!blocked(world, p, plane.at(a, b)))
        return false;
  return true;
}

// Whether nothing hides any part of the disc from p, sampled densely.
bool fullyOpen(const host::RenderWorld &world, host::Vec3 p) {
  const LampPlane plane(p);
  if (blocked(world, p, MirrorHall::kLamp))
    return false;
  for (int ring = 1; ring <= 4; ++ring)
    for (int k = 0; k < 24; ++k) {
      const double r = kSquareReach * ring / 4, angle = k * kQuarterTurn / 6;
      if (blocked(world, p, plane.at(r * std::cos(angle), r * std::sin(angle))))
        return false;
    }
  return true;
}

TEST(ShaderPipeline, MirrorFloorShowsTheAreaShadowOfWhatItReflects) {
  MirrorHall hall;
  PipelineRender render(
      [&](host::Scene &scene) { hall.build(scene, 128, 96); });
  render.configure(RenderFilterSettings{
      .lights = {{.light = hall.lamp, .size = MirrorHall::kLampSize}}});
  render.configure(render.surface("Floor"), {.raytraceSupport = 1});
  host::Frame traced = render.render();
  savePicture(traced, "pipeline_mirror_traced.png");

  const StInfo &st = *render.record();
  host::RenderWorld world(render.scene(), 1.0 / 30);
  std::vector<int> open;
  std::vector<std::pair<int, host::Vec3>> umbra; // pixel, wall spot
  int skyward = 0;
  for (int i = 0; i < st.width * st.height; ++i) {
    ASSERT_NE(st.buff1[i], hall.wall) << "the wall must be seen only mirrored";
    if (st.buff1[i] != hall.floor)
      continue;
    host::Vec3 q;
    const host::WorldHit hit = reflectedHit(world, widen(st.buff2[i]), &q);
    if (!hit.hit()) {
      EXPECT_EQ(st.buff8[i], kOpen) << "a reflection of the sky, pixel " << i;
      ++skyward;
    } else if (hit.object->id == hall.wall && inUmbra(world, q)) {
      umbra.emplace_back(i, q);
    } else if (hit.object->id == hall.wall && fullyOpen(world, q)) {
      open.push_back(i);
    }
  }
  ASSERT_GT(umbra.size(), 60u);
  ASSERT_GT(open.size(), 200u);
  EXPECT_GT(skyward, 200);
  // In the umbra the wall's factor is 1 - cos (the lamp is white and the
  // wall's boost 100 %); the 80 % mirror passes on that much of it:
  // 1 - 0.8 cos. The floor there is in full light itself, so the Render
  // filter's factor is the traced one alone.
  for (const auto &[i, q] : umbra) {
    const Float3 f = st.buff8[i];
    const double cosine = -normalized(MirrorHall::kLamp - q).z; // wall: -Z
    EXPECT_NEAR(f.r, 1 - 0.8 * cosine, 0.02) << "pixel " << i;
    EXPECT_EQ(f.r, f.g);
    EXPECT_EQ(f.r, f.b);
    EXPECT_EQ(st.buff7[i], f) << "pixel " << i;
  }
  for (int i : open)
    EXPECT_EQ(st.buff8[i], kOpen) << "pixel " << i;

  // Without ray-trace support nothing is traced: every factor stays 1, and
  // the floor before the wall shows no shadow.
  render.configure(render.surface("Floor"), {.raytraceSupport = 0});
  savePicture(render.render(), "pipeline_mirror_untraced.png");
  for (int i = 0; i < st.width * st.height; ++i)
    ASSERT_EQ(st.buff8[i], kOpen) << "pixel " << i;
  for (const auto &[i, q] : umbra)
    EXPECT_EQ(st.buff7[i], kOpen) << "pixel " << i;
}

// ---- A tinted glass pane above the ground ---------------------------------
struct GlassPane {
  static constexpr double kHeight = 2.0, kSide = 1.6;
  static constexpr double kTransparency = 0.8;
  static inline const host::Vec3 kTint{1.0, 0.4, 0.2};
  static inline const host::Vec3 kLamp{0, 4, 0};
  LWItemID ground = LWITEM_NULL, lamp = LWITEM_NULL;

  void build(host::Scene &scene, int width, int height) {
    scene.frameWidth = width;
    scene.frameHeight = height;
    host::Object &groundObject = scene.addObject("Ground");
    host::addPlane(groundObject, 40, 40, "Ground", &scene);
    ground = groundObject.id;

    host::Object &paneObject = scene.addObject("Pane");
    host::addPlane(paneObject, kSide, kSide, "Glass", &scene);
    place(paneObject, {0, kHeight, 0});
    host::Surface &glass = *scene.surface("Glass");
    glass.transparency = kTransparency;
    glass.colorFilter = 1.0;
    glass.color = kTint;

    lamp = addAreaLamp(scene, kLamp).id;
    // Looking down from the front: the pane's shadow lies in plain view
    // before the pane.
    addCamera(scene, {0, 6.5, -6}, std::atan2(6.5, 6.0));
  }
};

TEST(ShaderPipeline, GlassPaneCastsAColouredShadowOnlyWithTransparentShadows) {
  GlassPane glass;
  PipelineRender render(
      [&](host::Scene &scene) { glass.build(scene, 96, 72); });
  auto shade = [&](int transparent, const char *picture) {
    render.configure(
        RenderFilterSettings{.lights = {{.light = glass.lamp,
                                         .size = 0.5,
                                         .level = 4,
                                         .transparentShadow = transparent}}});
    savePicture(render.render(), picture);
    const StInfo &st = *render.record();
    std::vector<std::pair<host::Vec3, Float3>> behind; // spot, factor
    for (int i = 0; i < st.width * st.height; ++i) {
      const Vec3 &p = st.buff2[i];
      // Seen from here, the whole lamp lies behind the pane.
      if (st.buff1[i] == glass.ground && std::hypot(p.x, p.z) < 0.5)
        behind.emplace_back(widen(p), st.buff7[i]);
    }
    return behind;
  };
  const auto coloured = shade(1, "pipeline_glass_transparent.png");
  const auto grey = shade(0, "pipeline_glass_opaque.png");
  ASSERT_GT(coloured.size(), 20u);
  ASSERT_EQ(coloured.size(), grey.size());

  // The pane lets through 80 % of its colour: each channel of the ground
  // loses the cosine-weighted rest, 1 - cos (1 - 0.8 tint).
  const host::Vec3 through = GlassPane::kTint * GlassPane::kTransparency;
  for (size_t k = 0; k < coloured.size(); ++k) {
    const auto &[p, on] = coloured[k];
    const Float3 off = grey[k].second;
    const double cosine = normalized(GlassPane::kLamp - p).y;
    EXPECT_NEAR(on.r, 1 - cosine * (1 - through.x), 0.03);
    EXPECT_NEAR(on.g, 1 - cosine * (1 - through.y), 0.03);
    EXPECT_NEAR(on.b, 1 - cosine * (1 - through.z), 0.03);
    EXPECT_GT(on.r, on.b + 0.5f);
    // Without transmission probes the pane is opaque: grey, and darker.
    EXPECT_EQ(off.r, off.g);
    EXPECT_EQ(off.r, off.b);
    EXPECT_NEAR(off.r, 1 - cosine, 0.03);
    EXPECT_LT(off.r, on.r - 0.5f);
    EXPECT_LE(off.b, on.b);
  }
}

// ---- The shadow study ------------------------------------------------------
struct Study {
  host::ShadowStudy items;
  RenderFilterSettings settings(int shadowsOnly = 0) const {
    return {.shadowsOnly = shadowsOnly,
            .lights = {{.light = items.light, .size = 1.0, .level = 5}}};
  }
};

bool inUmbra(const StInfo &st, int i, const host::ShadowStudy &study) {
  const Vec3 &p = st.buff2[i];
  return st.buff1[i] == study.ground && std::hypot(p.x, p.z) < 0.2;
}

// Whether every record within reach of the noise reduction around (x, y)
// is fully lit.
bool openAround(const StInfo &st, int x, int y, int reach) {
  for (int v = y - reach; v <= y + reach; ++v)
    for (int u = x - reach; u <= x + reach; ++u)
      if (st.contains(u, v) && st.buff1[st.index(u, v)] != LWITEM_NULL &&
          !(st.buff7[st.index(u, v)] == kOpen))
        return false;
  return true;
}

TEST(ShaderPipeline, ShadowsOnlyStaysExactlyWhiteThroughBothFilters) {
  Study study;
  PipelineRender render(
      [&](host::Scene &scene) {
        study.items = host::buildShadowStudy(scene, 96, 72);
      },
      {kRenderServer, kNoiseReductionServer});
  const host::Frame plain = render.renderUnfiltered();
  render.configure(study.settings(1));
  const host::Frame frame = render.render();
  savePicture(frame, "pipeline_shadows_only.png");

  const StInfo &st = *render.record();
  const int reach = 6; // the default radius of 5 pixels, and one more
  int white = 0, dark = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const float *out = frame.pixel(x, y);
      EXPECT_EQ(out[3], plain.pixel(x, y)[3]) << x << ", " << y;
      const bool recorded = st.buff1[st.index(x, y)] != LWITEM_NULL;
      if (!recorded || openAround(st, x, y, reach)) {
        EXPECT_EQ(out[0], 1.0f) << x << ", " << y;
        EXPECT_EQ(out[1], 1.0f) << x << ", " << y;
        EXPECT_EQ(out[2], 1.0f) << x << ", " << y;
        ++white;
      }
      dark += out[0] < 0.2f;
    }
  }
  EXPECT_GT(white, frame.width * frame.height / 2);
  EXPECT_GT(dark, 10);
}

TEST(ShaderPipeline, AnimatedBoostFadesTheShadowOutFrameByFrame) {
  Study study;
  PipelineRender render([&](host::Scene &scene) {
    study.items = host::buildShadowStudy(scene, 96, 72);
  });
  render.configure(study.settings());
  host::VariantParam *boost = render.shadowBoostOf(render.surface("Ground"));
  ASSERT_NE(boost, nullptr);
  const double fps = render.scene().framesPerSecond;
  const std::vector<host::EnvelopeKey> fade = {{1 / fps, 1.0}, {5 / fps, 0.0}};
  render.host().variantParams().animate(
      *boost, host::VariantParams::kAllComponents, fade);

  std::vector<double> umbraLight;
  render.render(1, 5, [&](int number, const host::Frame &frame) {
    savePicture(frame, "pipeline_boost_" + std::to_string(number) + ".png");
    const StInfo &st = *render.record();
    const double strength = 1.0 - (number - 1) / 4.0;
    double sum = 0;
    int n = 0;
    for (int i = 0; i < st.width * st.height; ++i) {
      if (st.buff1[i] == study.items.ground) {
        EXPECT_NEAR(st.buff4[i], strength, 1e-6) << "frame " << number;
      }
      if (!inUmbra(st, i, study.items))
        continue;
      sum += st.buff7[i].r;
      ++n;
      if (strength == 0.0) {
        EXPECT_EQ(st.buff7[i], kOpen) << "pixel " << i;
      }
    }
    ASSERT_GT(n, 5) << "frame " << number;
    umbraLight.push_back(sum / n);
  });

  ASSERT_EQ(umbraLight.size(), 5u);
  for (size_t k = 0; k < umbraLight.size(); ++k) {
    const double strength = 1.0 - k / 4.0;
    // Right below the box nearly all of the lamp is hidden.
    EXPECT_NEAR(umbraLight[k], 1.0 - strength, 0.06) << "frame " << k + 1;
    if (k > 0) {
      EXPECT_GT(umbraLight[k], umbraLight[k - 1] + 0.15) << "frame " << k + 1;
    }
  }
  EXPECT_EQ(umbraLight.back(), 1.0);
}

// The deepest paths at once on two threads: traced mirror rays whose hits
// probe a tinted glass box for transparent shadows, then both filters.
TEST(ShaderPipeline, ConcurrentFrameEqualsTheSingleThreadedOne) {
  MirrorHall hall;
  PipelineRender render(
      [&](host::Scene &scene) {
        hall.build(scene, 64, 48);
        host::Surface &box = *scene.surface("Box");
        box.transparency = 0.5;
        box.colorFilter = 1.0;
      },
      {kRenderServer, kNoiseReductionServer});
  render.configure(
      RenderFilterSettings{.lights = {{.light = hall.lamp,
                                       .size = MirrorHall::kLampSize,
                                       .level = 3,
                                       .transparentShadow = 1}}});
  render.configure(render.surface("Floor"), {.raytraceSupport = 1});

  const host::Frame together = render.render(2);
  savePicture(together, "pipeline_concurrent.png");
  const StInfo &st = *render.record();
  int tinted = 0;
  for (int i = 0; i < st.width * st.height; ++i)
    tinted += st.buff8[i].b < st.buff8[i].r - 0.1f;
  EXPECT_GT(tinted, 5) << "the box's tinted shadow, seen in the mirror";

  const host::Frame alone = render.render(1);
  EXPECT_EQ(together.rgba, alone.rgba);
}

} // namespace
} // namespace umbrafold
