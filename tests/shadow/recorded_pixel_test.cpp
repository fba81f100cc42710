// Which record a pixel filter reads for the pixel the host hands it: the
// position rounded to the nearest pixel and kept inside the record, however
// far outside the frame, infinite or undefined the host's position is. Both
// filters read through it; the Render filter's shadows-only path shows
// which record it wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "module/handler_callbacks.h"
#include "module/render_memory.h"
#include "render/render_filter.h"
#include "shadow/recorded_pixel.h"
#include "tests/module/fake_pool.h"
#include "tests/shadow/fake_item_scene.h"

namespace umbrafold {
namespace {

using testing::FakePool;
using testing::HostServicesGuard;

constexpr int kWidth = 7, kHeight = 5;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  double sx, sy;
  int x, y;
};
const Case kCases[] = {
    {3.0, 2.0, 3, 2},
    {2.49, 1.5, 2, 2},
    {-0.4, -0.6, 0, 0},
    {6.6, 4.7, kWidth - 1, kHeight - 1},
    {1e300, -1e300, kWidth - 1, 0},
    {-1e300, 1e300, 0, kHeight - 1},
    {3e9, -3e9, kWidth - 1, 0}, // beyond every int
    {kInf, -kInf, kWidth - 1, 0},
    {kNan, kNan, 0, 0},
};

TEST(RecordedPixel, PositionIsRoundedAndKeptInsideTheRecord) {
  StInfo st{};
  st.width = kWidth;
  st.height = kHeight;
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.sx << ", " << c.sy);
    LWPixelAccess pa{};
    pa.sx = c.sx;
    pa.sy = c.sy;
    const RecordedPixel p = recordedPixel(st, pa);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.index, c.y * kWidth + c.x);
  }
}

// The Render filter with "render only shadows" on, at pixels without a
// record: it writes white into the record at the pixel it reads.
class RenderFilterPixel : public ::testing::Test {
protected:
  RenderFilterPixel() {
    scene_.frameWidth = kWidth;
    scene_.frameHeight = kHeight;
    hostServices().renderMemory = pool_.api();
    hostServices().sceneInfo = &scene_;
    clearStInfo();
    st = getStInfo(false);
    filter->sh_only = 1;
  }
  ~RenderFilterPixel() override { renderFilterDestroy(filter); }

  static void getVal(int, int num, float *out) {
    for (int i = 0; i < num; ++i)
      out[i] = 0.5f;
  }
  static void setRGBA(const float *) {}
  static double rayCast(const LWDVector, const LWDVector) { return -1.0; }
  static double rayShade(const LWDVector, const LWDVector, LWShaderAccess *) {
    return -1.0;
  }

  HostServicesGuard guard_;
  FakePool pool_;
  LWSceneInfo scene_{};
  RenderFilter *filter = static_cast<RenderFilter *>(
      renderFilterCreate(nullptr, nullptr, nullptr));
  StInfo *st = nullptr;
};

TEST_F(RenderFilterPixel, WritesTheRecordOfTheNearestPixelInsideTheFrame) {
  ASSERT_NE(st, nullptr);
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.sx << ", " << c.sy);
    clearStInfo();
    LWPixelAccess pa{};
    pa.sx = c.sx;
    pa.sy = c.sy;
    pa.getVal = &getVal;
    pa.setRGBA = &setRGBA;
    pa.rayCast = &rayCast;
    pa.rayShade = &rayShade;
    renderFilterProcess(filter, &pa);
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const bool expected = i == st->index(c.x, c.y);
      EXPECT_EQ(st->buff7[i], (expected ? Float3{1, 1, 1} : Float3{})) << i;
    }
  }
}

} // namespace
} // namespace umbrafold
