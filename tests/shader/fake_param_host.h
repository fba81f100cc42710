// A stand-in host for envelope and texture parameters: variant parameters
// holding a plain value (and optionally another value at one time),
// envelopes holding a key count, channel groups, textures, surfaces, images
// and scene objects with meshes. Installs itself as the module's global
// function and services for its lifetime, one at a time.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hostapi/params.h"
#include "module/host_services.h"
#include "params/param_services.h"
#include "params/plugin_data.h"
#include "tests/shader/fake_mesh.h"

namespace umbrafold::testing {

// One variant parameter; its address serves as the LWVParmID. Tests write the answers directly and
// read back what setup and getVal received.
struct FakeParm {
  int envType = 0, texType = 0;
  double value = 0.0;
  // A value that getVal answers at exactly one time instead of value.
  std::optional<std::pair<double, double>> timed;
  std::vector<double> setValues; // every value given to setVal, in order
  // What setup was given.
  std::string channel, plugin;
  LWChanGroupID group = nullptr;
  LWTxtrContextID textureContext = nullptr;
  LWVP_EventFunc *event = nullptr;
  void *userData = nullptr;
  // What getEnv, getState and getTex answer.
  LWEnvelopeID env[3] = {nullptr, nullptr, nullptr};
  int state = 0;
  LWTextureID texture = nullptr;
  // The last getVal.
  int getValCalls = 0;
  // Stays at -1 until the first getVal.
  double lastTime = -1.0;
  // A copy of the micropolygon passed in, or empty if the call gave null.
  std::optional<LWMicropol> lastMicropol;
  bool destroyed = false;
};

// The key count is the whole content, enough to tell which envelope was saved or loaded.
struct FakeEnvelope {
  int32_t keys = 0;
};

struct FakeGroup {
  LWChanGroupID parent;
  std::string name;
  bool destroyed = false;
};

struct FakeSurface {
  std::string name;
  LWChanGroupID group = nullptr;
  int reflectionOptions = 0, refractionOptions = 0;
  LWImageID reflectionImage = nullptr, refractionImage = nullptr;
};

struct FakeLayer {
  // Decides only what layerExists answers. layerMesh does not look at it, so a caller that skips
  // the check gets the mesh of a missing layer.
  bool exists = true;
  std::vector<FakePolygon> polygons; // empty: the layer has no mesh
};

struct FakeObject {
  std::optional<std::string> filename;
  std::vector<FakeLayer> layers;
};

// One recorded call to a texture function; fields the function has no argument for keep zero or
// null.
struct TextureCall {
  std::string what; // "newtime", "cleanup" or "setEnvGroup"
  LWTextureID texture;
  double time = 0.0;
  int frame = 0;
  LWChanGroupID group = nullptr;
};

class FakeParamHost {
public:
  // Names the global function answers with null.
  std::set<std::string> missing = {LWTEXTUREFUNCS_GLOBAL};

  // Deques, because handles are element addresses and appending to a deque leaves existing
  // elements where they are. Nothing is removed during the host's life, so destroyed entries can
  // still be inspected.
  std::deque<FakeParm> parms;
  std::deque<FakeEnvelope> envelopes;
  std::deque<FakeGroup> groups;
  std::deque<FakeSurface> surfaces;
  std::vector<FakeObject> objects;
  // Keyed by the object's file name. The lists are given without a closing null, which byObject
  // adds.
  std::map<std::string, std::vector<LWSurfaceID>> surfacesByObject;
  std::vector<LWImageID> imagesNeedingAA;
  std::vector<TextureCall> textureCalls;
  int initMPCalls = 0;
  int meshReleases = 0;

  // saved_ takes its copy of the services before any of them are replaced. Only the fields set
  // here change; the rest keep their earlier values.
  FakeParamHost() : saved_(hostServices()) {
    active() = this;
    resetParamServices();
    fillVParmFuncs();
    fillEnvelopeFuncs();
    fillTextureFuncs();
    fillSurfaceFuncs();
    fillObjectFuncs();
    images_.needAA = [](LWImageID image) {
      active()->imagesNeedingAA.push_back(image);
    };
    HostServices &h = hostServices();
    h.global = &global;
    h.surfaceFuncs = &surfaceFuncs_;
    h.objectFuncs = &objectFuncs_;
    h.imageList = &images_;
  }
  // Puts the services back as they were. The tables die with this object, so no function pointer
  // or handle taken from it may be used afterwards.
  ~FakeParamHost() {
    resetParamServices();
    hostServices() = saved_;
    active() = nullptr;
  }
  FakeParamHost(const FakeParamHost &) = delete;
  FakeParamHost &operator=(const FakeParamHost &) = delete;

  // The id must come from this host; null is not checked.
  static FakeParm &parm(LWVParmID id) {
    return *reinterpret_cast<FakeParm *>(id);
  }
  static FakeEnvelope &envelope(LWEnvelopeID id) {
    return *reinterpret_cast<FakeEnvelope *>(id);
  }
  static FakeGroup &group(LWChanGroupID id) {
    return *reinterpret_cast<FakeGroup *>(id);
  }
  LWEnvelopeID newEnvelope(int32_t keys) {
    envelopes.push_back({keys});
    return reinterpret_cast<LWEnvelopeID>(&envelopes.back());
  }
  LWSurfaceID newSurface(FakeSurface surface) {
    surfaces.push_back(std::move(surface));
    return reinterpret_cast<LWSurfaceID>(&surfaces.back());
  }
  LWVParmFuncs &vparmFuncs() { return vparm_; }
  // For tests that fill in more of the texture, channel and image services.
  LWTextureFuncs &textureFuncs() { return texture_; }
  LWChannelInfo &channelInfo() { return channel_; }
  LWImageList &imageList() { return images_; }

private:
  // The host's tables hold plain function pointers, which cannot capture an object, so they find
  // the current host through this one pointer. A second host would take it over from the first.
  static FakeParamHost *&active() {
    static FakeParamHost *host = nullptr;
    return host;
  }
  static void *global(const char *name, int) {
    FakeParamHost &h = *active();
    const std::string n = name;
    // Checked on each call, so a test can add or remove names after the host is built. Unknown
    // names also get null.
    if (h.missing.count(n))
      return nullptr;
    if (n == LWVPARMFUNCS_GLOBAL)
      return &h.vparm_;
    if (n == LWENVELOPEFUNCS_GLOBAL)
      return &h.envelope_;
    if (n == LWTEXTUREFUNCS_GLOBAL)
      return &h.texture_;
    // Its functions are all null until a test fills them in through channelInfo().
    if (n == LWCHANNELINFO_GLOBAL)
      return &h.channel_;
    return nullptr;
  }

  void fillVParmFuncs() {
    vparm_.create = [](int envType, int texType) {
      FakeParm &p = active()->parms.emplace_back();
      p.envType = envType;
      p.texType = texType;
      return reinterpret_cast<LWVParmID>(&p);
    };
    vparm_.destroy = [](LWVParmID id) { parm(id).destroyed = true; };
    vparm_.setup = [](LWVParmID id, const char *channel, LWChanGroupID group,
                      LWTxtrContextID context, LWVP_EventFunc *event,
                      const char *plugin, void *userData) {
      FakeParm &p = parm(id);
      // A std::string must not be built from null, so a missing name is stored as empty.
      p.channel = channel ? channel : "";
      p.plugin = plugin ? plugin : "";
      p.group = group;
      p.textureContext = context;
      p.event = event;
      p.userData = userData;
    };
    // Only the value and the timed value are copied; envelopes, state, texture and setup data stay
    // with the target.
    vparm_.copy = [](LWVParmID to, LWVParmID from) -> LWError {
      parm(to).value = parm(from).value;
      parm(to).timed = parm(from).timed;
      return nullptr;
    };
    // Just one double is written. Envelopes are left out, so whoever needs them must store them
    // separately. load reads the same single double.
    vparm_.save = [](LWVParmID id, const LWSaveState *s) -> LWError {
      writeDoubles(s, &parm(id).value, 1);
      return nullptr;
    };
    vparm_.load = [](LWVParmID id, const LWLoadState *l) -> LWError {
      readDoubles(l, &parm(id).value, 1);
      return nullptr;
    };
    vparm_.getVal = [](LWVParmID id, LWTime time, LWMicropol *mp,
                       double *result) {
      FakeParm &p = parm(id);
      ++p.getValCalls;
      p.lastTime = time;
      p.lastMicropol.reset();
      if (mp)
        p.lastMicropol = *mp;
      // The time must match exactly. With value 0.5 and timed {2.0, 0.9}, time 2.0 gives 0.9 and
      // any other time gives 0.5.
      const double v =
          p.timed && p.timed->first == time ? p.timed->second : p.value;
      // Fills three components even for a single-valued parameter, so the caller's array needs
      // room for three doubles. The return value is the planted state.
      result[0] = result[1] = result[2] = v;
      return double(p.state);
    };
    vparm_.setVal = [](LWVParmID id, double *value) {
      parm(id).value = value[0];
      parm(id).setValues.push_back(value[0]);
      return 1;
    };
    vparm_.getState = [](LWVParmID id) { return parm(id).state; };
    vparm_.initMP = [](LWMicropol *mp) {
      ++active()->initMPCalls;
      mp->txVal = 7.5; // shows that the host's initialisation stands
    };
    // Writes all three slots, nulls included, so the caller needs no initialised array.
    vparm_.getEnv = [](LWVParmID id, LWEnvelopeID env[3]) {
      for (int i = 0; i < 3; ++i)
        env[i] = parm(id).env[i];
    };
    vparm_.getTex = [](LWVParmID id) { return parm(id).texture; };
  }

  void fillEnvelopeFuncs() {
    // The name is stored as a std::string and therefore must not be null; the parent may be.
    envelope_.createGroup = [](LWChanGroupID parent, const char *name) {
      FakeGroup &g = active()->groups.emplace_back(FakeGroup{parent, name});
      return reinterpret_cast<LWChanGroupID>(&g);
    };
    envelope_.destroyGroup = [](LWChanGroupID id) {
      reinterpret_cast<FakeGroup *>(id)->destroyed = true;
    };
    // Saves the key count as one integer, with no block around it. A reader sees only the framing
    // that the caller adds.
    envelope_.save = [](LWEnvelopeID env, const LWSaveState *s) -> LWError {
      s->writeI4(s, &envelope(env).keys, 1);
      return nullptr;
    };
    envelope_.load = [](LWEnvelopeID env, const LWLoadState *l) -> LWError {
      l->readI4(l, &envelope(env).keys, 1);
      return nullptr;
    };
  }

  void fillTextureFuncs() {
    // Only records the call. The texture id is never followed, so tests can use made-up values.
    texture_.newtime = [](LWTextureID t, LWTime time, LWFrame frame) {
      active()->textureCalls.push_back({"newtime", t, time, frame, nullptr});
    };
    texture_.cleanup = [](LWTextureID t) {
      active()->textureCalls.push_back({"cleanup", t, 0.0, 0, nullptr});
    };
    texture_.setEnvGroup = [](LWTextureID t, LWChanGroupID g) {
      active()->textureCalls.push_back({"setEnvGroup", t, 0.0, 0, g});
    };
  }

  static FakeSurface &surface(LWSurfaceID id) {
    return *reinterpret_cast<FakeSurface *>(id);
  }
  void fillSurfaceFuncs() {
    // Null for an object with no list. Otherwise the answer is a copy ended by null, valid until
    // the next call for the same object rewrites it.
    surfaceFuncs_.byObject = [](const char *object) -> LWSurfaceID * {
      auto &lists = active()->surfacesByObject;
      auto found = lists.find(object);
      if (found == lists.end())
        return nullptr;
      auto &list = active()->terminatedLists_[object];
      list = found->second;
      list.push_back(nullptr);
      return list.data();
    };
    surfaceFuncs_.name = [](LWSurfaceID s) { return surface(s).name.c_str(); };
    surfaceFuncs_.chanGrp = [](LWSurfaceID s) { return surface(s).group; };
    // Channels other than these two answer -1, which keeps them apart from an option set to 0.
    surfaceFuncs_.getInt = [](LWSurfaceID s, const char *channel) {
      const std::string c = channel;
      return c == "ReflectionOptions"   ? surface(s).reflectionOptions
             : c == "RefractionOptions" ? surface(s).refractionOptions
                                        : -1;
    };
    surfaceFuncs_.getImg = [](LWSurfaceID s, const char *channel) {
      const std::string c = channel;
      return c == "ReflectionImage"   ? surface(s).reflectionImage
             : c == "RefractionImage" ? surface(s).refractionImage
                                      : nullptr;
    };
  }

  void fillObjectFuncs() {
    objectFuncs_.numObjects = [] { return int(active()->objects.size()); };
    // The text belongs to objects, so changing that vector can invalidate the pointer. The index
    // is not checked.
    objectFuncs_.filename = [](int i) -> const char * {
      const auto &name = active()->objects[size_t(i)].filename;
      return name ? name->c_str() : nullptr;
    };
    objectFuncs_.maxLayers = [](int i) {
      return int(active()->objects[size_t(i)].layers.size());
    };
    objectFuncs_.layerExists = [](int i, int layer) {
      return int(active()->objects[size_t(i)].layers[size_t(layer)].exists);
    };
    objectFuncs_.layerMesh = [](int i, int layer) -> LWMeshInfo * {
      FakeParamHost &h = *active();
      const FakeLayer &l = h.objects[size_t(i)].layers[size_t(layer)];
      if (l.polygons.empty())
        return nullptr;
      // Each call builds a new mesh from a copy of the layer's polygons. The host keeps it until
      // its own end, so a released mesh does not become a dangling pointer.
      auto &mesh =
          h.meshes_.emplace_back(std::make_unique<FakeMesh>(l.polygons));
      // Replaces the mesh's own destroy, so releases add up over all meshes in meshReleases and
      // FakeMesh::releases stays 0 here.
      mesh->info()->destroy = [](LWMeshInfo *m) {
        ++active()->meshReleases;
        (void)m;
      };
      return mesh->info();
    };
  }

  // The whole set of services from before this host, put back by the destructor.
  HostServices saved_;
  LWVParmFuncs vparm_{};
  LWEnvelopeFuncs envelope_{};
  LWTextureFuncs texture_{};
  LWChannelInfo channel_{};
  LWSurfaceFuncs surfaceFuncs_{};
  LWObjectFuncs objectFuncs_{};
  LWImageList images_{};
  // Backs the pointers byObject returns. Entries of a map do not move, so a call for one object
  // leaves the list of another intact.
  std::map<std::string, std::vector<LWSurfaceID>> terminatedLists_;
  std::vector<std::unique_ptr<FakeMesh>> meshes_;
};

} // namespace umbrafold::testing
