// The NoiseReduction filter's instance: defaults, callbacks, persistence.
#include "denoise/noise_reduction_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/io/block_state.h"
#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "params/plugin_data.h"

namespace umbrafold {
namespace {

using host::IoMode;
using host::LoadState;
using host::SaveState;

// Owns one instance made through the create callback and hands it back to the destroy callback at
// scope end, so a failed check cannot leak it. The tests pass f to the callbacks and keep the
// Filter itself in scope meanwhile.
struct Filter {
  NoiseReductionFilter *f = static_cast<NoiseReductionFilter *>(
      noiseReductionCreate(nullptr, nullptr, nullptr));
  ~Filter() { noiseReductionDestroy(f); }
  NoiseReductionFilter *operator->() { return f; }
};

TEST(NoiseReductionFilter, NewInstanceDefaultsAndCallbacks) {
  Filter filter;
  EXPECT_EQ(filter->fpix, 5);
  EXPECT_EQ(filter->norm_err, 0.1);
  EXPECT_EQ(filter->dist_err, 0.15);
  EXPECT_STREQ(noiseReductionDescln(filter.f), "Mav_Umbrafold:NoiseReduction");
  EXPECT_STREQ(filter->description, "Mav_Umbrafold:NoiseReduction");
  EXPECT_EQ(noiseReductionFlags(filter.f), 0x8000002Fu);
  EXPECT_EQ(noiseReductionUseItems(filter.f), nullptr);
  EXPECT_EQ(noiseReductionInit(filter.f, 0), nullptr);

  const HandlerCallbacks &cb = noiseReductionCallbacks();
  EXPECT_EQ(cb.create, &noiseReductionCreate);
  EXPECT_EQ(cb.load, &noiseReductionLoad);
  EXPECT_EQ(cb.save, &noiseReductionSave);
  EXPECT_EQ(cb.newTime, &noiseReductionNewTime);
  EXPECT_EQ(runNoiseReductionPanel(nullptr), AFUNC_OK);
}

TEST(NoiseReductionFilter, NewTimeSetsTheCurrentRenderTime) {
  const double saved = currentRenderTime();
  Filter filter;
  EXPECT_EQ(noiseReductionNewTime(filter.f, 12, 0.5), nullptr);
  EXPECT_EQ(currentRenderTime(), 0.5);
  // The render time is shared beyond this filter, so the earlier value goes back for later tests.
  // The checks above are EXPECTs, which carry on after a failure, so this line is still reached.
  setCurrentRenderTime(saved);
}

TEST(NoiseReductionFilter, CopyTakesEveryField) {
  Filter a, b;
  // All three values differ from the defaults 5, 0.1 and 0.15, so b cannot pass with what it was
  // created with.
  a->fpix = -3;
  a->norm_err = 0.25;
  a->dist_err = 2.0;
  // Asked of a before the copy and never of b, so the text checked in b has to be there without a
  // call of its own.
  noiseReductionDescln(a.f);
  EXPECT_EQ(noiseReductionCopy(b.f, a.f), nullptr);
  EXPECT_EQ(b->fpix, -3);
  EXPECT_EQ(b->norm_err, 0.25);
  EXPECT_EQ(b->dist_err, 2.0);
  EXPECT_STREQ(b->description, "Mav_Umbrafold:NoiseReduction");
}

// Each test runs once per IoMode, and saving and loading both take the mode from GetParam(), so
// bytes are read back in the mode they were written in.
class NoiseReductionPersistence : public ::testing::TestWithParam<IoMode> {
protected:
  std::vector<uint8_t> saved(NoiseReductionFilter *f) {
    SaveState save(GetParam());
    EXPECT_EQ(noiseReductionSave(f, save.api()), nullptr);
    EXPECT_EQ(save.depth(), 0);
    return save.bytes();
  }
  // A version integer followed by a data block holding only the given
  // entries.
  std::vector<uint8_t> stored(int32_t version,
                              std::vector<PluginDataParam> entries) {
    SaveState save(GetParam());
    save.api()->writeI4(save.api(), &version, 1);
    // The writer gets a bare pointer and no count, so an empty entry has to close the list.
    entries.push_back(PluginDataParam{});
    writePluginData(save.api(), entries.data());
    return save.bytes();
  }
  void loadInto(NoiseReductionFilter *f, std::vector<uint8_t> bytes) {
    LoadState load(GetParam(), std::move(bytes));
    EXPECT_EQ(noiseReductionLoad(f, load.api()), nullptr);
    EXPECT_TRUE(load.searchesBalanced());
  }
};

TEST_P(NoiseReductionPersistence, RoundTripRestoresEverySetting) {
  Filter source;
  source->fpix = -7;
  // This sum is 0.30000000000000004, not 0.3: text with fewer than 17 significant digits would
  // lose the difference. Likewise, 1e-300 below would become zero in short fixed-point notation.
  source->norm_err = 0.1 + 0.2;
  source->dist_err = 1e-300;
  Filter copy;
  loadInto(copy.f, saved(source.f));
  EXPECT_EQ(copy->fpix, -7);
  EXPECT_EQ(copy->norm_err, 0.1 + 0.2); // bit for bit
  EXPECT_EQ(copy->dist_err, 1e-300);
}

TEST_P(NoiseReductionPersistence, OtherVersionsChangeNothing) {
  int fpix = 9;
  double err = 0.5;
  // The entries are well formed and differ from the defaults, so reading them despite the version
  // would show. loadInto also expects no error from such a load.
  for (int32_t version : {255, 257, 0}) {
    Filter filter;
    loadInto(filter.f,
             stored(version, {{"fpix", PINT, &fpix, 1, nullptr, nullptr},
                              {"norm_err", PDBL, &err, 1, nullptr, nullptr},
                              {"dist_err", PDBL, &err, 1, nullptr, nullptr}}));
    EXPECT_EQ(filter->fpix, 5) << version;
    EXPECT_EQ(filter->norm_err, 0.1) << version;
    EXPECT_EQ(filter->dist_err, 0.15) << version;
  }
}

// The block leaves out dist_err only; the two entries present must still be taken.
TEST_P(NoiseReductionPersistence, MissingSettingKeepsItsDefault) {
  int fpix = 2;
  double normErr = 0.03;
  Filter filter;
  loadInto(filter.f,
           stored(NoiseReductionFilter::kVersion,
                  {{"fpix", PINT, &fpix, 1, nullptr, nullptr},
                   {"norm_err", PDBL, &normErr, 1, nullptr, nullptr}}));
  EXPECT_EQ(filter->fpix, 2);
  EXPECT_EQ(filter->norm_err, 0.03);
  EXPECT_EQ(filter->dist_err, 0.15);
}

// The TEST_P bodies run only for the modes listed here.
INSTANTIATE_TEST_SUITE_P(BothModes, NoiseReductionPersistence,
                         ::testing::Values(IoMode::Binary, IoMode::Text));

} // namespace
} // namespace umbrafold
