// Test fakes for the shadow core: a scene of items served through a fake item
// info service into the module-wide item parameter cache, and a guard that
// puts the module-wide host services and render time back as they were.
#pragma once

#include <vector>

#include "hostapi/services.h"
#include "module/host_services.h"
#include "module/vec3.h"
#include "shadow/item_param_cache.h"

namespace umbrafold::testing {

struct FakeItem {
  LWItemID id;
  LWItemType type;
  Vec3 right, up, forward, position;
};

// Restores hostServices() and the current render time on destruction.
class HostServicesGuard {
public:
  HostServicesGuard()
      : saved_(hostServices()), savedTime_(currentRenderTime()) {}
  ~HostServicesGuard() {
    hostServices() = saved_;
    setCurrentRenderTime(savedTime_);
  }

private:
  HostServices saved_;
  double savedTime_;
};

// Installs itself as the item info service and fills the module-wide cache
// with its items: kinds 2, 3, 4 and 8 as given, every other kind zero.
class FakeItemScene {
public:
  explicit FakeItemScene(std::vector<FakeItem> items)
      : items_(std::move(items)) {
    current() = this;
    info_.first = &first;
    info_.next = &next;
    info_.param = &param;
    hostServices().itemInfo = &info_;
    refreshItemParams(0.0, 0);
  }
  ~FakeItemScene() { current() = nullptr; }
  FakeItemScene(const FakeItemScene &) = delete;
  FakeItemScene &operator=(const FakeItemScene &) = delete;

  LWItemInfo &info() { return info_; }

private:
  static FakeItemScene *&current() {
    static FakeItemScene *scene = nullptr;
    return scene;
  }
  const FakeItem *find(LWItemID id) const {
    for (const FakeItem &item : items_)
      if (item.id == id)
        return &item;
    return nullptr;
  }
  LWItemID firstFrom(size_t index, LWItemType type) const {
    for (; index < items_.size(); ++index)
      if (items_[index].type == type)
        return items_[index].id;
    return LWITEM_NULL;
  }
  static LWItemID first(LWItemType type, LWItemID parent) {
    return parent == LWITEM_NULL ? current()->firstFrom(0, type) : LWITEM_NULL;
  }
  static LWItemID next(LWItemID id) {
    const FakeItem *item = current()->find(id);
    if (!item)
      return LWITEM_NULL;
    return current()->firstFrom(item - current()->items_.data() + 1,
                                item->type);
  }
  static void param(LWItemID id, LWItemParam kind, LWTime, LWDVector out) {
    const FakeItem *item = current()->find(id);
    if (!item)
      return;
    switch (kind) {
    case LWIP_RIGHT:
      item->right.store(out);
      break;
    case LWIP_UP:
      item->up.store(out);
      break;
    case LWIP_FORWARD:
      item->forward.store(out);
      break;
    case LWIP_W_POSITION:
      item->position.store(out);
      break;
    default:
      break;
    }
  }

  std::vector<FakeItem> items_;
  LWItemInfo info_{};
};

} // namespace umbrafold::testing
