// Built-in shapes: counts, extents and outward winding.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "host/scene/primitives.h"

namespace umbrafold::host {
namespace {

// The ends start swapped, so the first point replaces both of them. A mesh without points keeps
// low above high.
struct Bounds {
  Vec3 low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
};

Bounds boundsOf(const Mesh &mesh) {
  Bounds b;
  for (Vec3 p : mesh.points) {
    b.low = {std::min(b.low.x, p.x), std::min(b.low.y, p.y),
             std::min(b.low.z, p.z)};
    b.high = {std::max(b.high.x, p.x), std::max(b.high.y, p.y),
              std::max(b.high.z, p.z)};
  }
  return b;
}

// The tolerance is absolute, which suits the shapes here, a few units in size.
void expectVecNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

// The normal the ray scene uses for a polygon's first triangle.
Vec3 faceNormal(const Mesh &mesh, const Polygon &polygon) {
  const Vec3 &p0 = mesh.points[polygon.vertices[0]];
  const Vec3 &p1 = mesh.points[polygon.vertices[1]];
  const Vec3 &p2 = mesh.points[polygon.vertices[2]];
  return cross(p1 - p0, p2 - p0);
}

// The mean of the corners, which lies inside a convex polygon.
Vec3 centroid(const Mesh &mesh, const Polygon &polygon) {
  Vec3 sum;
  for (int v : polygon.vertices)
    sum = sum + mesh.points[v];
  return sum * (1.0 / polygon.vertices.size());
}

// Every polygon indexes valid points, is planar, and every triangle of its
// fan faces away from the origin.
void expectClosedOutward(const Mesh &mesh) {
  // The indices are checked before any point is read, and the asserts leave the function early, so
  // a bad index is reported and not followed.
  for (size_t i = 0; i < mesh.polygons.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "polygon " << i);
    const Polygon &polygon = mesh.polygons[i];
    ASSERT_GE(polygon.vertices.size(), 3u);
    for (int v : polygon.vertices)
      ASSERT_TRUE(v >= 0 && v < int(mesh.points.size()));
    const Vec3 n = faceNormal(mesh, polygon);
    // A polygon without area has no direction, and normalizing its normal below would mean
    // nothing.
    ASSERT_GT(length(n), 1e-12);
    // This proves an outward face only for a convex shape around the origin, as those in kShapes
    // are. A shape placed elsewhere would need its own centre subtracted first.
    EXPECT_GT(dot(n, centroid(mesh, polygon)), 0);
    const Vec3 &p0 = mesh.points[polygon.vertices[0]];
    for (size_t k = 2; k < polygon.vertices.size(); ++k) {
      const Vec3 fan = cross(mesh.points[polygon.vertices[k - 1]] - p0,
                             mesh.points[polygon.vertices[k]] - p0);
      // The first triangle gives the reference normal. A positive dot product rules out a flipped
      // triangle, and the cross product of the unit normals, near zero only when they are
      // parallel, rules out a bent polygon.
      EXPECT_GT(dot(fan, n), 0) << "fan triangle " << k;
      EXPECT_NEAR(length(cross(normalized(fan), normalized(n))), 0, 1e-9);
    }
  }
}

// One shape with what its mesh must come to. The scene pointer in add may be null.
struct ShapeCase {
  std::string name;
  std::function<void(Object &, Scene *)> add;
  size_t points, polygons;
  Bounds bounds;
};

// The sphere with 12 segments and 6 rings has two poles and 5 circles of 12 points, so 62 points
// and 72 polygons. With 3 segments its circle has points at 0, 120 and 240 degrees, hence x from
// -0.5 to 1 and z up to the root of 0.75. The cylinder with 8 segments has 16 points for the side
// and 16 for the caps.
const ShapeCase kShapes[] = {
    {"box",
     [](Object &o, Scene *s) {
       addBox(o, {2, 4, 6}, "Skin", s);
     },
     8,
     6,
     {{-1, -2, -3}, {1, 2, 3}}},
    {"sphere",
     [](Object &o, Scene *s) { addSphere(o, 2, 12, 6, "Skin", s); },
     2 + 5 * 12,
     12 * 6,
     {{-2, -2, -2}, {2, 2, 2}}},
    {"sphere with two rings",
     [](Object &o, Scene *s) { addSphere(o, 1, 3, 2, "Skin", s); },
     2 + 3,
     6,
     {{-0.5, -1, -std::sqrt(0.75)}, {1, 1, std::sqrt(0.75)}}},
    {"cylinder",
     [](Object &o, Scene *s) { addCylinder(o, 1.5, 3, 8, "Skin", s); },
     32,
     8 + 2,
     {{-1.5, -1.5, -1.5}, {1.5, 1.5, 1.5}}},
};

// Runs without a scene, so the shapes must build their mesh when there is nowhere to register a
// surface.
TEST(ScenePrimitives, ShapesHaveTheirCountsBoundsAndOutwardFaces) {
  for (const ShapeCase &shape : kShapes) {
    SCOPED_TRACE(shape.name);
    Object object;
    shape.add(object, nullptr);
    EXPECT_EQ(object.mesh.points.size(), shape.points);
    EXPECT_EQ(object.mesh.polygons.size(), shape.polygons);
    const Bounds b = boundsOf(object.mesh);
    expectVecNear(b.low, shape.bounds.low);
    expectVecNear(b.high, shape.bounds.high);
    expectClosedOutward(object.mesh);
  }
}

TEST(ScenePrimitives, PlaneLiesAtZeroAndFacesUp) {
  Object object;
  addPlane(object, 4, 2, "Floor");
  ASSERT_EQ(object.mesh.polygons.size(), 1u);
  EXPECT_EQ(object.mesh.polygons[0].vertices.size(), 4u);
  const Bounds b = boundsOf(object.mesh);
  expectVecNear(b.low, {-2, 0, -1});
  expectVecNear(b.high, {2, 0, 1});
  // The bounds alone would also pass for a plane wound the other way; only the normal tells up
  // from down.
  const Vec3 n = faceNormal(object.mesh, object.mesh.polygons[0]);
  expectVecNear(normalized(n), {0, 1, 0});
}

// Each shape must shift its vertex indices by the points already there. The plane takes points 0
// to 3, the box 4 to 11 and the cylinder 12 to 27. Its second use of Floor must find index 0 again
// and not add a third name.
TEST(ScenePrimitives, AppendsToAnExistingMeshWithItsSurfaces) {
  Scene scene;
  Object &object = scene.addObject("Things");
  addPlane(object, 1, 1, "Floor", &scene);
  addBox(object, {1, 1, 1}, "Crate", &scene);
  addCylinder(object, 1, 1, 4, "Floor", &scene);

  EXPECT_EQ(object.surfaceNames, (std::vector<std::string>{"Floor", "Crate"}));
  ASSERT_NE(scene.surface("Floor"), nullptr);
  ASSERT_NE(scene.surface("Crate"), nullptr);
  EXPECT_EQ(scene.surfaces().size(), 2u);

  const Mesh &mesh = object.mesh;
  ASSERT_EQ(mesh.points.size(), 4u + 8u + 16u);
  ASSERT_EQ(mesh.polygons.size(), 1u + 6u + 6u);
  EXPECT_EQ(mesh.polygons[0].surface, 0);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(mesh.polygons[i].surface, 1);
    for (int v : mesh.polygons[i].vertices)
      EXPECT_TRUE(v >= 4 && v < 12) << "box vertex " << v;
  }
  // The last polygon belongs to the cylinder, so an index below 12 would mean a missing shift.
  for (int v : mesh.polygons.back().vertices)
    EXPECT_GE(v, 12);
  EXPECT_EQ(mesh.polygons.back().surface, 0);
}

// Smooth normals average over the polygons that share a point: caps that
// shared the side's points would bend the side's normals and their own.
TEST(ScenePrimitives, CylinderCapsShareNoPointWithTheSide) {
  Object object;
  addCylinder(object, 1, 2, 6, "Can");
  const auto &polygons = object.mesh.polygons;
  ASSERT_EQ(polygons.size(), 6u + 2u);
  std::set<int> side;
  // Relies on the side polygons coming first, one for each of the 6 segments, with the two caps
  // after them.
  for (size_t i = 0; i < 6; ++i)
    side.insert(polygons[i].vertices.begin(), polygons[i].vertices.end());
  for (size_t i = 6; i < polygons.size(); ++i)
    for (int v : polygons[i].vertices)
      EXPECT_FALSE(side.contains(v)) << "cap point " << v;
}

TEST(ScenePrimitives, BadSizesAndCountsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One bad argument in each case: zero, negative, NaN, infinite, or a count just outside its
  // range. NaN needs its own case because it compares false with everything, so a plain test for a
  // value at or below zero lets it through.
  const std::function<void(Object &)> bad[] = {
      [](Object &o) { addPlane(o, 0, 1, "s"); },
      [&](Object &o) { addPlane(o, 1, nan, "s"); },
      [](Object &o) {
        addBox(o, {1, -1, 1}, "s");
      },
      [&](Object &o) { addSphere(o, inf, 8, 4, "s"); },
      [](Object &o) { addSphere(o, 1, 2, 4, "s"); },
      [](Object &o) { addSphere(o, 1, 8, 1, "s"); },
      [](Object &o) { addSphere(o, 1, kMaxPrimitiveDivisions + 1, 4, "s"); },
      [](Object &o) { addCylinder(o, 1, 0, 8, "s"); },
      [](Object &o) { addCylinder(o, 1, 1, 2, "s"); },
  };
  for (size_t i = 0; i < std::size(bad); ++i) {
    Object object;
    // The arguments must be checked before anything is appended, or a refused call would leave
    // half a shape or a stray surface name in the object.
    EXPECT_THROW(bad[i](object), std::invalid_argument) << "case " << i;
    EXPECT_TRUE(object.mesh.points.empty()) << "case " << i;
    EXPECT_TRUE(object.surfaceNames.empty()) << "case " << i;
  }
}

} // namespace
} // namespace umbrafold::host
