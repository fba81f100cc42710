// The editor's progressive render without a window: its thread renders
// while changes stop it between tiles and start it again, and the picture
// it ends with is what a fresh render of the scene makes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/editor/progressive_render.h"
#include "host/editor/stored_data.h"

namespace umbrafold::host::editor {
namespace {

// The demo scene at a fifth of its sides: a few dozen tiles, quick under
// the thread sanitizer.
constexpr int kWidth = 96, kHeight = 54;

void shrink(EditDocument &document) {
  document.scene().frameWidth = kWidth;
  document.scene().frameHeight = kHeight;
}

// Waits until the render reaches a stage for which done is true.
template <typename Done> RenderStatus waitFor(ProgressiveRender &r, Done done) {
  for (;;) {
    const RenderStatus s = r.status();
    if (done(s) || s.stage == RenderStage::Failed)
      return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

RenderStatus waitForFullFrame(ProgressiveRender &r) {
  return waitFor(
      r, [](const RenderStatus &s) { return s.stage == RenderStage::Done; });
}

ScreenPicture picture(const ProgressiveRender &r) {
  ScreenPicture p;
  r.takePicture(p);
  return p;
}

TEST(ProgressiveRender, ConcurrentChangesMidFrameLeaveAFreshRendersPicture) {
  EditDocument document(std::nullopt, UMBRAFOLD_DEFAULT_MODULE);
  shrink(document);
  ScreenPicture edited;
  {
    ProgressiveRender render(document, 2, {});
    // Each change comes once the full frame has begun showing tiles (or
    // has ended, on a machine quick enough): it flips between the picture
    // and the shadows alone, which switches the Render filter's stored
    // shadows-only setting during the render and puts it back after.
    int midFrame = 0; // changes that came with tiles still to render
    for (int change = 0; change < 6; ++change) {
      const RenderStatus status = waitFor(render, [](const RenderStatus &s) {
        return (s.stage == RenderStage::Full && s.tilesDone > 0) ||
               s.stage == RenderStage::Done;
      });
      ASSERT_NE(status.stage, RenderStage::Failed) << status.error;
      midFrame += status.stage == RenderStage::Full ? 1 : 0;
      ProgressiveRender::Hold hold(render);
      RenderRequest request = render.request();
      request.mode =
          change % 2 == 0 ? PictureMode::ShadowsOnly : PictureMode::Picture;
      render.setRequest(request);
    }
    // How many depends on the machine's speed; a restart from the middle
    // of a frame is what this test is for, so at least one must be.
    RecordProperty("ChangesMidFrame", midFrame);
    EXPECT_GT(midFrame, 0);
    // The last change showed the picture again.
    const RenderStatus done = waitForFullFrame(render);
    ASSERT_EQ(done.stage, RenderStage::Done) << done.error;
    EXPECT_EQ(done.tilesDone, done.tiles);
    edited = picture(render);
  }
  ASSERT_EQ(edited.width, kWidth);
  ASSERT_EQ(edited.height, kHeight);
  // Read while the document's host is the active one.
  std::vector<StoredData> editedData;
  for (const PanelTarget &t : document.targets())
    editedData.push_back(storedData(*t.instance));

  EditDocument fresh(std::nullopt, UMBRAFOLD_DEFAULT_MODULE);
  shrink(fresh);
  ProgressiveRender render(fresh, 2, {});
  const RenderStatus done = waitForFullFrame(render);
  ASSERT_EQ(done.stage, RenderStage::Done) << done.error;
  const ScreenPicture expected = picture(render);
  EXPECT_EQ(edited.rgba, expected.rgba);
  // The render put back what it changed for its own sake.
  const std::vector<PanelTarget> targets = fresh.targets();
  ASSERT_EQ(targets.size(), editedData.size());
  for (size_t i = 0; i < targets.size(); ++i)
    EXPECT_EQ(editedData[i], storedData(*targets[i].instance))
        << targets[i].name;
}

// The render's thread lingers after each stage's news, as on a busy machine
// it may: a look at the scene (a save) as soon as the frame is done finds
// it done all the same, and neither stops nor starts it again.
TEST(ProgressiveRender, ALookAtAFinishedFrameKeepsIt) {
  EditDocument document(std::nullopt, UMBRAFOLD_DEFAULT_MODULE);
  shrink(document);
  ProgressiveRender render(document, 2, {}, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  ASSERT_EQ(waitForFullFrame(render).stage, RenderStage::Done);
  const ScreenPicture done = picture(render);
  { ProgressiveRender::Hold look(render, ProgressiveRender::Purpose::Look); }
  EXPECT_EQ(render.status().stage, RenderStage::Done);
  EXPECT_EQ(picture(render).version, done.version);
}

} // namespace
} // namespace umbrafold::host::editor
