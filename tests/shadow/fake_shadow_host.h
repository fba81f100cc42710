// A small scripted host for the shadow estimator: lights, a camera, one
// object's shadow options and fog, served through the module's service
// pointers and the item cache, plus a scriptable ray cast.
#pragma once

#include <functional>
#include <vector>

#include "module/host_services.h"
#include "module/vec3.h"
#include "shadow/item_param_cache.h"

namespace umbrafold::testing {

// By default a white point light with host shadows off, because the estimator passes over lights
// that the host shadows itself. The black shadowColour lets a blocked light darken fully.
struct FakeLight {
  LWItemID id;
  int type = LWLIGHT_POINT;
  Vec3 position{};
  Vec3 forward{0, 0, 1};
  Vec3 colour{1, 1, 1};
  int shadowType = LWLSHAD_OFF;
  Vec3 shadowColour{};
};

// Only one may be alive at a time, as the callbacks carry no user data and find it through
// active(). Tests may change the public fields between estimates. Positions and directions pass
// through the item cache, so changes to them need refresh() first.
class FakeShadowHost {
public:
  static constexpr LWItemID kCamera = 0x30000001;
  static constexpr LWItemID kObject = 0x10000001;

  std::vector<FakeLight> lights;
  Vec3 cameraPosition;
  unsigned shadowOpts = LWOSHAD_RECEIVE | LWOSHAD_CAST;
  unsigned objectFlags = 0;
  double objectFog = 1.0;
  std::vector<LWItemID> excluded;
  LWFogInfo fog{};
  // With these limits a camera 5 units from the spot gives (5 - 0) / (10 - 0) = 0.5 fog under the
  // linear type.
  double fogMin = 0, fogMax = 10, fogMinAmt = 0, fogMaxAmt = 1;
  // Distance to the nearest surface along a ray; negative for a miss.
  std::function<double(const Vec3 &, const Vec3 &)> cast =
      [](const Vec3 &, const Vec3 &) { return -1.0; };

  FakeShadowHost() {
    active() = this;
    // Saved before any pointer is replaced, so that the destructor can put back what was there.
    saved_ = hostServices();
    HostServices &h = hostServices();
    // The parent is ignored; any type other than light, camera or object, such as bones, gets 0
    // and so has no items.
    items_.first = [](LWItemType type, LWItemID) -> LWItemID {
      auto &self = *active();
      if (type == LWI_LIGHT)
        return self.lights.empty() ? 0 : self.lights[0].id;
      return type == LWI_CAMERA ? kCamera : type == LWI_OBJECT ? kObject : 0;
    };
    items_.next = [](LWItemID item) -> LWItemID {
      auto &l = active()->lights;
      // Writing i + 1 < size keeps an empty list from wrapping around. The camera and the object
      // are not in it, so each ends its own walk after one item.
      for (size_t i = 0; i + 1 < l.size(); ++i)
        if (l[i].id == item)
          return l[i + 1].id;
      return 0;
    };
    items_.param = [](LWItemID item, LWItemParam kind, LWTime, LWDVector out) {
      Vec3 v;
      if (item == kCamera && kind == LWIP_W_POSITION)
        v = active()->cameraPosition;
      if (const FakeLight *l = active()->light(item)) {
        if (kind == LWIP_W_POSITION || kind == LWIP_POSITION)
          v = l->position;
        if (kind == LWIP_FORWARD)
          v = l->forward;
      }
      v.store(out);
    };
    // The light callbacks need an id that is in lights, since light() returns null for any other.
    lightInfo_.type = [](LWItemID l) { return active()->light(l)->type; };
    lightInfo_.color = [](LWItemID l, LWTime, LWDVector out) {
      active()->light(l)->colour.store(out);
    };
    lightInfo_.shadowType = [](LWItemID l) {
      return active()->light(l)->shadowType;
    };
    lightInfo_.shadowColor = [](LWItemID l, LWTime, LWDVector out) {
      active()->light(l)->shadowColour.store(out);
    };
    lightInfo_.falloff = [](LWItemID) { return LWLFALL_OFF; };
    lightInfo_.range = [](LWItemID, LWTime) { return 1.0; };
    lightInfo_.projImage = [](LWItemID) -> LWImageID { return nullptr; };
    lightInfo_.coneAngles = [](LWItemID, LWTime, double *r, double *e) {
      *r = 1.5;
      *e = 0.0;
    };
    objectInfo_.shadowOpts = [](LWItemID) { return active()->shadowOpts; };
    objectInfo_.flags = [](LWItemID) { return active()->objectFlags; };
    objectInfo_.fog = [](LWItemID, LWTime) { return active()->objectFog; };
    // The scene has one object, so the list applies whichever object is asked about.
    objectInfo_.excluded = [](LWItemID, LWItemID light) {
      for (LWItemID e : active()->excluded)
        if (e == light)
          return 1;
      return 0;
    };
    scene_.renderCamera = [](LWTime) { return kCamera; };
    scene_.recursionDepth = 4;
    fog.minDist = [](LWTime) { return active()->fogMin; };
    fog.maxDist = [](LWTime) { return active()->fogMax; };
    fog.minAmt = [](LWTime) { return active()->fogMinAmt; };
    fog.maxAmt = [](LWTime) { return active()->fogMaxAmt; };
    // The services point into this object, so it must stay alive and in place while they are
    // installed.
    h.itemInfo = &items_;
    h.lightInfo = &lightInfo_;
    h.objectInfo = &objectInfo_;
    h.sceneInfo = &scene_;
    h.fogInfo = &fog;
  }
  ~FakeShadowHost() {
    hostServices() = saved_;
    active() = nullptr;
  }

  // Fills the item cache from the lights and camera as they are now.
  void refresh() { refreshItemParams(0.0, 0); }

  // Has the plain function form that the estimator takes, and passes the ray on to whatever cast
  // holds at that moment.
  static double rayCast(const LWDVector p, const LWDVector d) {
    return active()->cast(Vec3::from(p), Vec3::from(d));
  }

private:
  static FakeShadowHost *&active() {
    static FakeShadowHost *host = nullptr;
    return host;
  }
  // The pointer is good only until lights is changed.
  const FakeLight *light(LWItemID id) const {
    for (const FakeLight &l : lights)
      if (l.id == id)
        return &l;
    return nullptr;
  }

  HostServices saved_;
  LWItemInfo items_{};
  LWLightInfo lightInfo_{};
  LWObjectInfo objectInfo_{};
  LWSceneInfo scene_{};
};

} // namespace umbrafold::testing
