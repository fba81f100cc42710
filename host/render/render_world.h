// A frame's snapshot of the scene, as the render threads see it: every
// object's mesh in world space in a ray scene, the lights and the camera,
// all at one time. An object unseen by rays is left out of the scene that
// shadow, mirror, refraction and the module's rays are cast in; one unseen
// by camera is left out of the scene camera rays are cast in (a scene of
// its own only when some object is unseen either way). Immutable once
// built, so every render thread may read it without a lock.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "host/raytrace/ray_scene.h"
#include "host/scene/scene.h"

namespace umbrafold::host {

// One triangle of an object's fan-triangulated polygon.
struct RenderTriangle {
  std::array<int, 3> points{};      // indices into the object's points
  int polygon = 0;                  // index of the polygon in the object's mesh
  const Surface *surface = nullptr; // never null
  // Whether every corner has a normal from the mesh: the triangle is then
  // shaded with pointNormals on any surface.
  bool meshNormals = false;
};

struct RenderObject {
  LWItemID id = LWITEM_NULL;
  std::vector<LWItemID> excludedLights;
  Mat3 toWorld = Mat3::identity();  // linear part, object to world
  Mat3 toObject = Mat3::identity(); // its inverse; zero when singular
  std::vector<Vec3> objectPoints;
  std::vector<Vec3> worldPoints;
  // Unit world normals by point: the mesh's own where it has one, else
  // averaged over the polygons sharing the point (for smoothing surfaces).
  std::vector<Vec3> pointNormals;
  std::vector<RenderTriangle> triangles;

  bool excludes(LWItemID light) const;
};

struct RenderLight {
  LWItemID id = LWITEM_NULL;
  int type = LWLIGHT_POINT;
  Vec3 color{}; // colour times intensity
  Vec3 position{};
  Vec3 forward{0, 0, 1}; // unit
  int falloff = LWLFALL_OFF;
  double range = 1.0;
  double coneAngle = 0.0, edgeAngle = 0.0;
  int shadowType = LWLSHAD_OFF;
  unsigned flags = 0;
};

struct RenderCamera {
  LWItemID id = LWITEM_NULL;
  Vec3 position{};
  Vec3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
  double zoom = 3.2;
};

// A ray's hit, mapped back to the object and triangle it found.
struct WorldHit {
  RayHit ray;
  bool fromCamera = false;              // found among what the camera sees
  const RenderObject *object = nullptr; // null for a miss
  const RenderTriangle *triangle = nullptr;
  bool hit() const { return object != nullptr; }
};

class RenderWorld {
public:
  RenderWorld(const Scene &scene, double time);
  RenderWorld(const RenderWorld &) = delete;
  RenderWorld &operator=(const RenderWorld &) = delete;

  double time() const { return time_; }
  int width() const { return width_; }
  int height() const { return height_; }
  double pixelAspect() const { return pixelAspect_; }
  int recursionDepth() const { return recursionDepth_; }
  Vec3 ambient() const { return ambient_; } // colour times intensity

  const RenderCamera &camera() const { return camera_; }
  const std::vector<RenderObject> &objects() const { return objects_; }
  const std::vector<RenderLight> &lights() const { return lights_; }
  const RenderLight *light(LWItemID id) const;
  // The surface of polygons whose surface name the scene does not know.
  const Surface &defaultSurface() const { return defaultSurface_; }

  // The nearest surface along a unit direction, never the one the ray
  // starts on; maxDistance < 0 means no limit. fromCamera: a camera ray,
  // which passes objects unseen by camera; other rays pass objects unseen
  // by rays.
  WorldHit intersect(Vec3 origin, Vec3 direction, double maxDistance = -1.0,
                     bool fromCamera = false) const;
  // The same hit's distance alone, -1 for a miss. Every triangle of the ray
  // scene belongs to an object, so this hits where intersect does.
  double distance(const Vec3 &origin, const Vec3 &direction,
                  double maxDistance = -1.0) const {
    return rays_.distance(origin, direction, maxDistance);
  }
  double distance(const double origin[3], const double direction[3],
                  double maxDistance = -1.0) const {
    return rays_.distance(origin, direction, maxDistance);
  }
  // The unit normal of the hit triangle, by its winding.
  Vec3 geometricNormal(const WorldHit &hit) const;
  const RayScene &rays() const { return rays_; }

private:
  void addObject(const Scene &scene, const Object &object);

  double time_;
  int width_, height_;
  double pixelAspect_;
  int recursionDepth_;
  Vec3 ambient_;
  RenderCamera camera_;
  Surface defaultSurface_;
  std::vector<RenderObject> objects_;
  std::vector<RenderLight> lights_;
  std::vector<size_t> meshObject_; // ray scene mesh -> index in objects_
  RayScene rays_;
  // What camera rays see, when it differs from rays_; its meshes' objects.
  std::unique_ptr<RayScene> cameraRays_;
  std::vector<size_t> cameraMeshObject_;
};

// The inverse of a 3x3 matrix; the zero matrix when it is singular.
Mat3 inverse(const Mat3 &m);

} // namespace umbrafold::host
