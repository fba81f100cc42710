// The NoiseReduction filter on frames the reference host really renders:
// the sampled light factor moves towards the converged one, and the
// averaging stays on its own surface where the box meets the ground.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/light_factor_stats.h"
#include "../support/shadow_study_fixture.h"

namespace umbrafold {
namespace {

using testing::StudyPixels;

// The light factor of the shadow study at sampling level 2, through the
// Render filter alone and then through NoiseReduction as well, and at level
// 16 as the converged reference. "render only shadows" makes each frame's
// colour its light factor.
struct StudyFactors {
  std::vector<Float3> plain, filtered, reference;
  StudyPixels pixels;
  LWItemID box = LWITEM_NULL, ground = LWITEM_NULL;
};

StudyFactors renderFactors() {
  testing::StudySettings settings;
  settings.level = 2;
  settings.shadowsOnly = 1;
  testing::StudyRender study(128, 96, settings);
  const host::PixelFilter render = study.filter().pixelFilter();
  const host::PixelFilter noiseReduction =
      study.addNoiseReduction().pixelFilter();
  StudyFactors f;
  f.box = study.study().box;
  f.ground = study.study().ground;
  f.plain = testing::shadowOnlyFactors(study.render({render}));
  f.filtered =
      testing::shadowOnlyFactors(study.render({render, noiseReduction}));
  settings.level = 16;
  study.configure(settings);
  const host::Frame reference = study.render({render});
  f.reference = testing::shadowOnlyFactors(reference);
  f.pixels = testing::studyPixels(*study.record(), reference);
  return f;
}

const StudyFactors &studyFactors() {
  static const StudyFactors factors = renderFactors();
  return factors;
}

// Whether a pixel of the 3 x 3 neighbourhood of i shows that object.
bool borders(const StudyPixels &p, int i, LWItemID object) {
  const int x = i % p.width, y = i / p.width;
  for (int ny = std::max(0, y - 1); ny <= std::min(p.height - 1, y + 1); ++ny)
    for (int nx = std::max(0, x - 1); nx <= std::min(p.width - 1, x + 1); ++nx)
      if (p.object[p.index(nx, ny)] == object)
        return true;
  return false;
}

// Against the converged factor the filtered one must lie clearly closer
// than the sampled one, over the whole picture and where objects meet.
TEST(NoiseReductionQuality, FilteredFactorLiesCloserToTheConvergedOne) {
  const StudyFactors &f = studyFactors();
  ASSERT_EQ(f.pixels.object.size(), f.reference.size());
  const std::vector<bool> edge = testing::objectEdges(f.pixels);
  auto recorded = [&](int i) { return f.pixels.object[i] != LWITEM_NULL; };
  auto atEdge = [&](int i) { return recorded(i) && edge[i]; };
  struct Region {
    const char *name;
    std::function<bool(int)> select;
    double largestRatio; // of the filtered RMSE to the sampled one
  };
  for (const Region &r :
       {Region{"all", recorded, 0.5}, Region{"edges", atEdge, 0.75}}) {
    const auto plain = testing::compareFactors(f.plain, f.reference, r.select);
    const auto filtered =
        testing::compareFactors(f.filtered, f.reference, r.select);
    EXPECT_GT(plain.pixels, 100) << r.name;
    EXPECT_GT(plain.rmse, 0.02) << r.name << ": level 2 should be noisy";
    EXPECT_LT(filtered.rmse, r.largestRatio * plain.rmse) << r.name;
  }
}

// The box is fully lit, while the ground below it in the picture lies in its
// shadow: averaging across that border would darken the box's edge.
TEST(NoiseReductionQuality, BoxEdgeKeepsItsOwnFactor) {
  const StudyFactors &f = studyFactors();
  const StudyPixels &p = f.pixels;
  int boxEdge = 0;
  for (int i = 0; i < int(p.object.size()); ++i) {
    if (p.object[i] != f.box || !borders(p, i, f.ground))
      continue;
    EXPECT_EQ(f.reference[i], (Float3{1, 1, 1})) << "pixel " << i;
    EXPECT_NEAR(f.filtered[i].r, 1.0, 0.01) << "pixel " << i;
    EXPECT_NEAR(f.filtered[i].b, 1.0, 0.01) << "pixel " << i;
    ++boxEdge;
  }
  EXPECT_GT(boxEdge, 40);
}

} // namespace
} // namespace umbrafold
