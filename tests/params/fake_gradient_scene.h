// A stand-in scene for gradient inputs: objects and lights with their item
// vectors, light types, flags and the ambient colour, exclusions and one
// mesh with a weight map. Installs itself as the module's item, light and
// object services for its lifetime, one at a time.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "module/host_services.h"
#include "module/vec3.h"

namespace umbrafold::testing {

struct FakeItem {
  LWItemType type = LWI_OBJECT;
  std::map<int, Vec3> vectors; // by LWIP_ kind; missing ones read as zero
  int lightType = LWLIGHT_POINT;
  unsigned lightFlags = 0;
};

class FakeGradientScene {
public:
  std::map<LWItemID, FakeItem> items;
  Vec3 ambient{};
  std::vector<std::pair<LWItemID, LWItemID>> exclusions; // object, light
  // The weight of each point (by handle) in the one map, whose handle is
  // weightMapHandle.
  std::map<LWPntID, float> weights;
  static constexpr LWItemID weightMapHandle = 7;
  int meshReleases = 0;

  FakeGradientScene() : saved_(hostServices()) {
    active() = this;
    itemInfo_.first = [](LWItemType type, LWItemID) {
      for (const auto &[id, item] : active()->items)
        if (item.type == type)
          return id;
      return LWITEM_NULL;
    };
    itemInfo_.next = [](LWItemID after) {
      const auto &items = active()->items;
      auto it = items.find(after);
      if (it == items.end())
        return LWITEM_NULL;
      const LWItemType type = it->second.type;
      for (++it; it != items.end(); ++it)
        if (it->second.type == type)
          return it->first;
      return LWITEM_NULL;
    };
    itemInfo_.param = [](LWItemID id, LWItemParam kind, LWTime, LWDVector out) {
      const auto &items = active()->items;
      auto it = items.find(id);
      if (it == items.end())
        return;
      auto v = it->second.vectors.find(kind);
      if (v != it->second.vectors.end())
        v->second.store(out);
    };
    lightInfo_.type = [](LWItemID id) {
      return active()->items.at(id).lightType;
    };
    lightInfo_.flags = [](LWItemID id) {
      return active()->items.at(id).lightFlags;
    };
    lightInfo_.ambient = [](LWTime, LWDVector color) {
      active()->ambient.store(color);
    };
    objectInfo_.excluded = [](LWItemID object, LWItemID light) {
      for (const auto &e : active()->exclusions)
        if (e.first == object && e.second == light)
          return 1;
      return 0;
    };
    objectInfo_.meshInfo = [](LWItemID, int) -> LWMeshInfo * {
      return &active()->mesh_;
    };
    mesh_.destroy = [](LWMeshInfo *) { ++active()->meshReleases; };
    mesh_.pntVSelect = [](LWMeshInfo *, void *vmap) {
      active()->selected_ = reinterpret_cast<uintptr_t>(vmap);
      return 1;
    };
    mesh_.pntVGet = [](LWMeshInfo *, LWPntID point, float *value) {
      FakeGradientScene &s = *active();
      auto it = s.weights.find(point);
      if (s.selected_ != weightMapHandle || it == s.weights.end())
        return 0;
      value[0] = it->second;
      return 1;
    };
    HostServices &h = hostServices();
    h.itemInfo = &itemInfo_;
    h.lightInfo = &lightInfo_;
    h.objectInfo = &objectInfo_;
  }
  ~FakeGradientScene() {
    hostServices() = saved_;
    active() = nullptr;
  }
  FakeGradientScene(const FakeGradientScene &) = delete;
  FakeGradientScene &operator=(const FakeGradientScene &) = delete;

  LWItemInfo &itemInfo() { return itemInfo_; }
  LWLightInfo &lightInfo() { return lightInfo_; }
  LWObjectInfo &objectInfo() { return objectInfo_; }

private:
  static FakeGradientScene *&active() {
    static FakeGradientScene *scene = nullptr;
    return scene;
  }
  HostServices saved_;
  LWItemInfo itemInfo_{};
  LWLightInfo lightInfo_{};
  LWObjectInfo objectInfo_{};
  LWMeshInfo mesh_{};
  uintptr_t selected_ = 0;
};

} // namespace umbrafold::testing
