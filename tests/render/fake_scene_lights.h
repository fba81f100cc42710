// A stand-in "LW Item Info 3" that lists a settable set of lights, installed
// as the module's item service for the life of the object.
#pragma once

#include <vector>

#include "module/host_services.h"

namespace umbrafold::testing {

class FakeSceneLights {
public:
  explicit FakeSceneLights(std::vector<LWItemID> lights) {
    lights_() = std::move(lights);
    api_.first = first;
    api_.next = next;
    saved_ = hostServices().itemInfo;
    hostServices().itemInfo = &api_;
  }
  ~FakeSceneLights() {
    hostServices().itemInfo = saved_;
    lights_().clear();
  }
  void set(std::vector<LWItemID> lights) { lights_() = std::move(lights); }

private:
  static std::vector<LWItemID> &lights_() {
    static std::vector<LWItemID> ids;
    return ids;
  }
  static LWItemID first(LWItemType type, LWItemID) {
    return type == LWI_LIGHT && !lights_().empty() ? lights_()[0] : LWITEM_NULL;
  }
  static LWItemID next(LWItemID item) {
    auto &ids = lights_();
    for (size_t i = 0; i + 1 < ids.size(); ++i)
      if (ids[i] == item)
        return ids[i + 1];
    return LWITEM_NULL;
  }

  LWItemInfo api_{};
  LWItemInfo *saved_;
};

} // namespace umbrafold::testing
