/*
 * Runs the shared record, the per-thread chunks and the published filter pointer against an
 * in-memory pool. The fixture places its pool and a 3 x 2 scene in the host services before each
 * test and takes them out afterwards. Tests then steer the code through the fixture, by changing
 * the frame size, the name that fails or the generation, and judge it by the pointers it returns
 * and by the pool's sizes and counts. The threaded tests join their threads before reading what
 * those threads stored.
 */
#include "module/render_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "module/host_services.h"
#include "tests/module/fake_pool.h"

namespace umbrafold {
namespace {

using testing::FakePool;

// Buffers are numbered from 1 to 8. The result has to equal the pool key exactly, because for an
// unknown name the pool reports size -1 and zero creations.
std::string buffName(int i) {
  return std::string(kStInfoChunk) + ":Buff" + std::to_string(i);
}

class RenderMemory : public ::testing::Test {
protected:
  void SetUp() override {
    scene_.frameWidth = 3;
    scene_.frameHeight = 2;
    // The services hold pointers to the fixture's members, so a test that later edits scene_
    // changes what the code under test sees.
    hostServices().renderMemory = pool_.api();
    hostServices().sceneInfo = &scene_;
  }
  void TearDown() override {
    // The services outlast the fixture, so pointers left here would dangle once pool_ and scene_
    // are destroyed. The generation is cleared as well because one test sets it.
    hostServices().renderMemory = nullptr;
    hostServices().renderMemoryGeneration = nullptr;
    hostServices().sceneInfo = nullptr;
  }

  // Writes something other than the clear value into every element.
  static void scribble(StInfo &r) {
    // The bound comes from the record and not from the scene, since the buffers keep the size they
    // were made with.
    for (int i = 0; i < r.width * r.height; ++i) {
      r.buff1[i] = 7;
      r.buff2[i] = r.buff3[i] = Vec3{1, 2, 3};
      r.buff4[i] = 0.5f;
      r.buff5[i] = r.buff6[i] = r.buff7[i] = r.buff8[i] = Float3{2, 3, 4};
    }
  }

  // Its constructor registers it as the one instance behind the static pool callbacks, so two
  // pools must not be alive at once.
  FakePool pool_;
  LWSceneInfo scene_{};
};

TEST_F(RenderMemory, RecordIsMadeOnlyOnRequestWithTheFrameSize) {
  EXPECT_EQ(getStInfo(false), nullptr);
  EXPECT_FALSE(pool_.has(kStInfoChunk));

  StInfo *r = getStInfo(true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 3);
  EXPECT_EQ(r->height, 2);
  EXPECT_EQ(getStInfo(false), r);
  EXPECT_EQ(pool_.sizeOf(kStInfoChunk), int(sizeof(StInfo)));
  // Bytes per pixel of each buffer. A 3 x 2 frame has 6 pixels, so the second buffer takes 6 * 24
  // = 144 bytes and the fifth 6 * 12 = 72.
  const int perPixel[] = {4, 24, 24, 4, 12, 12, 12, 12};
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(pool_.sizeOf(buffName(i)), 6 * perPixel[i - 1]) << i;
}

TEST_F(RenderMemory, ClearWritesEveryClearValueOnA3x2Frame) {
  clearStInfo(); // makes the record
  StInfo *r = getStInfo(false);
  ASSERT_NE(r, nullptr);
  // New chunks are zero-filled, which already equals several clear values. Overwriting them first
  // proves that the second clear really writes.
  scribble(*r);
  clearStInfo();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const int i = r->index(x, y);
      EXPECT_EQ(r->buff1[i], 0u);
      EXPECT_EQ(r->buff2[i], Vec3{});
      EXPECT_EQ(r->buff3[i], Vec3{});
      EXPECT_EQ(r->buff4[i], 1.0f);
      EXPECT_EQ(r->buff5[i], Float3{});
      EXPECT_EQ(r->buff6[i], Float3{});
      EXPECT_EQ(r->buff7[i], Float3{});
      // The extra parentheses keep the macro from splitting its argument at the commas inside the
      // braces.
      EXPECT_EQ(r->buff8[i], (Float3{1, 1, 1}));
    }
  }
}

TEST_F(RenderMemory, RecordKeepsItsSizeWhenTheFrameSizeChanges) {
  clearStInfo();
  StInfo *r = getStInfo(false);
  // The frame now has 20 pixels while the buffers still hold 6 elements, so a loop bounded by the
  // scene would run past their end.
  scene_.frameWidth = 5;
  scene_.frameHeight = 4;
  clearStInfo(); // must stay inside the 3 x 2 buffers (checked by ASan)
  EXPECT_EQ(getStInfo(true), r);
  EXPECT_EQ(r->width, 3);
  EXPECT_EQ(r->height, 2);
  EXPECT_EQ(pool_.sizeOf(buffName(2)), 6 * 24);
  EXPECT_EQ(pool_.creations(kStInfoChunk), 1);

  // The last pixel inside is (2, 1); x = 3 and y = 2 are the first ones outside. (4, 3) would lie
  // inside the new 5 x 4 frame, so it shows that the record's own size decides.
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, true},   {2, 1, true},   {3, 0, false}, {0, 2, false},
               {-1, 0, false}, {0, -1, false}, {4, 3, false}};
  for (const Case &c : cases)
    EXPECT_EQ(r->contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(RenderMemory, UnusableFrameSizeGivesNoRecord) {
  // Zero and negative sides are refused, and so is 100000 x 100000: its 10,000,000,000 pixels
  // exceed a 32-bit int.
  const int sizes[][2] = {{0, 2}, {3, 0}, {-3, 2}, {100000, 100000}};
  for (const auto &s : sizes) {
    scene_.frameWidth = s[0];
    scene_.frameHeight = s[1];
    EXPECT_EQ(getStInfo(true), nullptr) << s[0] << " x " << s[1];
    clearStInfo();
  }
  EXPECT_FALSE(pool_.has(kStInfoChunk));
}

TEST_F(RenderMemory, ChunkThatCannotBeMadeGivesNoHalfMadeRecord) {
  std::vector<std::string> names;
  for (int i = 1; i <= 8; ++i)
    names.push_back(buffName(i));
  names.push_back(kStInfoChunk);
  for (const std::string &name : names) {
    // The pool holds a single failing name, so each round lets the previous name succeed again.
    // Nothing is reset between rounds, and chunks made in one round are still there in the next.
    pool_.failCreating(name);
    EXPECT_EQ(getStInfo(true), nullptr) << name;
    clearStInfo();
    EXPECT_EQ(getStInfo(false), nullptr) << name;
  }
  // Once chunks can be made again, the buffers left by the failed attempts
  // are reused rather than made a second time.
  pool_.failCreating("");
  clearStInfo();
  StInfo *r = getStInfo(false);
  ASSERT_NE(r, nullptr);
  // Index 5 is the last of the 6 elements, so the clear reached the end of a reused buffer.
  EXPECT_EQ(r->buff4[5], 1.0f);
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(pool_.creations(buffName(i)), 1) << i;
}

TEST_F(RenderMemory, WithoutScenePoolOrServiceThereIsNothing) {
  hostServices().sceneInfo = nullptr;
  EXPECT_EQ(getStInfo(true), nullptr);

  hostServices().renderMemory = nullptr;
  EXPECT_EQ(getStInfo(true), nullptr);
  clearStInfo();
  EXPECT_EQ(threadChunk(kRayShadeFlag, sizeof(void *)), nullptr);
  // Only the address matters: it serves as a distinct pointer value and must not be read as a
  // filter.
  int filter = 0;
  publishRenderFilter(reinterpret_cast<RenderFilter *>(&filter));
  EXPECT_EQ(publishedRenderFilter(), nullptr);
  EXPECT_FALSE(pool_.has(kPixelDataChunk));
}

TEST_F(RenderMemory, PublicationHoldsTheLastPublishedFilter) {
  int a = 0, b = 0;
  auto *first = reinterpret_cast<RenderFilter *>(&a);
  auto *second = reinterpret_cast<RenderFilter *>(&b);
  EXPECT_EQ(publishedRenderFilter(), nullptr);
  publishRenderFilter(first);
  EXPECT_EQ(pool_.sizeOf(kPixelDataChunk), int(sizeof(void *)));
  publishRenderFilter(second);
  EXPECT_EQ(publishedRenderFilter(), second);

  // Withdrawal takes effect only for the filter currently published, so one that has been replaced
  // cannot remove its successor.
  unpublishRenderFilter(first); // not the published one: no change
  EXPECT_EQ(publishedRenderFilter(), second);
  unpublishRenderFilter(second);
  EXPECT_EQ(publishedRenderFilter(), nullptr);
  publishRenderFilter(first);
  EXPECT_EQ(publishedRenderFilter(), first);
}

// 0x1a4 has three digits and gets five leading zeros; 0xDEADBEEF fills all eight and must come out
// in lower case.
TEST(ThreadChunkName, IsBaseBlankAndEightLowerCaseHexDigits) {
  struct Case {
    uint32_t id;
    const char *name;
  } cases[] = {
      {0x1a4, "Mav_Umbrafold:RayShadeFlag 000001a4"},
      {0, "Mav_Umbrafold:RayShadeFlag 00000000"},
      {0xDEADBEEF, "Mav_Umbrafold:RayShadeFlag deadbeef"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(threadChunkName(kRayShadeFlag, c.id), c.name);
}

TEST_F(RenderMemory, EachThreadHasItsOwnZeroedChunk) {
  struct Seen {
    void *chunk = nullptr;
    // Starts as a non-null value, so the later check for null passes only if the thread really
    // read a zeroed slot.
    void *firstValue = reinterpret_cast<void *>(1);
    void *again = nullptr;
    uint32_t id = 0;
  } seen[2];
  // Both threads stay alive until both have their chunk, so their IDs
  // differ.
  std::latch bothDone(2);
  auto run = [&bothDone](Seen &s) {
    s.id = currentThreadId();
    s.chunk = threadChunk(kRayShadeFlag, sizeof(void *));
    if (!s.chunk)
      return;
    void **slot = static_cast<void **>(s.chunk);
    s.firstValue = *slot;
    *slot = &s; // kept between calls of this thread
    s.again = *static_cast<void **>(threadChunk(kRayShadeFlag, sizeof(void *)));
  };
  // The wait sits outside run because run returns early when it gets no chunk. Skipping the latch
  // there would leave the other thread blocked for good.
  auto runThenWait = [&](Seen &s) {
    run(s);
    bothDone.arrive_and_wait();
  };
  std::thread t1(runThenWait, std::ref(seen[0]));
  std::thread t2(runThenWait, std::ref(seen[1]));
  t1.join();
  t2.join();

  EXPECT_NE(seen[0].id, seen[1].id);
  EXPECT_NE(seen[0].chunk, seen[1].chunk);
  for (Seen &s : seen) {
    ASSERT_NE(s.chunk, nullptr);
    EXPECT_EQ(s.firstValue, nullptr);
    EXPECT_EQ(s.again, &s);
    EXPECT_EQ(pool_.sizeOf(threadChunkName(kRayShadeFlag, s.id)),
              int(sizeof(void *)));
  }
}

// Where the host tells its pool's generation, the record and the thread's
// chunk are asked for by name only when it changed; without it, every time.
TEST_F(RenderMemory, ChunksFoundAreKeptWhileThePoolGenerationHolds) {
  for (const bool told : {false, true}) {
    SCOPED_TRACE(told ? "generation told" : "no generation");
    hostServices().renderMemoryGeneration =
        told ? FakePool::generationApi() : nullptr;
    // Each pass starts with an empty pool and a new generation, so nothing found in the pass
    // before can still count.
    pool_.reset();
    StInfo *record = getStInfo(true);
    void *chunk = threadChunk(kRayShadeFlag, sizeof(void *));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(chunk, nullptr);
    // Each found once more since the pool last changed (making them).
    EXPECT_EQ(getStInfo(false), record);
    EXPECT_EQ(threadChunk(kRayShadeFlag, sizeof(void *)), chunk);
    const int finds = pool_.finds();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(getStInfo(false), record);
      EXPECT_EQ(threadChunk(kRayShadeFlag, sizeof(void *)), chunk);
    }
    // Checks both directions at once: with the generation told, the count must stand still over
    // the three rounds; without it, the count must have grown.
    EXPECT_EQ(pool_.finds() == finds, told);

    // Clearing the record keeps its chunk; freeing the pool does not.
    clearStInfo();
    EXPECT_EQ(getStInfo(false), record);
    pool_.reset();
    EXPECT_EQ(getStInfo(false), nullptr);
    // Resetting the pool keeps its creation counts, so the test compares with the count just
    // before: 1 then 2 in the first pass, 3 then 4 in the second.
    const int made =
        pool_.creations(threadChunkName(kRayShadeFlag, currentThreadId()));
    EXPECT_NE(threadChunk(kRayShadeFlag, sizeof(void *)), nullptr);
    EXPECT_EQ(
        pool_.creations(threadChunkName(kRayShadeFlag, currentThreadId())),
        made + 1);
  }
}

// 503 + 1 + 8 = 512 is one too many, while 502 + 1 + 8 = 511 just fits. A zero size or a null base
// name also gives no chunk.
TEST_F(RenderMemory, ThreadChunkNameMustFitTheLimit) {
  // Base, blank and eight digits must fit 511 characters.
  EXPECT_EQ(threadChunk(std::string(503, 'a').c_str(), 4), nullptr);
  EXPECT_NE(threadChunk(std::string(502, 'a').c_str(), 4), nullptr);
  EXPECT_EQ(threadChunk(kShadowTraceFlag, 0), nullptr);
  EXPECT_EQ(threadChunk(nullptr, 4), nullptr);
}

TEST_F(RenderMemory, ConcurrentFirstUseMakesOneRecord) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so it never reallocates and each thread writes only its own
  // element without a lock.
  std::vector<StInfo *> seen(4, nullptr);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&seen, t] {
      for (int i = 0; i < 50; ++i) {
        if (t % 2)
          clearStInfo();
        seen[t] = getStInfo(true);
      }
    });
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(pool_.creations(kStInfoChunk), 1);
  for (StInfo *r : seen)
    EXPECT_EQ(r, seen[0]);
}

TEST_F(RenderMemory, ConcurrentReadersSeeAPublishedFilterWhole) {
  int a = 0, b = 0;
  auto *first = reinterpret_cast<RenderFilter *>(&a);
  auto *second = reinterpret_cast<RenderFilter *>(&b);
  publishRenderFilter(first);
  std::atomic<bool> wrong{false};
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i) {
      RenderFilter *f = publishedRenderFilter();
      // Null is allowed because the writer withdraws the second filter: even rounds publish it and
      // leave null behind, odd rounds leave the first one published.
      if (f != first && f != second && f != nullptr)
        wrong = true;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    publishRenderFilter(i % 2 ? first : second);
    unpublishRenderFilter(second);
  }
  reader.join();
  EXPECT_FALSE(wrong);
}

} // namespace
} // namespace umbrafold
