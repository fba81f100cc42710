// The fuzzers' corpus, replayed through their entries in every build: the
// seeds, and each input that once broke a reader, stay harmless.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../support/source_dir.h"
#include "fuzz/targets/fuzz_targets.h"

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

class FuzzCorpus : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzCorpus, EveryInputIsHandled) {
  const FuzzTarget target = GetParam();
  const fs::path folder = sourceDir() / "fuzz" / "corpus" / target.name;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::vector<fs::path> inputs;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  EXPECT_FALSE(inputs.empty());
  EXPECT_EQ(target.run(nullptr, 0), 0);
  for (const fs::path &input : inputs) {
    SCOPED_TRACE(input.string());
    const std::vector<uint8_t> bytes = fileBytes(input);
    EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzCorpus,
                         ::testing::ValuesIn(fuzzTargets().begin(),
                                             fuzzTargets().end()),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace umbrafold::fuzz
