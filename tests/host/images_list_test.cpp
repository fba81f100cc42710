// The host's image list, the "LW Image List 3" service over it, and light
// projection images found through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/host.h"
#include "host/images/image_file.h"
#include "host/io/block_state.h"
#include "hostapi/services.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;

// 2 x 2: red top-left, green top-right, blue bottom-left, white bottom-right.
const std::vector<float> kCorners = {1, 0, 0, 1, 0, 1, 0, 1,
                                     0, 0, 1, 1, 1, 1, 1, 1};

// Leaves rgba empty, so the caller must add width * height * 4 floats before ImageList::add, which
// throws when the pixels do not fill the size.
Image sized(std::string name, int width, int height) {
  Image image;
  image.name = std::move(name);
  image.width = width;
  image.height = height;
  return image;
}

Image corners(std::string name) {
  Image image = sized(std::move(name), 2, 2);
  image.rgba = kCorners;
  return image;
}

// 4 x 4 black and white checkerboard.
Image checkerboard() {
  // Column plus row decides the colour: i = 5 is column 1, row 1, an even sum and so black, while
  // i = 1 is column 1, row 0 and so white.
  Image image = sized("board", 4, 4);
  for (int i = 0; i < 16; ++i) {
    const float c = (i % 4 + i / 4) % 2 ? 1.0f : 0.0f;
    image.rgba.insert(image.rgba.end(), {c, c, c, 1.0f});
  }
  return image;
}

// A non-null id that no list has handed out. It also serves as a start value for out-parameters,
// to show that a call really overwrote them, and must not be dereferenced.
LWImageID bogusId() { return reinterpret_cast<LWImageID>(uintptr_t(77)); }

// A scratch folder holding a PNG of kCorners.
class ImageFolder : public testing::Test {
protected:
  ImageFolder() {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folder, which the destructor deletes whole.
    dir = fs::path(testing::TempDir()) /
          ("umbrafold_image_list_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    png = dir / "corners.png";
    writePng(png, 2, 2, kCorners);
  }
  ~ImageFolder() override { fs::remove_all(dir); }

  fs::path dir;
  std::string png;
};

// ---- The list --------------------------------------------------------------

TEST(ImageList, IteratesInOrderAndFindsByName) {
  ImageList list;
  EXPECT_EQ(list.first(), nullptr);
  const LWImageID a = list.add(corners("a"));
  const LWImageID b = list.add(corners("b"));
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(list.first(), a);
  EXPECT_EQ(list.next(a), b);
  EXPECT_EQ(list.next(b), nullptr);
  EXPECT_EQ(list.find("b"), b);
  // Names match by exact case.
  EXPECT_EQ(list.find("B"), nullptr);
  EXPECT_EQ(list.image(b)->name, "b");
}

TEST(ImageList, UnknownIdsAnswerNothing) {
  ImageList list;
  list.add(corners("a"));
  // The null id and an unknown one must behave alike: lookups give null or zero, and needAA is
  // ignored without throwing.
  for (LWImageID id : {LWImageID{}, bogusId()}) {
    EXPECT_EQ(list.image(id), nullptr);
    EXPECT_EQ(list.next(id), nullptr);
    list.needAA(id);
    EXPECT_FALSE(list.antialiased(id));
    EXPECT_EQ(list.spot(id, 0.5, 0.5, 0.1, true), Vec3{});
  }
}

TEST(ImageList, RefusesPixelsThatDoNotFillTheSize) {
  ImageList list;
  Image image = corners("short");
  // 2 x 2 texels need 16 floats; this leaves 15.
  image.rgba.pop_back();
  EXPECT_THROW(list.add(std::move(image)), std::invalid_argument);
  EXPECT_EQ(list.count(), 0u);
}

TEST_F(ImageFolder, LoadsAFileOnceNamedAfterItOrAsGiven) {
  ImageList list;
  const LWImageID first = list.load(png);
  EXPECT_EQ(list.image(first)->name, "corners.png");
  EXPECT_EQ(list.image(first)->fileName, png);
  // The path decides whether a file is already loaded, so asking again under another name gives
  // the first id and adds no entry.
  EXPECT_EQ(list.load(png, "other"), first);
  EXPECT_EQ(list.count(), 1u);

  // The same bytes under another path count as a new image. The failed load below adds nothing, so
  // the count ends at 2.
  fs::copy_file(png, dir / "copy.png");
  const LWImageID named = list.load(dir / "copy.png", "Projection");
  EXPECT_EQ(list.find("Projection"), named);
  EXPECT_THROW(list.load(dir / "absent.png"), ImageFileError);
  EXPECT_EQ(list.count(), 2u);
}

TEST_F(ImageFolder, TakesFilesHeldInMemoryBeforeTheDisk) {
  std::ifstream in(png, std::ios::binary);
  // The callback hands out a span over this vector without copying it, so the vector must live as
  // long as the list may ask for the file.
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  ImageList list;
  list.serveFromMemory(
      [&](const fs::path &file) -> std::optional<std::span<const uint8_t>> {
        if (file == "/in/memory/corners.png")
          return bytes;
        // An empty optional means "not held here" and sends the list on to the disk; it is not an
        // error by itself.
        return std::nullopt;
      });
  const LWImageID held = list.load("/in/memory/corners.png");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(list.image(held)->name, "corners.png");
  const LWImageID fromDisk = list.load(png); // not held
  ASSERT_NE(fromDisk, held);
  EXPECT_EQ(list.image(held)->rgba, list.image(fromDisk)->rgba);
  EXPECT_THROW(list.load("/in/memory/absent.png"), ImageFileError);
}

TEST(ImageList, SpotFiltersByBlendAndAntialiasing) {
  ImageList list;
  const LWImageID board = list.add(checkerboard());
  // Texel (1, 1) is black; its neighbours across are white.
  const double u = 1.5 / 4, v = 1.5 / 4;
  // The spot is 0.75 * 4 = 3 texels wide, but until needAA is called its size has no effect. The
  // point is the centre of a black texel, so nearest and bilinear agree.
  EXPECT_EQ(list.spot(board, u, v, 0.75, false), Vec3{}); // nearest
  EXPECT_EQ(list.spot(board, u, v, 0.75, true), Vec3{});  // bilinear
  // The middle of the board is the corner shared by texels 1 and 2 of rows 1 and 2, two black and
  // two white, hence one half.
  EXPECT_EQ(list.spot(board, 0.5, 0.5, 0.75, true), (Vec3{.5, .5, .5}));

  list.needAA(board);
  EXPECT_TRUE(list.antialiased(board));
  // Three texels across, 4 of 9 white; one texel or less stays bilinear.
  const Vec3 box = list.spot(board, u, v, 0.75, true);
  // The box covers columns and rows 0 to 2; the white texels there are (1, 0), (0, 1), (2, 1) and
  // (1, 2).
  EXPECT_NEAR(box.x, 4.0 / 9, 1e-9);
  EXPECT_EQ(list.spot(board, u, v, 0.25, true), Vec3{});
  // Without blending the nearest texel is taken even for an image marked for antialiasing.
  EXPECT_EQ(list.spot(board, u, v, 0.75, false), Vec3{});
}

// ---- The service -----------------------------------------------------------

class ImageListService : public ImageFolder {
protected:
  // ImageFolder is built first, so the PNG exists by now. The host is activated before its service
  // is fetched, because the service answers for whichever host is active at the time of each call.
  ImageListService() {
    host.activate();
    service = static_cast<LWImageList *>(
        host.globalFunction()(LWIMAGELIST_GLOBAL, 0));
  }

  Host host;
  LWImageList *service = nullptr;
};

TEST_F(ImageListService, AnswersForTheActiveHostsImages) {
  ASSERT_NE(service, nullptr);
  const LWImageID loaded = service->load(png.c_str());
  ASSERT_NE(loaded, nullptr);
  Image grey = corners("grey");
  // isColor goes by the channel count of the file, not by the pixels: this image has coloured
  // texels and still counts as grey.
  grey.fileChannels = 1;
  const LWImageID made = host.images().add(std::move(grey));

  EXPECT_EQ(service->first(), loaded);
  EXPECT_EQ(service->next(loaded), made);
  EXPECT_EQ(service->next(made), nullptr);
  EXPECT_STREQ(service->name(loaded), "corners.png");
  EXPECT_STREQ(service->filename(loaded, 1), png.c_str());
  EXPECT_EQ(service->filename(made, 1), nullptr);
  EXPECT_EQ(service->isColor(loaded), 1);
  EXPECT_EQ(service->isColor(made), 0);
  int width = 0, height = 0;
  service->size(loaded, &width, &height);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  EXPECT_NEAR(service->luma(loaded, 1, 0), 0.7152, 1e-6); // green
  EXPECT_NEAR(service->luma(loaded, 1, 1), 1.0, 1e-6);    // white

  // Small u and v: top-left, red; large u, small v: top-right, green.
  LWDVector rgb = {9, 9, 9};
  // Half the width is one texel here, so the lookup is bilinear. 0.1 lies outside the first texel
  // centre at 0.25 and clamps to pure red; 0.9 clamps to green in the same way.
  service->RGBSpot(loaded, 0.1, 0.1, 0.5, 1, rgb);
  EXPECT_NEAR(rgb[0], 1, 1e-6);
  EXPECT_NEAR(rgb[1], 0, 1e-6);
  service->RGBSpot(loaded, 0.9, 0.1, 0.5, 1, rgb);
  EXPECT_NEAR(rgb[0], 0, 1e-6);
  EXPECT_NEAR(rgb[1], 1, 1e-6);

  service->needAA(loaded);
  EXPECT_TRUE(host.images().antialiased(loaded));
  // Where ImageList::load throws, the service returns null, and it takes a null name as well.
  EXPECT_EQ(service->load((dir / "absent.png").c_str()), nullptr);
  EXPECT_EQ(service->load(nullptr), nullptr);
}

TEST_F(ImageListService, AnswersNothingWithoutAnActiveHost) {
  const LWImageID id = host.images().add(corners("a"));
  // The image stays in the host's list, but the service finds no active host to ask. The sizes and
  // the colour start nonzero to show that they are cleared, not left alone.
  host.deactivate();
  EXPECT_EQ(service->first(), nullptr);
  EXPECT_EQ(service->name(id), nullptr);
  int width = 5, height = 5;
  service->size(id, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  LWDVector rgb = {9, 9, 9};
  service->RGBSpot(id, 0.5, 0.5, 0.5, 1, rgb);
  EXPECT_EQ(rgb[0], 0);
}

// ---- Keeping images in scene data ------------------------------------------

class ImageSceneData : public ImageListService,
                       public testing::WithParamInterface<IoMode> {
protected:
  // What sceneSave writes for image, read back by sceneLoad in host target.
  LWImageID reload(LWImageID image, Host &target, LWError *error = nullptr) {
    SaveState save(GetParam());
    EXPECT_EQ(service->sceneSave(save.api(), image), nullptr);
    // Only after saving, since sceneSave must look the image up in the host that owns it. The
    // target stays active after the return, so later service calls answer for it.
    target.activate();
    LoadState load(GetParam(), save.bytes());
    LWImageID result = bogusId();
    LWError failure = service->sceneLoad(load.api(), &result);
    // A caller that passes error expects a failure and checks it itself. It reads the text after
    // save and load are destroyed, so the message must not live in either of them.
    if (error)
      *error = failure;
    else
      EXPECT_EQ(failure, nullptr) << failure;
    return result;
  }
};

INSTANTIATE_TEST_SUITE_P(BothModes, ImageSceneData,
                         testing::Values(IoMode::Binary, IoMode::Text),
                         [](const auto &info) {
                           return info.param == IoMode::Text ? "Text"
                                                             : "Binary";
                         });

TEST_P(ImageSceneData, LoadsTheStoredFileIntoAnotherHost) {
  const LWImageID saved = service->load(png.c_str());
  Host other;
  const LWImageID loaded = reload(saved, other);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(other.images().count(), 1u);
  EXPECT_EQ(other.images().image(loaded)->fileName, png);
  EXPECT_STREQ(service->name(loaded), "corners.png");
}

TEST_P(ImageSceneData, TakesTheImageTheHostAlreadyHolds) {
  const LWImageID fromFile = service->load(png.c_str());
  const LWImageID inMemory = host.images().add(corners("made"));
  // Loading into the same host must give back the existing ids. The second image has no file to
  // load, so it can only come from the list.
  EXPECT_EQ(reload(fromFile, host), fromFile);
  EXPECT_EQ(reload(inMemory, host), inMemory);
  EXPECT_EQ(host.images().count(), 2u);
}

TEST_P(ImageSceneData, MissingFileIsAnErrorNamingIt) {
  const LWImageID saved = service->load(png.c_str());
  // The saving host still holds the decoded image, so saving works and only the load in the other
  // host fails.
  fs::remove(png);
  Host other;
  LWError error = nullptr;
  EXPECT_EQ(reload(saved, other, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find(png), std::string::npos) << error;
  EXPECT_EQ(other.images().count(), 0u);
}

TEST_P(ImageSceneData, NothingStoredOrUnknownImageIsAnError) {
  EXPECT_NE(service->sceneSave(SaveState(GetParam()).api(), bogusId()),
            nullptr);
  LoadState empty(GetParam(), {});
  // Starts as a non-null id so that the null below proves sceneLoad clears it on failure.
  LWImageID image = bogusId();
  EXPECT_NE(service->sceneLoad(empty.api(), &image), nullptr);
  EXPECT_EQ(image, nullptr);
}

// ---- Light projection images -----------------------------------------------

TEST_F(ImageListService, LightProjectionImageIsFoundByName) {
  // These references are used after further addLight calls, so the test relies on earlier lights
  // staying where they are.
  Light &spot = host.scene().addLight("Spot", LWLIGHT_SPOT);
  Light &plain = host.scene().addLight("Plain", LWLIGHT_SPOT);
  Light &missing = host.scene().addLight("Missing", LWLIGHT_SPOT);
  // The light keeps only a name. The image is added afterwards and still found, so the name is
  // looked up when projImage is called.
  spot.projectionImage = "pattern";
  missing.projectionImage = "nowhere";
  host.images().add(corners("other"));
  const LWImageID pattern = host.images().add(corners("pattern"));

  auto *lights =
      static_cast<LWLightInfo *>(host.globalFunction()(LWLIGHTINFO_GLOBAL, 0));
  EXPECT_EQ(lights->projImage(spot.id), pattern);
  EXPECT_EQ(host.findImage("pattern"), pattern);
  EXPECT_EQ(lights->projImage(plain.id), nullptr);
  EXPECT_EQ(lights->projImage(missing.id), nullptr);
}

} // namespace
} // namespace umbrafold::host
