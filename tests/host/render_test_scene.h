// Small hand-built scenes for renderer tests.
#pragma once

#include <string>

#include "host/scene/scene.h"

namespace umbrafold::host::testing {

// Adds an object holding one quad with corners a, b, c, d (in that winding,
// whose normal faces the side from which they run clockwise) and a surface
// of that name.
inline Object &addQuad(Scene &scene, const std::string &name, Vec3 a, Vec3 b,
                       Vec3 c, Vec3 d, const std::string &surface) {
  Object &object = scene.addObject(name);
  object.mesh.points = {a, b, c, d};
  object.mesh.polygons.push_back({{0, 1, 2, 3}, 0});
  object.surfaceNames = {surface};
  scene.addSurface(surface);
  return object;
}

// A square of side 2 * half across the camera's view at distance z, facing
// a camera at the origin that looks along +Z.
inline Object &addWall(Scene &scene, const std::string &name, double z,
                       double half, const std::string &surface) {
  return addQuad(scene, name, {-half, -half, z}, {-half, half, z},
                 {half, half, z}, {half, -half, z}, surface);
}

// A square of side 2 * half in the plane y = height, facing up.
inline Object &addFloor(Scene &scene, const std::string &name, Vec3 centre,
                        double half, const std::string &surface) {
  const double y = centre.y;
  return addQuad(scene, name, {centre.x - half, y, centre.z - half},
                 {centre.x - half, y, centre.z + half},
                 {centre.x + half, y, centre.z + half},
                 {centre.x + half, y, centre.z - half}, surface);
}

// A scene of the given frame size with a camera at the origin looking
// along +Z, no lights and ambient 0.25.
inline Scene &prepareView(Scene &scene, int width, int height) {
  scene.frameWidth = width;
  scene.frameHeight = height;
  scene.addCamera("Camera");
  return scene;
}

} // namespace umbrafold::host::testing
