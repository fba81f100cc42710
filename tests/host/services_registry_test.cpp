/*
 * Checks how services are found by name and for which host they answer. A registry maps names to
 * tables and can hide single ones, and the global function looks names up in the registry of the
 * active host. At most one host is active: activating another takes over, and destroying the
 * active one leaves none. Tables fetched earlier can still be called then, but they answer for the
 * host active at the time of the call, or with null or 0 when there is none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/host.h"
#include "host/services/global_function.h"
#include "host/services/registry.h"
#include "hostapi/render_memory_generation.h"
#include "hostapi/services.h"

namespace umbrafold::host {
namespace {

// Names match exactly: a missing last letter or another case finds nothing. Disabling hides an
// entry but keeps its table, so enabling brings back the same pointer without a new offer.
TEST(ServiceRegistry, DisabledAndUnknownNamesGiveNull) {
  ServiceRegistry registry;
  // The registry hands back just the address it was given, so a plain int will do as a table.
  int table = 0;
  registry.offer("Some Service", &table);
  EXPECT_EQ(registry.lookup("Some Service"), &table);
  EXPECT_EQ(registry.lookup("Some Servic"), nullptr);
  EXPECT_EQ(registry.lookup("some service"), nullptr);

  registry.disable("Some Service");
  EXPECT_EQ(registry.lookup("Some Service"), nullptr);
  registry.enable("Some Service");
  EXPECT_EQ(registry.lookup("Some Service"), &table);
  registry.disable("Never Offered"); // ignored
  EXPECT_EQ(registry.lookup("Never Offered"), nullptr);
}

TEST(HostGlobalFunction, OffersEveryServiceOfTheHost) {
  Host host;
  host.activate();
  GlobalFunc *global = globalFunction();
  for (const char *name :
       {LWITEMINFO_GLOBAL, LWSCENEINFO_GLOBAL, LWCAMERAINFO_GLOBAL,
        LWLIGHTINFO_GLOBAL, LWOBJECTINFO_GLOBAL, LWFOGINFO_GLOBAL,
        LWGLOBALPOOL_RENDER_GLOBAL}) {
    SCOPED_TRACE(name);
    void *table = global(name, GFUSE_TRANSIENT);
    EXPECT_NE(table, nullptr);
    // Acquiring gives the same table as a transient lookup, not a copy of its own.
    EXPECT_EQ(global(name, GFUSE_ACQUIRE), table);
  }
  EXPECT_EQ(global("No Such Service", GFUSE_TRANSIENT), nullptr);
  EXPECT_EQ(global(nullptr, GFUSE_TRANSIENT), nullptr);
}

TEST(HostGlobalFunction, SingleServicesCanBeSwitchedOff) {
  Host host;
  host.activate();
  GlobalFunc *global = host.globalFunction();
  host.services().disable(LWLIGHTINFO_GLOBAL);
  EXPECT_EQ(global(LWLIGHTINFO_GLOBAL, 0), nullptr);
  EXPECT_NE(global(LWITEMINFO_GLOBAL, 0), nullptr);
  host.services().enable(LWLIGHTINFO_GLOBAL);
  EXPECT_NE(global(LWLIGHTINFO_GLOBAL, 0), nullptr);
}

TEST(HostGlobalFunction, AnswersForTheActiveHostOnly) {
  GlobalFunc *global = globalFunction();
  // Looks the pool up anew at each call, so the result follows whichever host is active then.
  auto poolOf = [&] {
    return static_cast<LWGlobalPool *>(global(LWGLOBALPOOL_RENDER_GLOBAL, 0));
  };
  {
    Host first;
    first.activate();
    LWGlobalPool *pool = poolOf();
    ASSERT_NE(pool, nullptr);
    void *chunk = pool->create("first", 4);
    {
      Host second;
      second.activate();
      // Activating the second host was enough; the first needs no deactivate before it.
      EXPECT_FALSE(first.isActive());
      EXPECT_EQ(poolOf()->find("first"), nullptr);
    } // destroying the active host leaves none active
    EXPECT_EQ(Host::active(), nullptr);
    EXPECT_EQ(poolOf(), nullptr);
    EXPECT_EQ(pool->find("first"), nullptr); // tables answer nothing then
    first.activate();
    // The same address as at creation: the chunk outlived the time in which its host was not
    // active.
    EXPECT_EQ(poolOf()->find("first"), chunk);
    first.deactivate();
    EXPECT_EQ(Host::active(), nullptr);
  }
  EXPECT_EQ(global(LWITEMINFO_GLOBAL, 0), nullptr);
}

// The pool's generation: the same while lookups alone run, new (never seen
// before) at every create and reset and for another host's pool, 0 with
// no host active.
TEST(HostGlobalFunction, PoolGenerationChangesWheneverThePoolMay) {
  GlobalFunc *global = globalFunction();
  Host first;
  first.activate();
  // Both tables are fetched once and used to the end, although the active host changes in between.
  auto *pool =
      static_cast<LWGlobalPool *>(global(LWGLOBALPOOL_RENDER_GLOBAL, 0));
  auto *told = static_cast<UmbrafoldRenderMemoryGeneration *>(
      global(UMBRAFOLD_RENDERMEMORYGENERATION_GLOBAL, 0));
  ASSERT_NE(pool, nullptr);
  ASSERT_NE(told, nullptr);
  // Holds every generation told so far, so that a value is checked against all earlier ones and
  // not just the last.
  std::vector<unsigned long long> seen{told->generation()};
  EXPECT_NE(seen.back(), 0u);
  pool->find("chunk");
  EXPECT_EQ(told->generation(), seen.back());
  // Also records the value it is asked about, which is why seen.back() below is the latest
  // generation.
  auto isNew = [&](unsigned long long g) {
    const bool fresh = std::find(seen.begin(), seen.end(), g) == seen.end();
    seen.push_back(g);
    return fresh;
  };
  pool->create("chunk", 4);
  EXPECT_TRUE(isNew(told->generation()));
  EXPECT_EQ(pool->create("chunk", 4), nullptr); // refused: nothing changed
  EXPECT_EQ(told->generation(), seen.back());
  first.renderMemory().reset();
  EXPECT_TRUE(isNew(told->generation()));
  {
    Host second;
    second.activate();
    // The table was fetched while the first host was active, yet it now tells the generation of
    // the second host's pool.
    EXPECT_TRUE(isNew(told->generation()));
  }
  // The second host was destroyed while active and the first was not activated again.
  EXPECT_EQ(told->generation(), 0u);
}

} // namespace
} // namespace umbrafold::host
