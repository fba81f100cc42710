// The panel framework: double clicks by place and time on the host's clock,
// held keys, and the callbacks reaching the virtual methods.
#include "panels/panel_frame.h"

#include <gtest/gtest.h>

#include "tests/panels/panel_test_host.h"

namespace umbrafold {
namespace {

using testing::PanelTestHost;

// Keeps what the framework passes to the virtual methods, so a test can queue actions, call show()
// and read the public records once it has returned.
class RecordingPanel : public PanelFrame {
public:
  explicit RecordingPanel(GlobalFunc *global)
      : PanelFrame("test", nullptr, global) {
    width = 100;
    height = 50;
  }
  std::vector<int> clickFlags; // per press
  std::vector<bool> ctrlHeldAtKeys;
  int opened = 0, closed = 0;

protected:
  void onOpen() override { ++opened; }
  void onClose() override { ++closed; }
  // The flags are stored whole, because the tests check the low byte and the bits above it
  // separately.
  void onMouseDown(int, int, int, int flags) override {
    clickFlags.push_back(flags);
  }
  // heldKey() is asked from inside the callback, so the record shows whether the held state was
  // already up to date when the method ran.
  void onKeyDown(int) override { ctrlHeldAtKeys.push_back(heldKey(0)); }
  void onKeyUp(int) override { ctrlHeldAtKeys.push_back(heldKey(0)); }
};

struct ClickCase {
  const char *second; // where the second click lands
  const char *wait;   // time between the clicks
  bool isDouble;
};

TEST(PanelFrame, TellsDoubleClicksByPlaceAndTime) {
  // Two pixels off on both axes still pairs, three on one axis does not; 499 pairs and 500 does
  // not.
  const ClickCase cases[] = {
      {"click 12,8", "wait 499", true},  {"click 10,10", "wait 0", true},
      {"click 13,10", "wait 10", false}, {"click 10,13", "wait 10", false},
      {"click 12,8", "wait 500", false},
  };
  for (const ClickCase &c : cases) {
    PanelTestHost t;
    RecordingPanel panel(t.host.globalFunction());
    t.queue({"click 10,10", c.wait, c.second, "ok"});
    EXPECT_EQ(panel.show(0), 1);
    ASSERT_EQ(panel.clickFlags.size(), 2u) << c.second;
    EXPECT_EQ(panel.clickFlags[0] & 0xFF, 0) << c.second;
    EXPECT_EQ(panel.clickFlags[1] & 0xFF, c.isDouble ? 1 : 0)
        << c.second << " after " << c.wait;
    // The flags above the low byte are the host's.
    EXPECT_EQ(panel.clickFlags[1] & ~0xFF, 0);
  }
}

TEST(PanelFrame, ShowingAgainForgetsTheLastClick) {
  PanelTestHost t;
  RecordingPanel panel(t.host.globalFunction());
  t.queue({"click 10,10", "ok"});
  panel.show(0);
  // Same spot and no wait queued, so a click remembered from the first show could pair with this
  // one.
  t.queue({"click 10,10", "ok"});
  panel.show(0);
  ASSERT_EQ(panel.clickFlags.size(), 2u);
  EXPECT_EQ(panel.clickFlags[1] & 0xFF, 0);
}

TEST(PanelFrame, TracksHeldKeysAndCallsOpenAndClose) {
  PanelTestHost t;
  RecordingPanel panel(t.host.globalFunction());
  t.queue({"keydown ctrl", "key a", "keyup 0x1061", "cancel"});
  EXPECT_EQ(panel.show(0), 0);
  // One entry per callback: ctrl down, a down, a up, then the key release, by which time the key
  // no longer counts as held.
  EXPECT_EQ(panel.ctrlHeldAtKeys, (std::vector<bool>{true, true, true, false}));
  EXPECT_FALSE(panel.heldKey(0));
  EXPECT_EQ(panel.opened, 1);
  EXPECT_EQ(panel.closed, 1);
}

TEST(PanelFrame, WithoutPanelServicesShowsNothing) {
  PanelTestHost t;
  // Disabled before the panel is constructed; show() then gives 0, the same result as a cancelled
  // panel.
  t.host.services().disable(LWPANELFUNCS_GLOBAL);
  RecordingPanel panel(t.host.globalFunction());
  EXPECT_EQ(panel.show(0), 0);
}

} // namespace
} // namespace umbrafold
