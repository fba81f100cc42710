/*
 * Checks a pool that hands out named, zero-filled chunks of memory. create turns a name and a size
 * into an address; find leads from the name back to it, and the address in turn is what size, name
 * and next take. A name can be used once until reset clears the pool, and a refused create leaves
 * the pool as it was. The last tests turn to lookups made across several pools and threads, where
 * an answer must never be out of date.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/memory/render_memory_pool.h"

namespace umbrafold::host {
namespace {

TEST(RenderMemoryPool, CreatesZeroFilledChunksAlignedForDoubles) {
  RenderMemoryPool pool;
  // Size 0 is valid and still gets an address of its own; 1 and 4 are smaller than a double, yet
  // must be aligned for one.
  for (int size : {0, 1, 4, 24, 1000}) {
    auto *chunk = static_cast<unsigned char *>(
        pool.create("chunk " + std::to_string(size), size));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk) % alignof(double), 0u);
    for (int i = 0; i < size; ++i)
      ASSERT_EQ(chunk[i], 0) << "size " << size << " byte " << i;
    std::memset(chunk, 0xAB, size); // the whole size is writable
    // Asked after the whole chunk was overwritten, so the pool's own record of the size must lie
    // outside the caller's bytes.
    EXPECT_EQ(pool.size(chunk), size);
  }
}

TEST(RenderMemoryPool, RefusesNegativeSizesAndNamesInUse) {
  RenderMemoryPool pool;
  EXPECT_EQ(pool.create("negative", -1), nullptr);
  EXPECT_EQ(pool.find("negative"), nullptr);

  void *first = pool.create("name", 4);
  ASSERT_NE(first, nullptr);
  // A name in use is refused even with another size: the chunk is neither replaced nor enlarged,
  // and its 4 bytes remain.
  EXPECT_EQ(pool.create("name", 400), nullptr);
  EXPECT_EQ(pool.find("name"), first);
  EXPECT_EQ(pool.size(first), 4);
  EXPECT_EQ(pool.count(), 1u);
}

TEST(RenderMemoryPool, FindsByExactName) {
  RenderMemoryPool pool;
  void *a = pool.create("Buff", 8);
  void *b = pool.create("Buff1", 8);
  // One name is the beginning of the other, and "buff" differs in case alone; neither may be
  // confused with "Buff".
  EXPECT_EQ(pool.find("Buff"), a);
  EXPECT_EQ(pool.find("Buff1"), b);
  EXPECT_EQ(pool.find("buff"), nullptr);
  EXPECT_EQ(pool.find(""), nullptr);
}

TEST(RenderMemoryPool, ListsChunksInCreationOrder) {
  RenderMemoryPool pool;
  void *a = pool.create("a", 1);
  void *b = pool.create("b", 2);
  void *c = pool.create("c", 3);
  std::vector<std::string> names;
  // The walk relies on next returning null after the last chunk.
  for (void *chunk = pool.first(); chunk; chunk = pool.next(chunk))
    names.push_back(pool.name(chunk));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(pool.next(c), nullptr);
  EXPECT_EQ(pool.size(b), 2);

  // An address the pool never gave out is answered, not followed. Size says -1 because 0 is the
  // size of a valid chunk.
  int unknown = 0;
  EXPECT_EQ(pool.next(&unknown), nullptr);
  EXPECT_EQ(pool.name(&unknown), nullptr);
  EXPECT_EQ(pool.size(&unknown), -1);
  EXPECT_NE(a, b);
}

TEST(RenderMemoryPool, ResetForgetsEveryChunk) {
  RenderMemoryPool pool;
  pool.create("a", 4);
  EXPECT_NE(pool.find("a"), nullptr);
  pool.reset();
  EXPECT_EQ(pool.find("a"), nullptr);
  EXPECT_EQ(pool.first(), nullptr);
  // After a reset the name is free again, so the same create that would have been refused before
  // succeeds.
  void *again = pool.create("a", 4);
  EXPECT_EQ(pool.find("a"), again);
}

// A thread remembers its lookups: what it found missing before a create,
// or in another pool, is not what it finds after.
TEST(RenderMemoryPool, LookupsFollowCreatesAndOtherPools) {
  RenderMemoryPool first, second;
  EXPECT_EQ(first.find("x"), nullptr);
  void *made = first.create("x", 4);
  EXPECT_EQ(first.find("x"), made);
  EXPECT_EQ(second.find("x"), nullptr);
  void *other = second.create("x", 4);
  // Asking the first pool again after the second checks that the remembered answer is tied to its
  // pool, though both use the name "x".
  EXPECT_EQ(first.find("x"), made);
  EXPECT_EQ(second.find("x"), other);
}

// Threads create chunks of their own while all of them keep finding a shared
// chunk and each other's: every chunk is made once, and every address found
// stays the one that was created.
TEST(RenderMemoryPool, ConcurrentCreatesAndFinds) {
  constexpr int kThreads = 4, kChunks = 200;
  RenderMemoryPool pool;
  auto *shared = static_cast<int *>(pool.create("shared", sizeof(int)));
  *shared = 42;

  // One slot per thread, sized before any thread starts: each thread writes to its own slot, so no
  // lock is needed.
  std::vector<std::vector<void *>> created(kThreads);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // The value t * 200 + i is different for every chunk, so thread 2 writes 405 into its chunk
      // 5. Two names that were given the same memory would show in the check at the end.
      for (int i = 0; i < kChunks; ++i) {
        auto *chunk = static_cast<int *>(
            pool.create("t" + std::to_string(t) + ":" + std::to_string(i), 4));
        *chunk = t * kChunks + i;
        created[t].push_back(chunk);
        if (pool.find("shared") != shared || *shared != 42)
          ++mismatches[t];
        // Looks for a chunk of the next thread at half the own progress, number 4 when i is 9.
        // That thread may not have got so far, so null is accepted; the content is not read, as
        // its owner may be writing it.
        std::string other = "t" + std::to_string((t + 1) % kThreads) + ":" +
                            std::to_string(i / 2);
        if (void *seen = pool.find(other); seen && pool.size(seen) != 4)
          ++mismatches[t];
      }
    });
  for (std::thread &thread : threads)
    thread.join();

  // The shared chunk and 4 * 200 others: 801.
  EXPECT_EQ(pool.count(), 1u + kThreads * kChunks);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(mismatches[t], 0);
    for (int i = 0; i < kChunks; ++i) {
      void *chunk =
          pool.find("t" + std::to_string(t) + ":" + std::to_string(i));
      ASSERT_EQ(chunk, created[t][i]);
      EXPECT_EQ(*static_cast<int *>(chunk), t * kChunks + i);
    }
  }
}

} // namespace
} // namespace umbrafold::host
