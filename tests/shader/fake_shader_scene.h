// A stand-in scene for the area-shadow shader: two objects and no lights,
// a 3 x 2 frame, the render memory pool with a published Render filter, and
// a scripted ray world whose rayShade runs the shader of the surface it hits
// on the calling thread, one bounce deeper, as the host does.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "module/render_memory.h"
#include "render/render_filter.h"
#include "shader/secondary_shadow.h"
#include "tests/module/fake_pool.h"

namespace umbrafold::testing {

struct RayCall {
  Vec3 from, direction;
  int callerDepth;
};

// What a traced ray hits.
struct FakeHit {
  double distance = 1.0;
  LWInstance shader = nullptr; // null: a surface without the module's shader
  // The hit spot's surface: colour, mirror, transparency, eta and the like.
  // Position, ray source, normals (facing the ray when left zero), object,
  // depth and ray functions are filled in.
  LWShaderAccess spot{};
};

class FakeShaderScene {
public:
  static constexpr LWItemID kObject = 0x10000001;
  static constexpr LWItemID kOtherObject = 0x10000002;
  static constexpr LWItemID kStranger = 0x10000099; // not in the scene

  // Decides what each traced ray hits; by default every ray leaves the scene.
  std::function<std::optional<FakeHit>(const RayCall &)> script =
      [](const RayCall &) { return std::nullopt; };
  std::vector<RayCall> calls;
  RenderFilter filter;

  FakeShaderScene() : saved_(hostServices()), savedTime_(currentRenderTime()) {
    active() = this;
    items_.first = [](LWItemType type, LWItemID parent) {
      return type == LWI_OBJECT && parent == LWITEM_NULL ? kObject
                                                         : LWITEM_NULL;
    };
    items_.next = [](LWItemID item) {
      return item == kObject ? kOtherObject : LWITEM_NULL;
    };
    items_.param = [](LWItemID item, LWItemParam kind, LWTime time,
                      LWDVector out) {
      Vec3 v;
      if (item == kObject && kind == LWIP_W_POSITION)
        v = Vec3{time, 2.0, 3.0};
      v.store(out);
    };
    objects_.shadowOpts = [](LWItemID) -> unsigned { return LWOSHAD_RECEIVE; };
    objects_.flags = [](LWItemID) -> unsigned { return 0; };
    objects_.fog = [](LWItemID, LWTime) { return 0.0; };
    objects_.excluded = [](LWItemID, LWItemID) { return 0; };
    scene_.frameWidth = 3;
    scene_.frameHeight = 2;
    scene_.recursionDepth = 4;
    HostServices &h = hostServices();
    h.itemInfo = &items_;
    h.lightInfo = &lights_;
    h.objectInfo = &objects_;
    h.sceneInfo = &scene_;
    h.cameraInfo = &camera_;
    h.renderMemory = pool_.api();
    h.fogInfo = nullptr;
    publishRenderFilter(&filter);
  }
  ~FakeShaderScene() {
    hostServices() = saved_;
    setCurrentRenderTime(savedTime_);
    active() = nullptr;
  }
  FakeShaderScene(const FakeShaderScene &) = delete;
  FakeShaderScene &operator=(const FakeShaderScene &) = delete;

  LWSceneInfo &sceneInfo() { return scene_; }
  FakePool &pool() { return pool_; }

  // A camera spot on kObject at pixel (1, 1), seen along +z, facing the
  // camera; white, opaque, without mirror.
  static LWShaderAccess cameraSpot() {
    LWShaderAccess sa{};
    sa.sx = 1;
    sa.sy = 1;
    sa.wPos[2] = 5.0;
    sa.wNorm[2] = sa.wNorm0[2] = sa.gNorm[2] = -1.0;
    sa.color[0] = sa.color[1] = sa.color[2] = 1.0;
    sa.eta = 1.0;
    sa.objID = kObject;
    for (int i = 0; i < 9; i += 4)
      sa.wXfrm[i] = 1.0;
    return sa;
  }

  // Runs the shader on a spot as the host does: with the world's ray
  // functions, and the spot's depth as the depth of rays it traces.
  void evaluate(LWInstance shader, LWShaderAccess &sa) {
    sa.rayShade = &rayShade;
    sa.rayCast = &rayCast;
    const int saved = depth_;
    depth_ = sa.bounces;
    shaderEvaluate(shader, &sa);
    depth_ = saved;
  }

  // The records published in this thread's flag chunks, or null.
  static TraceExchange *shadowTraceRecord() {
    return tracedExchange(threadChunk(kShadowTraceFlag, int(sizeof(void *))));
  }
  static void *probeSlot() {
    return threadChunk(kRayShadeFlag, int(sizeof(void *)));
  }

  static double rayCast(const LWDVector, const LWDVector) { return -1.0; }

  static double rayShade(const LWDVector position, const LWDVector direction,
                         LWShaderAccess *) {
    FakeShaderScene &w = *active();
    const RayCall call{Vec3::from(position), Vec3::from(direction), w.depth_};
    w.calls.push_back(call);
    std::optional<FakeHit> hit = w.script(call);
    if (!hit)
      return -1.0;
    if (hit->shader) {
      LWShaderAccess spot = hit->spot;
      const Vec3 at = call.from + call.direction * hit->distance;
      at.store(spot.wPos);
      call.from.store(spot.raySource);
      if (Vec3::from(spot.wNorm) == Vec3{}) {
        (-call.direction).store(spot.wNorm);
        (-call.direction).store(spot.wNorm0);
      }
      if (spot.objID == LWITEM_NULL)
        spot.objID = kObject;
      spot.bounces = call.callerDepth + 1;
      w.evaluate(hit->shader, spot);
    }
    return hit->distance;
  }

private:
  static FakeShaderScene *&active() {
    static FakeShaderScene *scene = nullptr;
    return scene;
  }

  HostServices saved_;
  double savedTime_;
  FakePool pool_;
  LWItemInfo items_{};
  LWLightInfo lights_{};
  LWObjectInfo objects_{};
  LWSceneInfo scene_{};
  LWCameraInfo camera_{};
  int depth_ = 0;
};

} // namespace umbrafold::testing
