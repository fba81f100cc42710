// The fuzzers' corpus, replayed through their entries in every build: the
// seeds, and each input that once broke a reader, stay harmless.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../support/source_dir.h"
#include "fuzz/targets/fuzz_stage.h"
#include "fuzz/targets/fuzz_targets.h"
#include "host/diagnostics/reader_calls.h"

namespace umbrafold::fuzz {

// Names the target in test listings and failures. Beside FuzzTarget, not in
// the unnamed namespace, so that GoogleTest finds it by the argument's type.
void PrintTo(const FuzzTarget &target, std::ostream *out) {
  *out << target.name;
}

namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;
using umbrafold::testing::sourceDir;

std::vector<fs::path> corpusOf(const FuzzTarget &target) {
  const fs::path folder = sourceDir() / "fuzz" / "corpus" / target.name;
  std::vector<fs::path> inputs;
  if (fs::is_directory(folder))
    for (const auto &entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file())
        inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

class FuzzCorpus : public ::testing::TestWithParam<FuzzTarget> {
protected:
  // The checks the fuzzers run for a sample of inputs run here for all.
  FuzzCorpus() { sampleEveryInput(true); }
  ~FuzzCorpus() override { sampleEveryInput(false); }
};

// Every input ends with its reader's answer, and together they reach each
// reader the target is for: a corpus that loses its textures, image
// references, stored shader data or panels fails here, in every build.
TEST_P(FuzzCorpus, EveryInputIsHandledAndEachReaderReached) {
  const FuzzTarget target = GetParam();
  const std::vector<fs::path> inputs = corpusOf(target);
  ASSERT_FALSE(inputs.empty()) << "no seeds for " << target.name;
  std::vector<uint64_t> before;
  for (host::ReaderCall reader : target.reaches)
    before.push_back(host::readerCalls(reader));
  EXPECT_EQ(target.run(nullptr, 0), 0);
  for (const fs::path &input : inputs) {
    SCOPED_TRACE(input.string());
    const std::vector<uint8_t> bytes = fileBytes(input);
    EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
  }
  for (size_t i = 0; i < target.reaches.size(); ++i)
    EXPECT_GT(host::readerCalls(target.reaches[i]), before[i])
        << target.name << " never reaches the "
        << host::readerCallName(target.reaches[i]) << " reader";
}

// The first byte of a panel script's seed picks the panel: each panel has
// seeds.
TEST(FuzzCorpusSeeds, PanelScriptsForEachPanel) {
  const FuzzTarget *panels = nullptr;
  for (const FuzzTarget &target : fuzzTargets())
    if (target.name == "panel_actions")
      panels = &target;
  ASSERT_NE(panels, nullptr);
  std::vector<int> seeds(kServers);
  for (const fs::path &input : corpusOf(*panels)) {
    const std::vector<uint8_t> bytes = fileBytes(input);
    if (!bytes.empty())
      ++seeds[bytes[0] % kServers];
  }
  EXPECT_GT(seeds[0], 0) << "the shader's form";
  EXPECT_GT(seeds[1], 0) << "the Render filter's panel";
  EXPECT_GT(seeds[2], 0) << "the NoiseReduction filter's panel";
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzCorpus,
                         ::testing::ValuesIn(fuzzTargets().begin(),
                                             fuzzTargets().end()),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace umbrafold::fuzz
