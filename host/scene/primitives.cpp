#include "host/scene/primitives.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace umbrafold::host {

namespace {

void requireSize(double value, const char *what) {
  if (!(value > 0) || !std::isfinite(value))
    throw std::invalid_argument(std::string("primitive ") + what +
                                " must be positive and finite");
}

void requireDivisions(int value, int least, const char *what) {
  if (value < least || value > kMaxPrimitiveDivisions)
    throw std::invalid_argument(std::string("primitive ") + what +
                                " out of range");
}

// Appends points and polygons to an object's mesh; polygon vertices are
// indices into the points this builder added.
class MeshBuilder {
public:
  MeshBuilder(Object &object, const std::string &surface, Scene *scene)
      : mesh_(object.mesh), base_(int(object.mesh.points.size())),
        surface_(surfaceIndex(object, surface)) {
    if (scene)
      scene->addSurface(surface);
  }

  int point(Vec3 p) {
    mesh_.points.push_back(p);
    return int(mesh_.points.size()) - 1 - base_;
  }

  void polygon(std::vector<int> vertices) {
    for (int &v : vertices)
      v += base_;
    mesh_.polygons.push_back({std::move(vertices), surface_});
  }

private:
  static int surfaceIndex(Object &object, const std::string &surface) {
    auto &names = object.surfaceNames;
    auto found = std::find(names.begin(), names.end(), surface);
    if (found != names.end())
      return int(found - names.begin());
    names.push_back(surface);
    return int(names.size()) - 1;
  }

  Mesh &mesh_;
  int base_;
  int surface_;
};

// The point at angle phi around Y (0 on +X, rising towards +Z) at that
// radius and height.
Vec3 around(double phi, double radius, double y) {
  return {radius * std::cos(phi), y, radius * std::sin(phi)};
}

double segmentAngle(int j, int segments) {
  return 2 * std::numbers::pi * j / segments;
}

} // namespace

void addPlane(Object &object, double width, double depth,
              const std::string &surface, Scene *scene) {
  requireSize(width, "width");
  requireSize(depth, "depth");
  MeshBuilder mesh(object, surface, scene);
  const double x = width / 2, z = depth / 2;
  // From -X-Z towards +Z first: (0,0,d) x (w,0,d) points up.
  mesh.polygon({mesh.point({-x, 0, -z}), mesh.point({-x, 0, z}),
                mesh.point({x, 0, z}), mesh.point({x, 0, -z})});
}

void addBox(Object &object, Vec3 size, const std::string &surface,
            Scene *scene) {
  requireSize(size.x, "size");
  requireSize(size.y, "size");
  requireSize(size.z, "size");
  MeshBuilder mesh(object, surface, scene);
  // Corner i has sign bits x = bit 0, y = bit 1, z = bit 2 (set: +half).
  int corner[8];
  for (int i = 0; i < 8; ++i)
    corner[i] = mesh.point({(i & 1 ? 0.5 : -0.5) * size.x,
                            (i & 2 ? 0.5 : -0.5) * size.y,
                            (i & 4 ? 0.5 : -0.5) * size.z});
  // The face across axis a on side s spans axes b = a+1 and c = a+2 (mod 3);
  // cross(e_b, e_c) = e_a, so walking -b-c, +b-c, +b+c, -b+c faces +a, and
  // the far side walks b and c swapped.
  for (int a = 0; a < 3; ++a) {
    for (int side = 0; side < 2; ++side) {
      int b = 1 << ((a + 1) % 3), c = 1 << ((a + 2) % 3);
      if (!side)
        std::swap(b, c);
      const int fixed = side ? 1 << a : 0;
      mesh.polygon({corner[fixed], corner[fixed | b], corner[fixed | b | c],
                    corner[fixed | c]});
    }
  }
}

void addSphere(Object &object, double radius, int segments, int rings,
               const std::string &surface, Scene *scene) {
  requireSize(radius, "radius");
  requireDivisions(segments, 3, "segments");
  requireDivisions(rings, 2, "rings");
  MeshBuilder mesh(object, surface, scene);
  const int top = mesh.point({0, radius, 0});
  // Ring k (1 .. rings-1) lies at polar angle pi k / rings from +Y.
  auto at = [&](int k, int j) { return 1 + (k - 1) * segments + j % segments; };
  for (int k = 1; k < rings; ++k) {
    const double theta = std::numbers::pi * k / rings;
    for (int j = 0; j < segments; ++j)
      mesh.point(around(segmentAngle(j, segments), radius * std::sin(theta),
                        radius * std::cos(theta)));
  }
  const int bottom = mesh.point({0, -radius, 0});
  // Around (+j) then down (+k) faces outwards.
  for (int j = 0; j < segments; ++j) {
    mesh.polygon({top, at(1, j + 1), at(1, j)});
    for (int k = 1; k + 1 < rings; ++k)
      mesh.polygon({at(k, j), at(k, j + 1), at(k + 1, j + 1), at(k + 1, j)});
    mesh.polygon({at(rings - 1, j), at(rings - 1, j + 1), bottom});
  }
}

void addCylinder(Object &object, double radius, double height, int segments,
                 const std::string &surface, Scene *scene) {
  requireSize(radius, "radius");
  requireSize(height, "height");
  requireDivisions(segments, 3, "segments");
  MeshBuilder mesh(object, surface, scene);
  const double y = height / 2;
  // Rings of points: side bottom, side top, cap bottom, cap top. The caps
  // have points of their own so that smooth side normals do not bend them.
  for (double ringY : {-y, y, -y, y})
    for (int j = 0; j < segments; ++j)
      mesh.point(around(segmentAngle(j, segments), radius, ringY));
  auto ring = [&](int r, int j) { return r * segments + j % segments; };
  // Up (+Y) then around (+j) faces outwards.
  for (int j = 0; j < segments; ++j)
    mesh.polygon({ring(0, j), ring(1, j), ring(1, j + 1), ring(0, j + 1)});
  // Around (+j) faces -Y, so the top cap walks backwards.
  std::vector<int> bottomCap, topCap;
  for (int j = 0; j < segments; ++j) {
    bottomCap.push_back(ring(2, j));
    topCap.push_back(ring(3, segments - j));
  }
  mesh.polygon(std::move(bottomCap));
  mesh.polygon(std::move(topCap));
}

} // namespace umbrafold::host
