// Envelopes and channel groups: evaluation, keys, persistence, and the
// "Animation Envelopes" and "Channel Info 2" services of an active host.
#include <gtest/gtest.h>

#include <vector>

#include "host/host.h"
#include "host/io/block_state.h"
#include "hostapi/params.h"

namespace umbrafold::host {
namespace {

// Every test gets a fresh host, so groups and envelopes from one test never show up in the lists
// of another.
class EnvelopeServices : public testing::Test {
protected:
  EnvelopeServices() {
    // The host is activated before its services are asked for, and both tables are then kept for
    // the whole test.
    host.activate();
    GlobalFunc *global = host.globalFunction();
    env = static_cast<LWEnvelopeFuncs *>(global(LWENVELOPEFUNCS_GLOBAL, 0));
    channels = static_cast<LWChannelInfo *>(global(LWCHANNELINFO_GLOBAL, 0));
  }

  // An envelope with keys (0, 1), (2, 5), (4, -3).
  LWEnvelopeID threeKeys(LWChanGroupID group = nullptr,
                         const char *name = "ramp") {
    // The keys go in at times 0, 4 and 2, out of order on purpose: evaluation gives the right
    // values only if the envelope sorts them by time.
    LWEnvelopeID e = env->create(group, name, LWVP_FLOAT);
    env->createKey(e, 0.0, 1.0);
    env->createKey(e, 4.0, -3.0);
    env->createKey(e, 2.0, 5.0);
    return e;
  }

  Host host;
  LWEnvelopeFuncs *env = nullptr;
  LWChannelInfo *channels = nullptr;
};

TEST_F(EnvelopeServices, InterpolatesLinearlyAndHoldsOutsideTheKeys) {
  ASSERT_NE(env, nullptr);
  LWEnvelopeID e = threeKeys();
  // Between keys the value runs straight: at 1.5 it is 1 + (5 - 1) * 0.75 = 4, and at 3, halfway
  // from 5 to -3, it is 1. Before time 0 and after time 4 the end key's value holds.
  const struct {
    double time, value;
  } cases[] = {{-10, 1}, {0, 1}, {1, 3},  {1.5, 4},
               {2, 5},   {3, 1}, {4, -3}, {9, -3}};
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(env->evaluate(e, c.time), c.value) << "at " << c.time;
}

TEST_F(EnvelopeServices, KeysReplaceAtTheSameTimeAndCanBeRemoved) {
  LWEnvelopeID e = env->create(nullptr, "e", LWVP_FLOAT);
  EXPECT_DOUBLE_EQ(env->evaluate(e, 1.0), 0.0); // no keys yet
  const int age = env->envAge(e);
  void *first = env->createKey(e, 1.0, 2.0);
  // A key at a time already taken changes the existing key and returns the same pointer, so
  // pointers held by a caller stay good.
  EXPECT_EQ(env->createKey(e, 1.0, 7.0), first);
  // Age is compared with "greater" and not with a fixed step, so an envelope may count several
  // changes for one call.
  EXPECT_GT(env->envAge(e), age);
  void *second = env->createKey(e, 3.0, 9.0);
  // Halfway between 7 and 9. Had the first value of 2 survived, this would be 5.5.
  EXPECT_DOUBLE_EQ(env->evaluate(e, 2.0), 8.0);

  env->destroyKey(e, first);
  // A single remaining key gives its value at every time, here 9 even before its own time of 3.
  EXPECT_DOUBLE_EQ(env->evaluate(e, 0.0), 9.0);
  env->destroyKey(e, first); // already gone: nothing happens
  env->destroyKey(e, second);
  // With the last key gone the envelope is back to 0, as it was before its first key.
  EXPECT_DOUBLE_EQ(env->evaluate(e, 0.0), 0.0);
}

TEST_F(EnvelopeServices, CopyTakesTheKeys) {
  LWEnvelopeID from = threeKeys();
  LWEnvelopeID to = env->create(nullptr, "to", LWVP_FLOAT);
  // This key must disappear in the copy. At time 10 the source holds its last value of -3, whereas
  // a leftover key would give 10.
  env->createKey(to, 10.0, 10.0);
  EXPECT_EQ(env->copy(to, from), nullptr);
  for (double t : {-1.0, 1.0, 3.0, 10.0})
    EXPECT_DOUBLE_EQ(env->evaluate(to, t), env->evaluate(from, t));
}

// EnvelopeServices already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class EnvelopePersistence : public EnvelopeServices,
                            public testing::WithParamInterface<IoMode> {};

INSTANTIATE_TEST_SUITE_P(BothModes, EnvelopePersistence,
                         testing::Values(IoMode::Binary, IoMode::Text),
                         [](const auto &info) {
                           // The suffix becomes part of the test's name, where gtest accepts
                           // letters, digits and underscores only.
                           return info.param == IoMode::Text ? "Text"
                                                             : "Binary";
                         });

TEST_P(EnvelopePersistence, KeysSurviveSaveAndLoadExactly) {
  LWEnvelopeID saved = threeKeys();
  env->createKey(saved, 0.1, 1.0 / 3.0); // not exact in a float
  SaveState save(GetParam());
  env->save(saved, save.api());

  LWEnvelopeID loaded = env->create(nullptr, "loaded", LWVP_FLOAT);
  env->createKey(loaded, 7.0, 7.0); // replaced by the load
  // The load reads the very bytes the save produced, in the same mode, so both sides of the format
  // are tried together.
  LoadState load(GetParam(), save.bytes());
  EXPECT_EQ(env->load(loaded, load.api()), nullptr);
  // Compared with EXPECT_EQ, without tolerance: both modes must carry doubles exactly. Time 7
  // would give 7 instead of -3 if the old key were still there.
  for (double t : {-1.0, 0.05, 0.1, 1.0, 3.0, 7.0})
    EXPECT_EQ(env->evaluate(loaded, t), env->evaluate(saved, t)) << t;
}

// A stored key list that promises `count` keys and holds `stored` of them
// (each key two doubles of two U4 halves).
std::vector<uint8_t> keyRecord(IoMode mode, int32_t count, int stored) {
  // The count goes first, then the keys, and nothing forces the two to agree; that is how the
  // tests below make short records.
  SaveState save(mode);
  save.api()->writeI4(save.api(), &count, 1);
  // A double is written upper half first: 0x3FF00000 followed by 0 is 1.0.
  const uint32_t halves[4] = {0, 0, 0x3FF00000, 0}; // time 0, value 1
  for (int i = 0; i < stored; ++i)
    save.api()->writeU4(save.api(), halves, 4);
  return save.bytes();
}

TEST_P(EnvelopePersistence, ALoadThatReadsTooFewValuesKeepsTheKeys) {
  // One key short, a count far beyond the data, and a negative count. None may replace the keys
  // with part of the record or crash the load.
  const struct {
    int32_t count;
    int stored;
  } cases[] = {{3, 2}, {1000000, 1}, {-1, 0}};
  for (const auto &c : cases) {
    LWEnvelopeID kept = env->create(nullptr, "kept", LWVP_FLOAT);
    env->createKey(kept, 1.0, 42.0);
    LoadState load(GetParam(), keyRecord(GetParam(), c.count, c.stored));
    env->load(kept, load.api());
    // The lone key at time 1 also answers at time 0, so 42 shows that it is still in place; a key
    // taken from the record would give 1.
    EXPECT_DOUBLE_EQ(env->evaluate(kept, 0.0), 42.0) << c.count;
  }
  LWEnvelopeID kept = env->create(nullptr, "kept", LWVP_FLOAT);
  env->createKey(kept, 1.0, 42.0);
  // Here even the count is missing.
  LoadState empty(GetParam(), {});
  env->load(kept, empty.api());
  EXPECT_DOUBLE_EQ(env->evaluate(kept, 0.0), 42.0);

  // The counterpart: a record whose count and keys agree does replace the 42 with 1. So the cases
  // above fail for their missing values and not because keyRecord writes something unreadable.
  LoadState complete(GetParam(), keyRecord(GetParam(), 1, 1));
  env->load(kept, complete.api());
  EXPECT_DOUBLE_EQ(env->evaluate(kept, 5.0), 1.0);
}

TEST_F(EnvelopeServices, GroupsNestAndListTheirEnvelopesAsChannels) {
  ASSERT_NE(channels, nullptr);
  LWChanGroupID top = env->createGroup(nullptr, "Top");
  LWChanGroupID inner = env->createGroup(top, "Inner");
  LWChanGroupID other = env->createGroup(nullptr, "Other");
  LWEnvelopeID a = threeKeys(inner, "a");
  LWEnvelopeID b = env->create(inner, "b", LWVP_PERCENT);

  // The walk takes a parent and the previous group: a null parent means the top level, a null
  // previous starts the list, and null comes back at its end. Inner does not appear between top
  // and other, since it belongs to top.
  EXPECT_EQ(channels->nextGroup(nullptr, nullptr), top);
  EXPECT_EQ(channels->nextGroup(nullptr, top), other);
  EXPECT_EQ(channels->nextGroup(nullptr, other), nullptr);
  EXPECT_EQ(channels->nextGroup(top, nullptr), inner);
  EXPECT_EQ(channels->groupParent(inner), top);
  EXPECT_EQ(channels->groupParent(top), nullptr);
  EXPECT_STREQ(channels->groupName(inner), "Inner");

  LWChannelID first = channels->nextChannel(inner, nullptr);
  LWChannelID second = channels->nextChannel(inner, first);
  EXPECT_EQ(channels->nextChannel(inner, second), nullptr);
  // Channels are listed for their own group alone; those of Inner do not count as channels of Top.
  EXPECT_EQ(channels->nextChannel(top, nullptr), nullptr);
  EXPECT_EQ(channels->channelEnvelope(first), a);
  EXPECT_EQ(channels->channelEnvelope(second), b);
  EXPECT_STREQ(channels->channelName(first), "a");
  EXPECT_EQ(channels->channelParent(second), inner);
  EXPECT_EQ(channels->channelType(second), LWVP_PERCENT);
  // The first channel evaluates through its envelope: halfway between keys 1 and 5 is 3.
  EXPECT_DOUBLE_EQ(channels->channelEvaluate(first, 1.0), 3.0);

  env->destroy(a);
  // The channel of a destroyed envelope no longer has a place in the list, so asking for the one
  // after it gives the same answer as asking for the first.
  EXPECT_EQ(channels->nextChannel(inner, nullptr),
            channels->nextChannel(inner, first));
  env->destroyGroup(top); // and Inner with it
  EXPECT_EQ(channels->nextGroup(nullptr, nullptr), other);
  // A group that is gone can still be passed as a parent; it lists nothing.
  EXPECT_EQ(channels->nextGroup(top, nullptr), nullptr);
}

TEST(EnvelopeServicesWithoutHost, MakeNothing) {
  Host host;
  host.activate();
  // The table is fetched while the host is active and used after it is not. Plug-ins may keep such
  // pointers, so the calls must return null rather than reach for a host.
  auto *env = static_cast<LWEnvelopeFuncs *>(
      host.globalFunction()(LWENVELOPEFUNCS_GLOBAL, 0));
  host.deactivate();
  EXPECT_EQ(env->create(nullptr, "e", LWVP_FLOAT), nullptr);
  EXPECT_EQ(env->createGroup(nullptr, "g"), nullptr);
}

} // namespace
} // namespace umbrafold::host
