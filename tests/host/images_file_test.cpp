// Image files: PNG round trips through the writer and the reader, and clear
// errors for files that cannot be read or written.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/images/image_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;

class ImageFiles : public testing::Test {
protected:
  ImageFiles() {
    dir = fs::path(testing::TempDir()) /
          ("umbrafold_image_files_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  ~ImageFiles() override { fs::remove_all(dir); }

  std::string path(const std::string &name) const { return dir / name; }
  void writeBytes(const std::string &name, const std::string &bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // test reads them.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  fs::path dir;
};

// Expects ImageFileError naming path, with a reason containing reasonPart.
template <class F>
void expectFileError(F &&action, const std::string &path,
                     const std::string &reasonPart) {
  try {
    action();
    FAIL() << "no error for " << path;
  } catch (const ImageFileError &e) {
    EXPECT_EQ(e.path(), path);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    // An empty reasonPart is found in any string, so passing "" checks the path but leaves the
    // reason open.
    EXPECT_NE(e.reason().find(reasonPart), std::string::npos) << e.reason();
  }
}

TEST_F(ImageFiles, PngRoundTripKeepsTexelsOrderAndAlpha) {
  // 3 x 2, row 0 at the top; values on the 1/255 grid survive exactly.
  const std::vector<float> rgba = {1, 0, 0, 1, 0,    1,    0,    0.2f,
                                   0, 0, 1, 1, 0,    0,    0,    0.6f,
                                   1, 1, 1, 1, 0.4f, 0.8f, 0.2f, 1};
  const std::string file = path("pattern.png");
  // The fractions fall on whole bytes: 0.2 is 51/255, 0.4 is 102/255, 0.6 is 153/255 and 0.8 is
  // 204/255. Storing 8 bits per channel therefore loses nothing beyond float rounding.
  writePng(file, 3, 2, rgba);

  const Image image = loadImageFile(file);
  // The name is the last part of the path, while fileName keeps all of it.
  EXPECT_EQ(image.name, "pattern.png");
  EXPECT_EQ(image.fileName, file);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.fileChannels, 4);
  EXPECT_TRUE(image.isColor());
  ASSERT_EQ(image.rgba.size(), rgba.size());
  for (size_t i = 0; i < rgba.size(); ++i)
    EXPECT_NEAR(image.rgba[i], rgba[i], 1e-6) << "value " << i;
}

TEST_F(ImageFiles, WriterClampsValuesOutsideZeroToOne) {
  const std::string file = path("clamped.png");
  // The 0.5 becomes 127.5 on the byte scale and is rounded up to 128. NaN, which compares false
  // with everything, has to end as 0.
  writePng(file, 1, 1, std::vector<float>{-2, 7, 0.5f, NAN});
  const Image image = loadImageFile(file);
  EXPECT_EQ(image.rgba[0], 0.0f);
  EXPECT_EQ(image.rgba[1], 1.0f);
  EXPECT_NEAR(image.rgba[2], 128 / 255.0, 1e-6);
  EXPECT_EQ(image.rgba[3], 0.0f);
}

TEST_F(ImageFiles, GreyFileExpandsToEqualRgbAndIsNoColour) {
  const std::string file = path("grey.png");
  const unsigned char grey[] = {0, 51, 255, 102};
  // Written with stb directly, as writePng takes four values per texel and could not make a
  // one-channel file. The last argument is the row length, 2 bytes.
  ASSERT_TRUE(stbi_write_png(file.c_str(), 2, 2, 1, grey, 2));
  const Image image = loadImageFile(file);
  EXPECT_EQ(image.fileChannels, 1);
  EXPECT_FALSE(image.isColor());
  // Column 1 of row 0 is the second byte, 51, and 51/255 = 0.2.
  const Vec3 texel = image.rgb(1, 0);
  EXPECT_NEAR(texel.x, 0.2, 1e-6);
  EXPECT_EQ(texel.y, texel.x);
  EXPECT_EQ(texel.z, texel.x);
  // Index 7 is 4 * 1 + 3, the alpha of that same texel, which the file does not store.
  EXPECT_EQ(image.rgba[7], 1.0f); // opaque
}

TEST_F(ImageFiles, MissingFileNamesFileAndReason) {
  const std::string file = path("absent.png");
  expectFileError([&] { loadImageFile(file); }, file, "cannot open");
}

TEST_F(ImageFiles, CorruptFilesAreRefused) {
  // A PNG cut short after its header, text, and an empty file.
  const std::string file = path("good.png");
  // 4 x 4 texels of four values make the 64 floats.
  writePng(file, 4, 4, std::vector<float>(64, 0.5f));
  std::ifstream in(file, std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(in), {}};
  // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so 40 bytes end inside the start of
  // the next chunk: the size can be read but no picture data follows.
  const std::pair<const char *, std::string> cases[] = {
      {"truncated.png", png.substr(0, 40)},
      {"text.png", "this is no picture at all"},
      {"empty.png", ""},
  };
  for (const auto &[file, bytes] : cases) {
    writeBytes(file, bytes);
    const char *name = file; // clang 14 captures no structured binding
    // The reason is left open because the three files fail in different ways.
    expectFileError([&] { loadImageFile(path(name)); }, path(name), "");
  }
}

TEST_F(ImageFiles, UnwritablePathNamesFileAndReason) {
  const std::string file = path("no/such/dir/out.png");
  expectFileError([&] { writePng(file, 1, 1, std::vector<float>(4, 1)); }, file,
                  "cannot create");
}

TEST_F(ImageFiles, WriterRefusesTexelsThatDoNotFillTheSize) {
  // 2 x 2 texels need 16 values and get 12. In the next check the empty list does match a width of
  // 0, so it is the size itself that is refused.
  EXPECT_THROW(writePng(path("a.png"), 2, 2, std::vector<float>(12)),
               std::invalid_argument);
  EXPECT_THROW(writePng(path("b.png"), 0, 1, std::vector<float>{}),
               std::invalid_argument);
}

} // namespace
} // namespace umbrafold::host
