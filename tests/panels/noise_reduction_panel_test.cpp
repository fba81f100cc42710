// The NoiseReduction filter's panel: confirmed values are stored as typed,
// a cancelled panel changes nothing.
#include <gtest/gtest.h>

#include "denoise/noise_reduction_filter.h"
#include "module/handler_callbacks.h"
#include "tests/panels/panel_test_host.h"

namespace umbrafold {
namespace {

using testing::control;
using testing::PanelTestHost;

// Each test gets a new host and filter, so the values expected after a cancel are the filter's
// defaults.
struct NoiseReductionPanelTest : ::testing::Test {
  PanelTestHost t;
  NoiseReductionFilter filter;
  // The actions must be queued before the panel runs, since the call returns only when the panel
  // is done. The returned view belongs to t and must not outlive it.
  const host::PanelView &run(const std::vector<std::string> &actions) {
    t.queue(actions);
    LWInterface local{};
    local.inst = &filter;
    EXPECT_EQ(runNoiseReductionPanel(&local), AFUNC_OK);
    return t.lastPanel();
  }
};

TEST_F(NoiseReductionPanelTest, ShowsTheSettingsWhereTheyBelong) {
  const host::PanelView &view = run({"cancel"});
  EXPECT_EQ(view.title, "Mav's Penumbrix version 0.34");
  EXPECT_TRUE(view.cancelButton);
  EXPECT_EQ(control(view, "filtered pixel radius").number, 5);
  EXPECT_EQ(control(view, "normal error factor").number, 0.1);
  EXPECT_EQ(control(view, "dist-slope error factor").number, 0.15);
  EXPECT_EQ(control(view, "filtered pixel radius").x, 53);
  EXPECT_EQ(control(view, "dist-slope error factor").y, 48);
}

TEST_F(NoiseReductionPanelTest, ACancelledPanelChangesNothing) {
  // Both edits come before the cancel, so they reach the controls but must not reach the filter.
  run({"set filtered pixel radius=9", "set normal error factor=0.5", "cancel"});
  EXPECT_EQ(filter.fpix, 5);
  EXPECT_EQ(filter.norm_err, 0.1);
  EXPECT_EQ(filter.dist_err, 0.15);
}

TEST_F(NoiseReductionPanelTest, ConfirmedValuesAreStoredUnclamped) {
  // A negative radius and a factor above 1 show that no range is enforced on confirming.
  run({"set filtered pixel radius=-2", "set normal error factor=1.5",
       "set dist-slope error factor=0.3", "ok"});
  EXPECT_EQ(filter.fpix, -2);
  EXPECT_EQ(filter.norm_err, 1.5);
  EXPECT_EQ(filter.dist_err, 0.3);
}

TEST_F(NoiseReductionPanelTest, AFailedActionCancels) {
  // The first action is valid and the second names a control that does not exist. No closing
  // action follows, so the failure itself has to end the panel.
  t.queue({"set filtered pixel radius=9", "set no such control=1"});
  LWInterface local{};
  local.inst = &filter;
  runNoiseReductionPanel(&local);
  // The panel call returns normally; the script's failure is kept by the host and surfaces only
  // here.
  EXPECT_THROW(panelsOf(t.host).rethrowScriptFailure(), host::PanelScriptError);
  EXPECT_EQ(filter.fpix, 5);
}

} // namespace
} // namespace umbrafold
