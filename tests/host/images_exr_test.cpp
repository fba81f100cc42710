// EXR output: frames round trip through the file with their channels, in
// half and float precision, with the light factor as a layer of its own.
#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "../support/exr_channels.h"
#include "host/images/exr_file.h"
#include "host/images/image_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;

class ExrFiles : public ::testing::Test {
protected:
  ExrFiles() {
    // The process id and test name give each test a folder of its own, so parallel runs do not
    // overwrite one another's files.
    dir = fs::path(::testing::TempDir()) /
          ("umbrafold_exr_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  ~ExrFiles() override { fs::remove_all(dir); }

  fs::path dir;
};

// A 3 x 2 frame whose values tell channel and pixel apart; one pixel missed.
Frame testFrame() {
  // The colour values are multiples of 1/8 up to 0.625 + 0.75 = 1.375, which half precision holds
  // exactly.
  Frame frame(3, 2);
  for (size_t i = 0; i < 6; ++i) {
    for (size_t c = 0; c < 4; ++c)
      frame.rgba[4 * i + c] = 0.125f * float(i) + 0.25f * float(c);
    frame.depth[i] = 1.5f + float(i);
  }
  // The last pixel counts as a miss, so the round trip covers that special depth too.
  frame.depth[5] = kMissDepth;
  return frame;
}

std::vector<std::array<float, 3>> testLightFactor() {
  std::vector<std::array<float, 3>> light(6);
  // Steps of 0.1 have no exact binary form, so unlike the frame's colours these values do lose
  // digits in half precision.
  for (size_t i = 0; i < 6; ++i)
    light[i] = {0.1f * float(i), 0.5f, 1.0f - 0.1f * float(i)};
  return light;
}

using umbrafold::testing::readChannels;

TEST_F(ExrFiles, ChannelsRoundTripInHalfAndFloat) {
  const Frame frame = testFrame();
  const auto light = testLightFactor();
  for (ExrPixels pixels : {ExrPixels::Half, ExrPixels::Float}) {
    const bool half = pixels == ExrPixels::Half;
    SCOPED_TRACE(half ? "half" : "float");
    const std::string path = dir / (half ? "half.exr" : "float.exr");
    writeExr(path, frame, &light, {.pixels = pixels});

    std::map<std::string, Imf::PixelType> types;
    const auto channels = readChannels(path, types);
    const Imf::PixelType colour = half ? Imf::HALF : Imf::FLOAT;
    // Comparing whole maps also catches extra channels. Z is expected as float in both passes,
    // whatever the colour precision.
    const std::map<std::string, Imf::PixelType> expectedTypes = {
        {"R", colour},        {"G", colour},       {"B", colour},
        {"A", colour},        {"Z", Imf::FLOAT},   {"shadow.R", colour},
        {"shadow.G", colour}, {"shadow.B", colour}};
    EXPECT_EQ(types, expectedTypes);
    ASSERT_EQ(channels.size(), 8u);

    // Half keeps 11 significant bits: within 1/1024 of values up to 2.
    const float tolerance = half ? 2e-3f : 0;
    const char *rgba[] = {"R", "G", "B", "A"};
    const char *layer[] = {"shadow.R", "shadow.G", "shadow.B"};
    for (size_t i = 0; i < 6; ++i) {
      // In the float pass the tolerance is 0, so values must come back unchanged.
      for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(channels.at(rgba[c])[i], frame.rgba[4 * i + c], tolerance);
      for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(channels.at(layer[c])[i], light[i][c], tolerance);
      // Depth is compared exactly even in the half pass, because it is stored as float there as
      // well.
      EXPECT_EQ(channels.at("Z")[i], frame.depth[i]);
    }
  }
}

TEST_F(ExrFiles, WithoutLightFactorOrDepthOnlyColour) {
  const std::string path = dir / "plain.exr";
  // The null pointer leaves out the shadow layer and the option leaves out Z, so a count of 4
  // below means colour and alpha alone.
  writeExr(path, testFrame(), nullptr, {.depth = false});
  std::map<std::string, Imf::PixelType> types;
  const auto channels = readChannels(path, types);
  EXPECT_EQ(channels.size(), 4u);
  EXPECT_EQ(channels.count("R"), 1u);
  EXPECT_EQ(channels.count("A"), 1u);
}

TEST_F(ExrFiles, BadSizesAndUnwritablePathsAreRefused) {
  const Frame frame = testFrame();
  auto shortLight = testLightFactor();
  // Leaves five entries for six pixels.
  shortLight.pop_back();
  EXPECT_THROW(writeExr(dir / "a.exr", frame, &shortLight),
               std::invalid_argument);
  EXPECT_THROW(writeExr(dir / "b.exr", Frame{}), std::invalid_argument);

  // The folder is not created first, so opening the file for writing must fail. The error is
  // caught by hand because its path and message are checked as well as its type.
  const std::string path = dir / "no_such_dir" / "c.exr";
  try {
    writeExr(path, frame);
    FAIL() << "no error";
  } catch (const ImageFileError &e) {
    EXPECT_EQ(e.path(), path);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

} // namespace
} // namespace umbrafold::host
