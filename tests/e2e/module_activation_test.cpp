// Loads the built module file as a host would and activates its servers.
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "host/host.h"
#include "host/loader/module_file.h"
#include "hostapi/handler.h"
#include "hostapi/panels.h"

namespace umbrafold::host {
namespace {

// Checks a plug-in module's exported descriptor, its server table and the activation of its
// servers against fake and real host tables. The tests walk the shared servers table, and localFor
// picks the structure that fits each class for module->activate to fill. The service lookup passed
// along is recordingGlobal, noServices or the reference host's own. PatternedHandler's byte fill
// then reveals which slots an activation wrote. The request log is shared by the tests, so those
// that read it clear it before activating.
std::unique_ptr<ModuleFile> loadBuiltModule() {
  return ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
}

void *noServices(const char *, int) { return nullptr; }

// Hands out one distinct fake table per name and records what was asked.
// Panels are not offered: a panel's functions would be called, and these
// fakes hold none.
std::vector<std::pair<std::string, int>> requests;
// Inserting into a std::map does not move its other entries, so a table pointer handed out earlier
// stays valid while further names are added, and a repeated name gets the same address again.
std::map<std::string, std::array<char, 8>> fakeTables;
void *recordingGlobal(const char *name, int use) {
  // Logged before the panel check, so a refused request for the panel table still counts.
  requests.emplace_back(name, use);
  if (std::string(name) == LWPANELFUNCS_GLOBAL)
    return nullptr;
  return fakeTables[name].data();
}

// A handler whose tables are filled with a byte pattern, so any write shows.
struct PatternedHandler {
  LWInstanceFuncs inst;
  LWItemFuncs item;
  LWRenderFuncs rend;
  LWPixelFilterHandler filter;
  LWShaderHandler shader;
  PatternedHandler() {
    // The fill must come first, since it also covers the pointers set below. Until an activation
    // replaces them, the function slots hold non-null garbage and must not be called.
    std::memset(this, 0xAB, sizeof *this);
    // These point into this very object. A copy would still refer to the original's tables, so a
    // handler is used where it was built and passed by reference.
    filter.inst = shader.inst = &inst;
    filter.item = shader.item = &item;
    filter.rend = shader.rend = &rend;
  }
  // Compares with a freshly patterned object. The inst, item and rend pointers of filter and
  // shader are left out, because they hold each object's own addresses and would differ even
  // without a write.
  bool untouched() const {
    PatternedHandler fresh;
    return !std::memcmp(&inst, &fresh.inst, sizeof inst) &&
           !std::memcmp(&item, &fresh.item, sizeof item) &&
           !std::memcmp(&rend, &fresh.rend, sizeof rend) &&
           filter.process == fresh.filter.process &&
           filter.flags == fresh.filter.flags &&
           shader.evaluate == fresh.shader.evaluate &&
           shader.flags == fresh.shader.flags;
  }
};

struct Server {
  const char *className;
  const char *name;
  int version;
};
// The order counts: the descriptor test compares row by row with the module's list, and the
// reference host test relies on NoiseReduction being the last handler activated.
const Server servers[] = {
    {LWSHADER_HCLASS, "Mav_Umbrafold:Shader", 4},
    {LWSHADER_ICLASS, "Mav_Umbrafold:Shader", 4},
    {LWPIXELFILTER_HCLASS, "Mav_Umbrafold:Render", 4},
    {LWPIXELFILTER_ICLASS, "Mav_Umbrafold:Render", 4},
    {LWPIXELFILTER_HCLASS, "Mav_Umbrafold:NoiseReduction", 4},
    {LWPIXELFILTER_ICLASS, "Mav_Umbrafold:NoiseReduction", 4},
    {LWLAYOUTGENERIC_CLASS, "Mav_Umbrafold:ShaderUtil", 1},
};

// The result points into the caller's objects, which must outlive the activation. Both interface
// classes fall through to iface.
void *localFor(const Server &s, PatternedHandler &h, LWInterface &iface,
               LWLayoutGeneric &generic) {
  // A std::string makes the comparisons below go by characters rather than by the addresses of the
  // literals.
  std::string cls = s.className;
  if (cls == LWSHADER_HCLASS)
    return &h.shader;
  if (cls == LWPIXELFILTER_HCLASS)
    return &h.filter;
  if (cls == LWLAYOUTGENERIC_CLASS)
    return &generic;
  return &iface;
}

TEST(ModuleFile, DescriptorAndServerTable) {
  auto module = loadBuiltModule();
  const ModuleDescriptor &d = module->descriptor();
  EXPECT_EQ(d.sysSync, 0x04121994u);
  EXPECT_EQ(d.sysVersion, 3u);
  EXPECT_EQ(d.sysMachine, 0x300u);
  auto list = module->servers();
  // Fatal on a mismatch, because the loop uses the module's count to index the expected table.
  ASSERT_EQ(list.size(), std::size(servers));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].className, servers[i].className);
    EXPECT_EQ(list[i].name, servers[i].name);
    EXPECT_EQ(d.serverDefs[i].tagInfo, nullptr);
  }
  // The record just past the last server must be all null, which marks the end of the descriptor's
  // array.
  const ServerRecord &end = d.serverDefs[list.size()];
  EXPECT_EQ(end.className, nullptr);
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.activate, nullptr);
  EXPECT_EQ(end.tagInfo, nullptr);
  // Shut down again: the module counts its startups, and one left open
  // would keep what it shares alive for the rest of the process.
  void *token = d.startup();
  EXPECT_EQ(token, reinterpret_cast<void *>(4));
  d.shutdown(token);
}

TEST(ModuleFile, ExportsOnlyTheDescriptor) {
  std::string cmd = std::string("nm -D --defined-only '") +
                    UMBRAFOLD_DEFAULT_MODULE + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    // If the line holds nothing but line ends, the search gives npos, and npos + 1 wraps to 0, so
    // the whole line is erased.
    s.erase(s.find_last_not_of("\r\n") + 1);
    // The symbol is the last column: "0000000000004010 D _mod_descrip" gives "_mod_descrip".
    // Without a space, npos + 1 is 0 and the whole line is taken.
    std::string name = s.substr(s.find_last_of(' ') + 1);
    // These names come from the toolchain's startup code and linker, not from the module's
    // sources.
    if (name != "_init" && name != "_fini" && name != "_edata" &&
        name != "_end" && name != "__bss_start")
      names.push_back(name);
  }
  // Checked before the names, so that a missing or failing nm, whose error output is discarded, is
  // not reported as a wrong export list.
  ASSERT_EQ(pclose(p), 0) << "nm failed";
  EXPECT_EQ(names, std::vector<std::string>{"_mod_descrip"});
}

TEST(ModuleActivation, EveryServerActivatesWithItsVersion) {
  auto module = loadBuiltModule();
  for (const Server &s : servers) {
    PatternedHandler h;
    LWInterface iface{};
    LWLayoutGeneric generic{};
    requests.clear();
    int rc = module->activate(s.className, s.name, s.version, recordingGlobal,
                              localFor(s, h, iface, generic));
    EXPECT_EQ(rc, AFUNC_OK) << s.className << " " << s.name;
  }
}

TEST(ModuleActivation, WrongVersionTouchesNothing) {
  auto module = loadBuiltModule();
  for (const Server &s : servers) {
    // One below, one above and one further value that is wrong for this server: a version 4 server
    // is tried with 3, 5 and 1, a version 1 server with 0, 2 and 4.
    for (int version : {s.version - 1, s.version + 1, s.version == 1 ? 4 : 1}) {
      PatternedHandler h;
      LWInterface iface;
      std::memset(&iface, 0xCD, sizeof iface);
      LWLayoutGeneric generic{};
      requests.clear();
      int rc = module->activate(s.className, s.name, version, recordingGlobal,
                                localFor(s, h, iface, generic));
      EXPECT_EQ(rc, AFUNC_BADVERSION) << s.className << " v" << version;
      EXPECT_TRUE(h.untouched()) << s.className << " v" << version;
      // The version has to be refused before the first service is looked up.
      EXPECT_TRUE(requests.empty()) << s.className << " v" << version;
    }
  }
}

TEST(ModuleActivation, HandlersAcquireTwelveServicesInOrder) {
  auto module = loadBuiltModule();
  const std::vector<std::string> expected = {
      "LW Item Info 3",     "LW Light Info 3",     "LW Object Info 4",
      "LW Scene Info 3",    "LW Camera Info 2",    "Global Render Memory",
      "LW Image List 3",    "Surface Functions 2", "Scene Objects 4",
      "LW Backdrop Info 2", "LW Fog Info",         "LW Interface Info 3"};
  for (const Server &s : servers) {
    std::string cls = s.className;
    if (cls == LWSHADER_ICLASS || cls == LWPIXELFILTER_ICLASS)
      continue;
    PatternedHandler h;
    LWInterface iface{};
    LWLayoutGeneric generic{};
    requests.clear();
    module->activate(s.className, s.name, s.version, recordingGlobal,
                     localFor(s, h, iface, generic));
    // Requests beyond the twelve are allowed; only the leading ones are compared. The assertion
    // also keeps the indexing below in range.
    ASSERT_GE(requests.size(), expected.size()) << cls;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(requests[i].first, expected[i]) << cls;
      EXPECT_EQ(requests[i].second, GFUSE_TRANSIENT) << cls;
    }
  }
}

TEST(ModuleActivation, NullItemTableFillsEveryOtherSlot) {
  auto module = loadBuiltModule();
  for (const Server &s : servers) {
    std::string cls = s.className;
    if (cls != LWSHADER_HCLASS && cls != LWPIXELFILTER_HCLASS)
      continue;
    PatternedHandler h, fresh;
    // Only the pointers are cleared. The item table itself stays in h with its pattern, so a write
    // that reached it anyway would show in the comparison below.
    h.shader.item = h.filter.item = nullptr;
    LWInterface iface{};
    LWLayoutGeneric generic{};
    ASSERT_EQ(module->activate(s.className, s.name, 4, noServices,
                               localFor(s, h, iface, generic)),
              AFUNC_OK);
    EXPECT_EQ(std::memcmp(&h.item, &fresh.item, sizeof h.item), 0);
    for (auto *fn :
         {(void *)h.inst.create, (void *)h.inst.destroy, (void *)h.inst.copy,
          (void *)h.inst.load, (void *)h.inst.save, (void *)h.inst.descln,
          (void *)h.rend.init, (void *)h.rend.cleanup,
          (void *)h.rend.newTime}) {
      EXPECT_NE(fn, nullptr);
      // Every patterned pointer holds the same bytes, so the one create slot of fresh serves as
      // the reference for all nine functions.
      EXPECT_NE(std::memcmp(&fn, &fresh.inst.create, sizeof fn), 0);
    }
    EXPECT_EQ(std::memcmp(&h.inst.priv, &fresh.inst.priv, sizeof(void *)), 0)
        << "priv is the host's";
    if (cls == LWSHADER_HCLASS) {
      EXPECT_NE(h.shader.evaluate, fresh.shader.evaluate);
      EXPECT_EQ(h.shader.flags(nullptr), 0x402u);
    } else {
      EXPECT_NE(h.filter.process, fresh.filter.process);
      EXPECT_EQ(h.filter.flags(nullptr), 0x8000002Fu);
    }
  }
}

TEST(ModuleActivation, HandlersActivateWithoutAnyService) {
  auto module = loadBuiltModule();
  for (const Server &s : servers) {
    std::string cls = s.className;
    if (cls == LWSHADER_ICLASS)
      continue; // the form cannot be built without its service
    PatternedHandler h;
    LWInterface iface{};
    LWLayoutGeneric generic{};
    EXPECT_EQ(module->activate(s.className, s.name, s.version, noServices,
                               localFor(s, h, iface, generic)),
              AFUNC_OK)
        << cls;
  }
}

TEST(ModuleActivation, ThroughTheReferenceHost) {
  Host host;
  host.activate();
  auto module = loadBuiltModule();
  // One handler serves all the servers here, so later activations overwrite earlier ones. Shader,
  // Render and NoiseReduction fill h.inst in turn, and the last one's functions remain for the
  // calls after the loop.
  PatternedHandler h;
  LWInterface iface{};
  LWLayoutGeneric generic{};
  for (const Server &s : servers) {
    // No instance is given to the interfaces and no panel script is queued:
    // each activation returns without changing anything.
    EXPECT_EQ(module->activate(s.className, s.name, s.version,
                               host.globalFunction(),
                               localFor(s, h, iface, generic)),
              AFUNC_OK)
        << s.className << " " << s.name;
  }
  // The filter made through the host's tables answers as the module's own.
  LWInstance filter = h.inst.create(nullptr, nullptr, nullptr);
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(h.inst.descln(filter), "Mav_Umbrafold:NoiseReduction");
  h.inst.destroy(filter);
}

TEST(ModuleFile, RefusesWhatIsNoModule) {
  EXPECT_THROW(ModuleFile::open("/nonexistent/Mav_Umbrafold.p"), ModuleError);
  std::string notModule = ::testing::TempDir() + "not_a_module.p";
  FILE *f = std::fopen(notModule.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("hello", f);
  std::fclose(f);
  // Caught by hand rather than with EXPECT_THROW, because the message must also name the refused
  // file.
  try {
    ModuleFile::open(notModule);
    FAIL() << "a text file loaded as a module";
  } catch (const ModuleError &e) {
    EXPECT_NE(std::string(e.what()).find(notModule), std::string::npos);
  }
  // A real shared library without a descriptor.
  EXPECT_THROW(ModuleFile::open("/lib/x86_64-linux-gnu/libm.so.6"),
               ModuleError);
}

} // namespace
} // namespace umbrafold::host
