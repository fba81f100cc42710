// Malformed scene files: each is either refused with a SceneFileError that
// names the file and the line (text) or byte (binary), or loads with the bad
// part skipped and a warning that says where. Nothing crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/shadow_study_fixture.h"
#include "host/io/big_endian.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host {
namespace {

using umbrafold::testing::StudyRender;

std::vector<uint8_t> asBytes(const std::string &text) {
  return {text.begin(), text.end()};
}

std::string asText(const std::vector<uint8_t> &bytes) {
  return {bytes.begin(), bytes.end()};
}

// An empty part is found in every text, so a case needs a message with some words in it to check
// anything.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Members are destroyed from the last to the first, so the plug-in instances go before the host
// they were loaded with.
struct Loaded {
  Host host;
  PluginSet plugins;
  SceneLoadReport report;
  std::string error; // empty when loading succeeded
};

// Only a SceneFileError is turned into text. Any other exception leaves this function and fails
// the test, so a bad file has to be refused in the proper way. After a refusal the assignment to
// report has not happened, and its list of warnings is still empty.
std::unique_ptr<Loaded> load(std::vector<uint8_t> bytes) {
  auto loaded = std::make_unique<Loaded>();
  loaded->host.activate();
  SceneLoadOptions options;
  options.module = ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  try {
    // The name given here, not a path on disk, is what the expected messages begin with. The empty
    // folder will do because these scenes name no other files.
    loaded->report =
        loadSceneBytes(std::move(bytes), "bad.scene", {}, loaded->host.scene(),
                       loaded->plugins, options);
  } catch (const SceneFileError &e) {
    loaded->error = e.what();
  }
  return loaded;
}

// The fields point at string literals, so the table can be static and its rows copied freely. The
// name becomes part of the test's name, which GoogleTest wants unique and made of letters, digits
// and underscores.
struct BadText {
  const char *name;
  const char *text;
  bool refused;        // an error, else a warning
  const char *message; // the start of the message, with the place
};

// Each file is well-formed but for one fault.
const BadText kBadTexts[] = {
    {"UnknownBlockIsSkipped",
     "{ Scene { Version 1 }\n{ Sparkle 3 { Glitter } }\n"
     "{ Light \"Lamp\" } }",
     false, "bad.scene: line 2: unknown block \"Sparkle\" skipped"},
    {"UnknownBlockNamesAKnownOneThatIsClose",
     "{ Scene { Version 1 }\n{ Ligth \"Lamp\" }\n{ Light \"Lamp\" } }", false,
     "bad.scene: line 2: unknown block \"Ligth\" skipped (did you mean "
     "\"Light\"?)"},
    {"UnknownNestedBlockIsSkipped",
     "{ Scene { Version 1 }\n{ Light \"Lamp\"\n { Halo 1 } } }", false,
     "bad.scene: line 3: unknown block \"Halo\" skipped"},
    {"TruncatedText",
     "{ Scene { Version 1 }\n{ Object \"Box\"\n { Box 1 1 1 \"Box\" }\n", true,
     "bad.scene: line 4: the file ends inside block \"Object\""},
    // The brace missing after Floor's surface is closed by the Scene's:
    // the error names the surface, not the end of the file.
    {"MissingBrace",
     "{ Scene\n  { Version 1 }\n  { Surface \"Floor\"\n    { Color 1 1 1 }\n"
     "  { Light \"Lamp\" { Type 1 } }\n}\n",
     true,
     "bad.scene: line 3: block \"Surface\" is not closed: a \"}\" is missing "
     "before line 5"},
    {"UnclosedString", "{ Scene { Version 1 }\n{ Light \"Lamp }\n}", true,
     "bad.scene: line 2: a text in quotes does not close"},
    {"WrongValueType",
     "{ Scene { Version 1 }\n{ Settings\n { FrameSize \"wide\" 240 } } }", true,
     "bad.scene: line 3: FrameSize: expected an integer"},
    {"LightTypeOutOfRange",
     "{ Scene { Version 1 }\n{ Light \"Lamp\"\n { Type 7 } } }", true,
     "bad.scene: line 3: Type: 7 is not in 0..4"},
    {"UnknownLightTypeName",
     "{ Scene { Version 1 }\n{ Light \"Lamp\" { Type \"lamp\" } } }", true,
     "bad.scene: line 2: Type: unknown light type \"lamp\" (known: distant, "
     "point, spot, linear, area)"},
    {"ValueOutOfRange",
     "{ Scene { Version 1 }\n{ Settings { Antialiasing 0 } } }", true,
     "bad.scene: line 2: Antialiasing: 0 is not in 1..1024"},
    {"ExtraValue",
     "{ Scene { Version 1 }\n{ Object \"O\" { Box 1 1 1 \"S\" 7 } } }", true,
     "bad.scene: line 2: unexpected value in an object value"},
    {"PolygonPointMissing",
     "{ Scene { Version 1 }\n{ Object \"O\" { Point 0 0 0 }\n"
     "{ Polygon \"S\" 0 1 2 } } }",
     true, "bad.scene: line 3: polygon point 1 of object \"O\""},
    {"UnknownParent",
     "{ Scene { Version 1 }\n{ Light \"L\"\n { Parent \"Nobody\" } } }", true,
     "bad.scene: line 3: no item \"Nobody\" to be the parent"},
    {"BadPrimitiveSize",
     "{ Scene { Version 1 }\n{ Object \"O\" { Sphere -1 8 4 \"S\" } } }", true,
     "bad.scene: line 2: "},
    {"UnknownServer",
     "{ Scene { Version 1 }\n{ Surface \"S\"\n"
     "  { Shader \"Mav_Umbrafold:Sparkle\" } } }",
     true,
     "bad.scene: line 3: unknown shader server \"Mav_Umbrafold:Sparkle\""},
    {"FilterServerUsedAsShader",
     "{ Scene { Version 1 }\n{ Surface \"S\"\n"
     "  { Shader \"Mav_Umbrafold:Render\" } } }",
     true, "bad.scene: line 3: unknown shader server \"Mav_Umbrafold:Render\""},
    {"NoVersion", "{ Scene\n { Light \"L\" } }", true,
     "bad.scene: line 1: the scene has no Version block"},
    {"NotASceneFile", "just words", true, "bad.scene: line 1: no Scene block"},
};

class BadSceneText : public ::testing::TestWithParam<BadText> {};

TEST_P(BadSceneText, IsRefusedOrSkippedNamingThePlace) {
  const BadText &c = GetParam();
  auto loaded = load(asBytes(c.text));
  if (c.refused) {
    // Only a part of the message is compared. BadPrimitiveSize uses this: it gives no more than
    // the file and line, which leaves the wording of the reason open.
    EXPECT_TRUE(contains(loaded->error, c.message)) << loaded->error;
    return;
  }
  EXPECT_EQ(loaded->error, "");
  // This has to stop the test on failure, since the lines below read the first warning. Asking for
  // exactly one also catches a fault that is reported twice.
  ASSERT_EQ(loaded->report.warnings.size(), 1u);
  EXPECT_TRUE(contains(loaded->report.warnings[0], c.message))
      << loaded->report.warnings[0];
  // Each skipped case holds one proper Light block. For the misspelt "Ligth" a count of 2 would
  // mean that the block was taken for a light after all, and 0 that reading stopped there.
  EXPECT_EQ(loaded->host.scene().lights().size(), 1u); // read on after it
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSceneText, ::testing::ValuesIn(kBadTexts),
                         [](const auto &info) { return info.param.name; });

TEST(BadSceneFile, MissingFolderAndDeviceAreRefusedByName) {
  const std::pair<const char *, const char *> cases[] = {
      {"/nonexistent/dir/gone.scene",
       "/nonexistent/dir/gone.scene: cannot open"},
      {"/dev/zero", "/dev/zero: not a scene file"},
      {"/tmp", "/tmp: not a scene file"}};
  // Three ways to fail: a path that cannot be opened, a device that opens but whose data never
  // ends, and a folder. A reader that first took in all of /dev/zero would not come back.
  for (const auto &[path, message] : cases) {
    Scene scene;
    PluginSet plugins;
    try {
      loadScene(path, scene, plugins, {});
      // Without this a load that raised no error would pass unnoticed, because the only other
      // check sits in the handler.
      ADD_FAILURE() << path << ": no error";
    } catch (const SceneFileError &e) {
      EXPECT_TRUE(contains(e.what(), message)) << e.what();
    }
  }
}

// Runs the instance's own save callback into memory. Two instances count as equal in these tests
// when the bytes they store are equal, whatever else they hold.
std::vector<uint8_t> storedData(PluginInstance &instance) {
  SaveState out(IoMode::Binary);
  instance.save(*out.api());
  return out.bytes();
}

// The study with both filters, saved in both forms; the Render filter's
// stored data is the part the tests damage. The study is gone before a
// file is loaded, so that only one host with plug-ins lives at a time.
class DamagedStudy : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so the study is made and saved afresh every
  // time. The picture size is tiny because nothing here is rendered.
  DamagedStudy() {
    StudyRender study{16, 12};
    study.addNoiseReduction();
    text = sceneFileBytes(IoMode::Text, study.host().scene(), study.plugins());
    binary =
        sceneFileBytes(IoMode::Binary, study.host().scene(), study.plugins());
    // Index 1 is the NoiseReduction filter, added after the study's own Render filter at index 0.
    // Its bytes are kept as proof that damage to the first filter does not reach the second.
    noiseReductionData = storedData(*study.plugins().pixelFilters()[1]);
  }
  // Returns a copy, which a test may damage while the fixture's own bytes stay whole.
  std::vector<uint8_t> saved(IoMode mode) const {
    return mode == IoMode::Text ? text : binary;
  }
  // Expects the scene loaded in full but the Render filter at its defaults.
  void expectFilterDefaultsOnly(Loaded &loaded) const {
    // A failed ASSERT leaves only this helper, not the test that called it, so callers still check
    // the number of warnings themselves before they read one.
    ASSERT_EQ(loaded.error, "");
    ASSERT_EQ(loaded.plugins.pixelFilters().size(), 2u);
    // A newly added Render filter that has read no stored data gives the defaults to compare with,
    // so no table of default values has to be kept here.
    PluginSet fresh;
    PluginInstance &defaults = fresh.addPixelFilter(
        ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE), "Mav_Umbrafold:Render");
    EXPECT_EQ(storedData(*loaded.plugins.pixelFilters()[0]),
              storedData(defaults));
    // The second filter stands behind the damaged one in the file. Equal data shows that reading
    // found the start of the next block again.
    EXPECT_EQ(storedData(*loaded.plugins.pixelFilters()[1]),
              noiseReductionData);
    EXPECT_EQ(loaded.host.scene().objects().size(), 2u);
  }

  std::vector<uint8_t> text, binary, noiseReductionData;
};

TEST_F(DamagedStudy, TruncatedBinaryFileIsRefused) {
  auto bytes = saved(IoMode::Binary);
  // The error must name the end of what is left: a file of 1000 bytes is cut to 500 and the
  // message says byte 500. load takes a copy, so the size can still be asked for afterwards.
  bytes.resize(bytes.size() / 2);
  auto loaded = load(bytes);
  EXPECT_TRUE(contains(loaded->error, "bad.scene: byte " +
                                          std::to_string(bytes.size()) +
                                          ": the file ends inside"))
      << loaded->error;
}

TEST_F(DamagedStudy, UnknownBinaryBlockIsSkipped) {
  auto bytes = saved(IoMode::Binary);
  const size_t offset = bytes.size();
  // A block is a tag of four characters, a big-endian length of four bytes and then the data, here
  // 2 bytes. The whole addition is 10 bytes long.
  const uint8_t unknown[] = {'Z', 'Z', 'Z', 'Z', 0, 0, 0, 2, 7, 7};
  bytes.insert(bytes.end(), unknown, unknown + sizeof unknown);
  // The outermost block's length stands at byte 4 and counts all that follows its 8-byte header.
  // It has to grow with the file, or the new block would lie outside it. A file of 100 bytes
  // becomes 110, the length goes from 92 to 102, and the warning names byte 100.
  storeBigEndian32(bytes.data() + 4, uint32_t(bytes.size() - 8));

  auto loaded = load(bytes);
  EXPECT_EQ(loaded->error, "");
  EXPECT_EQ(loaded->plugins.pixelFilters().size(), 2u);
  ASSERT_EQ(loaded->report.warnings.size(), 1u);
  EXPECT_EQ(loaded->report.warnings[0], "bad.scene: byte " +
                                            std::to_string(offset) +
                                            ": unknown block 'ZZZZ' skipped");
}

TEST_F(DamagedStudy, TruncatedTextFileIsRefusedAtAnyCut) {
  const auto bytes = saved(IoMode::Text);
  // About a hundred cuts spread over the file: with 9700 bytes the step is 100 and the cuts are 1,
  // 101 and so on up to 9601. The division drops its remainder, so the text must have at least 97
  // bytes for the loop to advance.
  for (size_t cut = 1; cut < bytes.size(); cut += bytes.size() / 97) {
    auto loaded = load({bytes.begin(), bytes.begin() + cut});
    EXPECT_TRUE(contains(loaded->error, "bad.scene: line ")) << cut;
  }
}

TEST_F(DamagedStudy, CorruptBinaryPluginBlockLeavesTheFilterAtDefaults) {
  auto bytes = saved(IoMode::Binary);
  // The Render filter's Data block claims more bytes than its parent holds.
  const std::string server = "Mav_Umbrafold:Render";
  const uint8_t data[] = {'D', 'A', 'T', 'A'};
  // The search for the tag starts at the server's name, which passes over the data blocks of the
  // shaders before it. If the name is missing, the second search runs over an empty range and also
  // gives the end, so one check covers both.
  auto at =
      std::search(bytes.begin(), bytes.end(), server.begin(), server.end());
  at = std::search(at, bytes.end(), data, data + 4);
  ASSERT_NE(at, bytes.end());
  const size_t offset = size_t(at - bytes.begin());
  // The length follows the four characters of the tag. The warning is expected to name the byte of
  // the tag, not that of the length.
  storeBigEndian32(bytes.data() + offset + 4, 0x7fffffff);

  auto loaded = load(bytes);
  expectFilterDefaultsOnly(*loaded);
  ASSERT_EQ(loaded->report.warnings.size(), 1u);
  EXPECT_TRUE(contains(loaded->report.warnings[0],
                       "bad.scene: byte " + std::to_string(offset) +
                           ": stored data of plug-in \"Mav_Umbrafold:Render\""
                           " is corrupt"))
      << loaded->report.warnings[0];
}

TEST_F(DamagedStudy, UnreadablePluginDataIsReportedAndSkipped) {
  std::string text = asText(saved(IoMode::Text));
  // The stored version becomes a word the filter cannot read.
  const size_t at = text.find("272", text.find("{ PixelFilter"));
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 3, "\"oops\"");
  const int line = 1 + int(std::count(text.begin(), text.begin() + at, '\n'));

  auto loaded = load(asBytes(text));
  expectFilterDefaultsOnly(*loaded);
  ASSERT_EQ(loaded->report.warnings.size(), 1u);
  EXPECT_TRUE(contains(loaded->report.warnings[0],
                       "bad.scene: line " + std::to_string(line) +
                           ": plug-in \"Mav_Umbrafold:Render\" left part"))
      << loaded->report.warnings[0];
}

} // namespace
} // namespace umbrafold::host
