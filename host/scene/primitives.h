// Built-in shapes for scenes that bring no geometry files: each appends a
// mesh to an object, in object coordinates and centred on its origin, with
// every polygon carrying one surface.
//
// Polygons wind so that cross(p1 - p0, p2 - p0) of their first three points
// faces outwards (the plane: +Y), the normal the ray scene computes. When a
// scene is given, the surface is also added to it (Scene::addSurface).
//
// Sizes must be positive and finite, and segment and ring counts in range;
// anything else throws std::invalid_argument, so that a scene file's bad
// values become an error rather than a mesh.
#pragma once

#include <string>

#include "host/scene/scene.h"

namespace umbrafold::host {

// Most segments or rings of a sphere or cylinder.
inline constexpr int kMaxPrimitiveDivisions = 4096;

// A width (X) by depth (Z) quad at y = 0, facing +Y: 4 points, 1 polygon.
void addPlane(Object &object, double width, double depth,
              const std::string &surface, Scene *scene = nullptr);

// A box of size.x by size.y by size.z: 8 points, 6 quads.
void addBox(Object &object, Vec3 size, const std::string &surface,
            Scene *scene = nullptr);

// A sphere around the Y axis: segments (at least 3) around it and rings (at
// least 2) from pole to pole. 2 + (rings - 1) x segments points; segments x
// rings polygons (triangles at the poles, quads between).
void addSphere(Object &object, double radius, int segments, int rings,
               const std::string &surface, Scene *scene = nullptr);

// A closed cylinder along Y, height centred on y = 0, with segments (at
// least 3) around it: 4 x segments points (the caps have their own),
// segments side quads and two caps.
void addCylinder(Object &object, double radius, double height, int segments,
                 const std::string &surface, Scene *scene = nullptr);

} // namespace umbrafold::host
