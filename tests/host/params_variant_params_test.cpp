// Variant parameters through "LWVParmFuncs 2" of an active host: constant
// and enveloped values, copy, persistence and the event callback.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/io/block_state.h"
#include "hostapi/params.h"

namespace umbrafold::host {
namespace {

using Value = std::array<double, 3>;

// Rises from 0 to 1 over two time units, so inside the ramp the value is half the time.
const std::vector<EnvelopeKey> kRamp = {{0.0, 0.0}, {2.0, 1.0}};

// The owner group is made through the host's own interface and handed over as a handle, the form
// in which the service functions take it.
class VariantParamService : public testing::Test {
protected:
  VariantParamService() {
    host.activate();
    GlobalFunc *global = host.globalFunction();
    vp = static_cast<LWVParmFuncs *>(global(LWVPARMFUNCS_GLOBAL, 0));
    channels = static_cast<LWChannelInfo *>(global(LWCHANNELINFO_GLOBAL, 0));
    group = groupHandle(host.envelopes().createGroup(nullptr, "Owner"));
  }

  // A percentage set up in group, holding value.
  LWVParmID make(Value value) {
    // The order is create, setup, setVal: setup names the group in which later envelopes appear.
    // The null callback means that no one answers events for this parameter.
    LWVParmID parm = vp->create(LWVP_PERCENT, 2);
    vp->setup(parm, "boost", group, nullptr, nullptr, "Test:Plugin", nullptr);
    vp->setVal(parm, value.data());
    return parm;
  }

  Value valueAt(LWVParmID parm, double time) {
    // Starts at -1, so a component that getVal leaves unwritten shows up in the comparison.
    Value result{-1, -1, -1};
    vp->getVal(parm, time, nullptr, result.data());
    return result;
  }

  Host host;
  LWVParmFuncs *vp = nullptr;
  LWChannelInfo *channels = nullptr;
  LWChanGroupID group = nullptr;
};

TEST_F(VariantParamService, AConstantAnswersItsValueAtEveryTime) {
  ASSERT_NE(vp, nullptr);
  LWVParmID parm = make({0.5, 0.25, 2.0});
  for (double t : {-1.0, 0.0, 3.5})
    EXPECT_EQ(valueAt(parm, t), (Value{0.5, 0.25, 2.0}));
  EXPECT_EQ(vp->getState(parm), 0);
  // Any non-null address will do here, as it is never followed: it shows that getEnv itself writes
  // null for a constant component instead of leaving the array alone.
  LWEnvelopeID unset = reinterpret_cast<LWEnvelopeID>(&host);
  LWEnvelopeID env[3] = {unset, unset, unset};
  vp->getEnv(parm, env);
  for (LWEnvelopeID e : env)
    EXPECT_EQ(e, nullptr);
  EXPECT_EQ(vp->getTex(parm), nullptr);
  // A constant puts no channel in its group; one appears when a component gets an envelope.
  EXPECT_EQ(channels->nextChannel(group, nullptr), nullptr);
}

TEST_F(VariantParamService, AnEnvelopedComponentFollowsItsKeys) {
  LWVParmID parm = make({0.5, 0.25, 2.0});
  host.variantParams().animate(parm, 0, kRamp);
  // The first component is half the time within the ramp, as 0.25 at 0.5, and holds 0 and 1
  // outside it. The other two keep their constants.
  const struct {
    double time, first;
  } cases[] = {{-1, 0}, {0, 0}, {0.5, 0.25}, {1, 0.5}, {2, 1}, {5, 1}};
  for (const auto &c : cases)
    EXPECT_EQ(valueAt(parm, c.time), (Value{c.first, 0.25, 2.0})) << c.time;
  // Masked to these two bits, so other state flags do not matter here.
  EXPECT_EQ(vp->getState(parm) & (LWVPSF_ENV | LWVPSF_TEX), LWVPSF_ENV);

  LWEnvelopeID env[3] = {nullptr, nullptr, nullptr};
  vp->getEnv(parm, env);
  ASSERT_NE(env[0], nullptr);
  EXPECT_EQ(env[1], nullptr);
  // The envelope is a channel of the group given at setup.
  LWChannelID channel = channels->nextChannel(group, nullptr);
  EXPECT_EQ(channels->channelEnvelope(channel), env[0]);
  EXPECT_STREQ(channels->channelName(channel), "boost");
  EXPECT_EQ(channels->channelType(channel), LWVP_PERCENT);

  // Animating all components also replaces the ramp on the first and ends the constants 0.25 and
  // 2.0; halfway up, all three are 0.5.
  host.variantParams().animate(parm, VariantParams::kAllComponents, kRamp);
  EXPECT_EQ(valueAt(parm, 1.0), (Value{0.5, 0.5, 0.5}));
}

TEST_F(VariantParamService, CopyTakesTheValueAndTheEnvelopeKeys) {
  LWVParmID from = make({0.5, 0.5, 0.5});
  host.variantParams().animate(from, 1, kRamp);
  // The target starts from zeros, so the matches below can come from the copy alone.
  LWVParmID to = make({0, 0, 0});
  EXPECT_EQ(vp->copy(to, from), nullptr);
  for (double t : {0.0, 1.0, 3.0})
    EXPECT_EQ(valueAt(to, t), valueAt(from, t));

  // The keys were copied, not shared.
  const std::vector<EnvelopeKey> nine = {{0.0, 9.0}};
  host.variantParams().animate(from, 1, nine);
  // Changing the source to a steady 9 must not reach the copy, which still has the ramp's middle,
  // 0.5, in component 1.
  EXPECT_EQ(valueAt(to, 1.0), (Value{0.5, 0.5, 0.5}));

  LWVParmID constant = make({0.75, 0.75, 0.75});
  // Copying a constant over an enveloped parameter also removes its envelopes; otherwise the old
  // ramp would go on overriding the value.
  vp->copy(to, constant);
  EXPECT_EQ(vp->getState(to), 0);
  EXPECT_EQ(valueAt(to, 1.0), (Value{0.75, 0.75, 0.75}));
}

TEST_F(VariantParamService, StateSwitchesBetweenConstantAndEnveloped) {
  LWVParmID parm = make({0.5, 0.25, 2.0});
  vp->setState(parm, LWVPSF_ENV);
  LWEnvelopeID env[3] = {nullptr, nullptr, nullptr};
  vp->getEnv(parm, env);
  EXPECT_NE(env[0], nullptr);
  EXPECT_NE(env[2], nullptr);
  // Switching envelopes on must not change what the parameter answers: the new envelopes start out
  // with the former constants.
  EXPECT_EQ(valueAt(parm, 4.0), (Value{0.5, 0.25, 2.0}));
  host.variantParams().animate(parm, 2, kRamp);
  vp->setState(parm, 0);
  EXPECT_EQ(vp->getState(parm), 0);
  // Back to constant, the value set at the start returns. The ramp on component 2 would have given
  // 0.5 here, so 2.0 shows that it is no longer in use.
  EXPECT_EQ(valueAt(parm, 1.0), (Value{0.5, 0.25, 2.0}));
}

TEST_F(VariantParamService, DestroyGivesBackItsEnvelopes) {
  LWVParmID parm = make({1, 1, 1});
  host.variantParams().animate(parm, VariantParams::kAllComponents, kRamp);
  // The group's channel list reveals whether envelopes exist, so checking it before and after
  // destroy proves that they are given back and not left behind in the group.
  EXPECT_NE(channels->nextChannel(group, nullptr), nullptr);
  vp->destroy(parm);
  EXPECT_EQ(channels->nextChannel(group, nullptr), nullptr);
  vp->destroy(parm); // unknown now: ignored
}

TEST_F(VariantParamService, InitMPZeroFillsAMicropolygon) {
  LWMicropol mp;
  // Filled with a non-zero pattern first, so that the zeros and nulls below must come from initMP
  // and not from memory that happened to be clear.
  std::memset(&mp, 0xA5, sizeof mp);
  vp->initMP(&mp);
  EXPECT_EQ(mp.objID, LWITEM_NULL);
  EXPECT_EQ(mp.rayCast, nullptr);
  EXPECT_EQ(mp.wPos[1], 0.0);
  EXPECT_EQ(mp.polNum, 0);
}

// Adds saving and loading in the mode under test to the service fixture. Both helpers also check
// that the call reports no error.
class VariantParamPersistence : public VariantParamService,
                                public testing::WithParamInterface<IoMode> {
protected:
  std::vector<uint8_t> saved(LWVParmID parm) {
    SaveState save(GetParam());
    // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which a function
    // that returns bytes cannot do.
    EXPECT_EQ(vp->save(parm, save.api()), nullptr);
    return save.bytes();
  }
  void loadInto(LWVParmID parm, std::vector<uint8_t> bytes) {
    LoadState load(GetParam(), std::move(bytes));
    EXPECT_EQ(vp->load(parm, load.api()), nullptr);
  }
};

INSTANTIATE_TEST_SUITE_P(BothModes, VariantParamPersistence,
                         testing::Values(IoMode::Binary, IoMode::Text),
                         [](const auto &info) {
                           return info.param == IoMode::Text ? "Text"
                                                             : "Binary";
                         });

TEST_P(VariantParamPersistence, ValueAndEnvelopesSurviveSaveAndLoad) {
  // 0.1 and 1/3 have no exact binary form, so the exact comparison below fails if either mode
  // rounds what it stores.
  LWVParmID from = make({0.1, 1.0 / 3.0, -2.0});
  host.variantParams().animate(from, 2, kRamp);
  LWVParmID to = make({0, 0, 0});
  loadInto(to, saved(from));
  for (double t : {-1.0, 0.0, 0.7, 2.0})
    EXPECT_EQ(valueAt(to, t), valueAt(from, t)) << t;
  LWEnvelopeID env[3] = {nullptr, nullptr, nullptr};
  vp->getEnv(to, env);
  // Envelopes come back for the components that had them and for no others.
  EXPECT_EQ(env[0], nullptr);
  EXPECT_NE(env[2], nullptr);

  // A constant loaded over an enveloped parameter makes it constant.
  loadInto(to, saved(make({0.5, 0.5, 0.5})));
  // Loading replaces the whole state: a ramp left on component 2 would still change the value over
  // time.
  EXPECT_EQ(vp->getState(to), 0);
  EXPECT_EQ(valueAt(to, 1.0), (Value{0.5, 0.5, 0.5}));
}

TEST_P(VariantParamPersistence, ATruncatedRecordKeepsWhatItCannotRead) {
  LWVParmID from = make({0.1, 0.2, 0.3});
  host.variantParams().animate(from, 0, kRamp);
  const std::vector<uint8_t> full = saved(from);

  LWVParmID kept = make({0.9, 0.9, 0.9});
  // An empty record is no error to the caller: loadInto expects a null result here, and the old
  // value stays.
  loadInto(kept, {});
  EXPECT_EQ(valueAt(kept, 1.0), (Value{0.9, 0.9, 0.9}));

  // Version and mask, but no value: nothing changes either.
  SaveState header(GetParam());
  const int32_t versionAndMask[2] = {1, 1};
  header.api()->writeI4(header.api(), versionAndMask, 2);
  loadInto(kept, header.bytes());
  EXPECT_EQ(valueAt(kept, 1.0), (Value{0.9, 0.9, 0.9}));
  // The mask alone must not switch envelopes on, as a parameter with an envelope but no loaded
  // value would be half changed.
  EXPECT_EQ(vp->getState(kept), 0);

  // The complete record loads into the same parameter, so the two attempts before it left nothing
  // broken. At time 1 the ramp gives 0.5, and the constants 0.2 and 0.3 come with it.
  loadInto(kept, full);
  EXPECT_EQ(valueAt(kept, 1.0), (Value{0.5, 0.2, 0.3}));
}

// Records the events it receives and answers a box event with a fixed box.
struct EventLog {
  // Static, so that it can serve as a plain callback; the log itself travels through userData,
  // which must therefore be the address of an EventLog that is still alive. The answer to a box
  // event goes straight into the six doubles behind data.
  static int record(LWVParmID parm, void *userData, int code, void *data) {
    auto &log = *static_cast<EventLog *>(userData);
    log.parms.push_back(parm);
    log.codes.push_back(code);
    if (code == LWVPEC_BBOX)
      for (int i = 0; i < 6; ++i)
        static_cast<double *>(data)[i] = i - 2.5;
    return 1;
  }
  std::vector<LWVParmID> parms;
  std::vector<int> codes;
};

TEST_F(VariantParamService, TheHostAsksTheModuleForTheBoundingBox) {
  EventLog log;
  LWVParmID parm = vp->create(LWVP_PERCENT, 2);
  // Without setup there is no callback to ask, and the answer is empty rather than a box of zeros.
  EXPECT_FALSE(host.variantParams().boundingBox(parm).has_value());
  vp->setup(parm, "boost", group, nullptr, EventLog::record, "Test:Plugin",
            &log);

  auto box = host.variantParams().boundingBox(parm);
  ASSERT_TRUE(box.has_value());
  // The numbers are i - 2.5 for i from 0 to 5, so any exchange of two places would show.
  EXPECT_EQ(*box, (std::array<double, 6>{-2.5, -1.5, -0.5, 0.5, 1.5, 2.5}));
  // The callback's own return value, 1, comes back through sendEvent.
  EXPECT_EQ(host.variantParams().sendEvent(parm, LWVPEC_ENVGROUP, nullptr), 1);
  // Exactly two events: asking for the box once sends one box event, and setup sends none.
  EXPECT_EQ(log.codes, (std::vector{LWVPEC_BBOX, LWVPEC_ENVGROUP}));
  EXPECT_EQ(log.parms, (std::vector{parm, parm}));
}

} // namespace
} // namespace umbrafold::host
