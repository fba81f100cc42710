/*
 * Builds the study from the constants in ShadowStudy and returns the ids of its four items. Sizes
 * are scaled where the geometry is made, while positions go through place, which scales and then
 * shifts them, so the study keeps its proportions wherever it stands.
 */
#include "host/demo/shadow_study.h"

#include <cmath>

#include "host/scene/primitives.h"

namespace umbrafold::host {

namespace {

void place(Item &item, const StudyPlacement &at, Vec3 position,
           Vec3 rotation = {}) {
  TransformKey key;
  // The offset is added after scaling and is not scaled itself: the light's height of 4 with scale
  // 2 and a y offset of 1 gives 9.
  key.position = position * at.scale + at.offset;
  key.rotation = rotation;
  item.motion.setKey(key);
}

} // namespace

ShadowStudy buildShadowStudy(Scene &scene, int width, int height,
                             StudyPlacement at) {
  ShadowStudy study;
  const double k = at.scale;
  scene.frameWidth = width;
  scene.frameHeight = height;

  Object &ground = scene.addObject("Ground");
  ground.fileName = "ground";
  addPlane(ground, 40 * k, 40 * k, "Ground", &scene);
  place(ground, at, {});
  study.ground = ground.id;

  Object &box = scene.addObject("Box");
  box.fileName = "box";
  const double w = ShadowStudy::kBoxWidth;
  addBox(box, Vec3{w, ShadowStudy::kBoxTop - ShadowStudy::kBoxBottom, w} * k,
         "Box", &scene);
  // Placed by its centre: (2 + 1) / 2 = 1.5, and a height of 1 then spans 1 to 2.
  place(box, at, {0, (ShadowStudy::kBoxTop + ShadowStudy::kBoxBottom) / 2, 0});
  study.box = box.id;
  scene.surface("Box")->color = {0.8, 0.5, 0.3};

  Light &light = scene.addLight("Lamp", LWLIGHT_POINT);
  light.shadowType = LWLSHAD_OFF;
  light.intensity = 1.0;
  place(light, at, {0, ShadowStudy::kLightHeight, 0});
  study.light = light.id;

  // Looking down at the box from the front, the shadow in view below it.
  Camera &camera = scene.addCamera("Camera");
  const double height3 = 6.5, back = -6.0;
  // The pitch aims at the study's origin: atan2(6.5, 6) is about 47 degrees down. Scaling keeps
  // this angle.
  place(camera, at, {0, height3, back}, {0, std::atan2(height3, -back), 0});
  camera.zoomFactor = 2.0;
  study.camera = camera.id;
  scene.setRenderCamera(camera.id);
  return study;
}

} // namespace umbrafold::host
