// Image files as a user relies on them: a frame that cannot be written
// whole leaves the one before in place, and 16-bit and short PGM/PPM files
// are read within their bounds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/source_dir.h"
#include "../support/write_failures.h"
#include "host/images/exr_file.h"
#include "host/images/image_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;

// Gives each test an empty folder of its own, cleared first in case an earlier run with the same
// process id left one behind.
class ImageWrites : public ::testing::Test {
protected:
  ImageWrites() {
    dir = fs::temp_directory_path() /
          ("umbrafold-image-writes-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~ImageWrites() override { fs::remove_all(dir); }
  std::string path(const std::string &name) const { return dir / name; }
  size_t fileCount() const {
    // Counts each entry directly in the folder, so a leftover temporary file shows whatever its
    // name is.
    return size_t(std::distance(fs::directory_iterator(dir), {}));
  }
  fs::path dir;
};

TEST_F(ImageWrites, AFrameThatCannotBeWrittenWholeLeavesTheOldOne) {
  Frame frame(64, 64);
  const std::string png = path("frame.png"), exr = path("frame.exr");
  writePng(png, frame.width, frame.height, frame.rgba);
  writeExr(exr, frame);
  const auto goodPng = fileBytes(png), goodExr = fileBytes(exr);
  // The address difference is the index of the float, which makes a ramp from 0 to just below 1.
  // The new pictures thus differ from the good ones and do not shrink below the limit set next.
  for (float &v : frame.rgba)
    v = float(&v - frame.rgba.data()) / float(frame.rgba.size());
  {
    // Holds for this block only. Both new files need more than 256 bytes, so each write fails
    // partway.
    umbrafold::testing::FileSizeLimit full(256);
    EXPECT_THROW(writePng(png, frame.width, frame.height, frame.rgba),
                 ImageFileError);
    EXPECT_THROW(writeExr(exr, frame), ImageFileError);
  }
  EXPECT_EQ(fileBytes(png), goodPng);
  EXPECT_EQ(fileBytes(exr), goodExr);
  EXPECT_EQ(fileCount(), 2u); // no temporary left behind
}

// A 2 x 1 binary PGM or PPM with the given header and samples.
std::string pnm(const std::string &header, const std::vector<int> &samples,
                bool wide) {
  std::string bytes = header;
  for (int s : samples) {
    // Wide samples go high byte first, as the format demands: 32768 becomes 0x80 0x00.
    if (wide)
      bytes += char(s >> 8);
    bytes += char(s & 0xFF);
  }
  return bytes;
}

TEST_F(ImageWrites, PgmAndPpmOfEightAndSixteenBitsLoadEveryTexel) {
  struct Case {
    std::string header;
    std::vector<int> samples;
    bool wide;
    std::vector<float> rgb; // of both texels
  };
  // Samples are divided by the header's maximum, so 500 of 1000 gives 0.5 and 13107 of 65535 gives
  // 0.2. A maximum above 255 means two bytes a sample, and a P5 grey value fills all three
  // colours.
  const Case cases[] = {
      {"P5 2 1 65535\n",
       {65535, 32768},
       true,
       {1, 1, 1, 32768 / 65535.0f, 32768 / 65535.0f, 32768 / 65535.0f}},
      {"P6 2 1 65535\n",
       {65535, 0, 13107, 0, 65535, 0},
       true,
       {1, 0, 0.2f, 0, 1, 0}},
      {"P6\n# made by hand\n2 1\n1000\n",
       {1000, 500, 0, 250, 0, 1000},
       true,
       {1, 0.5f, 0, 0.25f, 0, 1}},
      {"P5 2 1 255\n", {255, 51}, false, {1, 1, 1, 0.2f, 0.2f, 0.2f}},
  };
  for (const Case &c : cases) {
    const Image image = decodeImage(
        [&] {
          // Named because both iterators must come from the same string; two calls of pnm would
          // give iterators into different ones.
          const std::string b = pnm(c.header, c.samples, c.wide);
          return std::vector<uint8_t>(b.begin(), b.end());
        }(),
        "picture.ppm");
    ASSERT_EQ(image.width, 2) << c.header;
    // Stops the test before the loops below index up to element 7.
    ASSERT_EQ(image.rgba.size(), 8u) << c.header;
    for (int t = 0; t < 2; ++t) {
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(image.rgba[4 * t + ch], c.rgb[3 * t + ch], 1e-6)
            << c.header << " texel " << t << " channel " << ch;
      EXPECT_EQ(image.rgba[4 * t + 3], 1.0f);
    }
  }
}

TEST_F(ImageWrites, BrokenPgmAndPpmAreRefusedWithTheReason) {
  // The first case has 5 of the 6 samples two RGB texels need, the second 1 of 2. The others hold
  // no samples at all yet must name the header's fault, so the header is judged before the length
  // of the data.
  const std::pair<std::string, const char *> cases[] = {
      {pnm("P6 2 1 65535\n", {1, 2, 3, 4, 5}, true), "cut short"},
      {pnm("P5 2 1 255\n", {1}, false), "cut short"},
      {"P5 2 1 0\n", "maximum value"},
      {"P5 2 1 70000\n", "maximum value"},
      {"P6 0 1 255\n", "empty"},
      {"P6 99999 99999 255\n", "limit"},
      {"P5 2", "no height"},
  };
  for (const auto &[bytes, reason] : cases) {
    try {
      decodeImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), "bad.pgm");
      // Does not end the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted " << bytes;
    } catch (const ImageFileError &e) {
      EXPECT_EQ(e.path(), "bad.pgm");
      EXPECT_NE(e.reason().find(reason), std::string::npos) << e.what();
    }
  }
}

TEST_F(ImageWrites, AHeaderThatClaimsMorePixelsThanTheFileCanHoldIsRefused) {
  // An uncompressed TGA header of 44544 x 1024 pixels, and 25 bytes more.
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0,    0, 0, 0,  0,
                              0, 0, 0, 0, 0xAE, 0, 4, 24, 0};
  // 18 header bytes and 25 more make 43, while 44544 * 1024 pixels of 3 bytes would take
  // 136839168. The size must be compared with the file's length before it is believed.
  tga.resize(43, 0x2B);
  try {
    decodeImage(tga, "claims.tga");
    FAIL() << "decoded a picture the file cannot hold";
  } catch (const ImageFileError &e) {
    EXPECT_NE(e.reason().find("cannot come from 43 bytes"), std::string::npos)
        << e.what();
  }
}

TEST_F(ImageWrites, OnlyRegularFilesAreReadAsImages) {
  try {
    // This device never reaches an end, so the kind of file has to be checked before reading;
    // otherwise the load would not finish.
    loadImageFile("/dev/zero");
    FAIL() << "read a device as an image";
  } catch (const ImageFileError &e) {
    EXPECT_NE(e.reason().find("not a regular file"), std::string::npos);
  }
}

} // namespace
} // namespace umbrafold::host
