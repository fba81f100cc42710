// The progress bar on a clock the test moves: how often it redraws, and
// what it estimates for the frame and for the sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/cli/progress_bar.h"

namespace umbrafold::host::cli {
namespace {

// A bar writing into memory, its clock at `time` seconds.
class ProgressBarTest : public ::testing::Test {
protected:
  ~ProgressBarTest() override {
    if (out)
      std::fclose(out);
    std::free(buffer);
  }
  ProgressBar make(ProgressStyle style, int frames) {
    out = open_memstream(&buffer, &size);
    return ProgressBar(style, {"shading", "area shadows"}, frames, out,
                       [this] { return time; });
  }
  std::string written() {
    std::fflush(out);
    return std::string(buffer, size);
  }

  double time = 0;
  char *buffer = nullptr;
  size_t size = 0;
  std::FILE *out = nullptr;
};

size_t redraws(const std::string &text) {
  size_t n = 0;
  for (char c : text)
    n += c == '\r' ? 1 : 0;
  return n;
}

TEST_F(ProgressBarTest, RedrawsAtMostTenTimesASecond) {
  ProgressBar bar = make(ProgressStyle::Bar, 1);
  bar.start("frame 1/1");
  // A thousand tiles over two seconds.
  for (int i = 1; i <= 1000; ++i) {
    time = i * 0.002;
    bar.update(1, i / 1000.0);
  }
  bar.finish();
  const std::string text = written();
  EXPECT_LE(redraws(text), 22u) << text.size() << " bytes";
  EXPECT_GE(redraws(text), 15u);
  // The last state is always drawn.
  EXPECT_NE(text.find("100% area shadows"), std::string::npos);
}

// Two seconds of set-up before the first tile, then a tenth of the frame a
// second: the estimate follows the pace of the tiles, not the set-up.
TEST_F(ProgressBarTest, EstimatesTheFrameFromThePaceOfItsWork) {
  ProgressBar bar = make(ProgressStyle::None, 1);
  bar.start("frame 1/1");
  time = 2.1;
  bar.update(0, 0.01);
  time = 3.0;
  bar.update(0, 0.10);
  ASSERT_TRUE(bar.frameLeft(0.10));
  EXPECT_NEAR(*bar.frameLeft(0.10), 9.0, 0.01);
  time = 7.0;
  EXPECT_NEAR(*bar.frameLeft(0.50), 5.0, 0.01); // 4.9 s for 49 %
}

TEST_F(ProgressBarTest, EstimatesTheSequenceFromTheFramesDone) {
  ProgressBar bar = make(ProgressStyle::None, 4);
  // Frame 1 takes 12 s.
  bar.start("frame 1/4");
  time = 1;
  bar.update(0, 0.1);
  EXPECT_FALSE(bar.frameLeft(0.1)); // no pace yet
  time = 12;
  bar.update(1, 1.0);
  bar.finish();
  bar.frameDone();
  // Frame 2, before any progress: as long as frame 1, and two after it.
  bar.start("frame 2/4");
  time = 15;
  ASSERT_TRUE(bar.sequenceLeft(0));
  EXPECT_NEAR(*bar.frameLeft(0), 9.0, 1e-9);
  EXPECT_NEAR(*bar.sequenceLeft(0), 9.0 + 2 * 12.0, 1e-9);
  // A skipped frame takes no time.
  bar.finish();
  bar.frameDone();
  bar.skip();
  bar.start("frame 4/4");
  time = 20;
  bar.update(0, 0.1);
  time = 24;
  bar.update(0, 0.5);
  EXPECT_NEAR(*bar.sequenceLeft(0.5), 4.0 * 0.5 / 0.4, 1e-9);
}

TEST_F(ProgressBarTest, PlainLinesNameTheSequenceEstimate) {
  ProgressBar bar = make(ProgressStyle::Plain, 3);
  bar.start("frame 1/3");
  time = 1;
  bar.update(0, 0.1);
  time = 2;
  bar.update(0, 0.2);
  time = 10;
  bar.update(1, 1.0);
  const std::string text = written();
  EXPECT_NE(text.find("frame 1/3:  20% shading, 2.0 s, about 8.0 s left "
                      "(all frames: 28.0 s)"),
            std::string::npos)
      << text;
}

} // namespace
} // namespace umbrafold::host::cli
