/*
 * Turns a scene at one moment into what the renderer traces: world-space meshes with normals and
 * surfaces, lights, a camera and the ray scenes over them. The constructor adds the objects and
 * then commits the ray scenes; intersect maps a ray scene's mesh and triangle numbers back to the
 * object and triangle they came from. That mapping rests on lists filled in the same order as the
 * meshes are added. A second ray scene, for camera rays, exists only when some object is hidden
 * from the camera or from other rays.
 */
#include "host/render/render_world.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace umbrafold::host {

namespace {

// Keeps out points, lines and polygons with indices outside the mesh, as the code after this check
// indexes points without testing.
bool validPolygon(const Polygon &polygon, size_t pointCount) {
  return polygon.vertices.size() >= 3 &&
         std::all_of(
             polygon.vertices.begin(), polygon.vertices.end(),
             [pointCount](int i) { return i >= 0 && size_t(i) < pointCount; });
}

// The polygon's area vector by its winding: the sum over its fan triangles.
Vec3 polygonNormal(const Polygon &polygon, const std::vector<Vec3> &points) {
  // A unit square gives two cross products of (0, 0, 1) and so a sum of length 2, twice its area.
  Vec3 sum{};
  const Vec3 &p0 = points[polygon.vertices[0]];
  for (size_t i = 1; i + 1 < polygon.vertices.size(); ++i)
    sum = sum + cross(points[polygon.vertices[i]] - p0,
                      points[polygon.vertices[i + 1]] - p0);
  return sum;
}

RenderCamera makeCamera(const Scene &scene, double time) {
  RenderCamera camera;
  camera.id = scene.renderCamera();
  if (const Camera *c = scene.camera(camera.id))
    camera.zoom = c->zoomFactor;
  const WorldFrame frame = scene.worldFrame(camera.id, time);
  camera.position = scene.param(camera.id, LWIP_W_POSITION, time);
  camera.right = frame.axes.column(0);
  camera.up = frame.axes.column(1);
  camera.forward = frame.axes.column(2);
  return camera;
}

RenderLight makeLight(const Scene &scene, const Light &light, double time) {
  RenderLight r;
  r.id = light.id;
  r.type = light.lightType;
  // Intensity is folded in here, so lightAtPoint only has to apply falloff and cone.
  r.color = light.color * light.intensity;
  r.position = scene.param(light.id, LWIP_W_POSITION, time);
  // Must be unit length: coneFactor compares its dot product with cosines.
  r.forward = normalized(scene.worldFrame(light.id, time).axes.column(2));
  r.falloff = light.falloff;
  r.range = light.range;
  r.coneAngle = light.coneAngle;
  r.edgeAngle = light.edgeAngle;
  r.shadowType = light.shadowType;
  r.flags = light.flags;
  return r;
}

} // namespace

bool RenderObject::excludes(LWItemID light) const {
  return std::find(excludedLights.begin(), excludedLights.end(), light) !=
         excludedLights.end();
}

Mat3 inverse(const Mat3 &m) {
  const Vec3 c0 = m.column(0), c1 = m.column(1), c2 = m.column(2);
  const double det = dot(c0, cross(c1, c2));
  // A flattened object has no inverse; returning the default matrix avoids dividing by zero.
  if (det == 0.0 || !std::isfinite(det))
    return Mat3{};
  // Rows of the inverse are the cross products of the columns.
  const Vec3 r0 = cross(c1, c2) * (1.0 / det);
  const Vec3 r1 = cross(c2, c0) * (1.0 / det);
  const Vec3 r2 = cross(c0, c1) * (1.0 / det);
  return Mat3::fromColumns(r0, r1, r2).transposed();
}

RenderWorld::RenderWorld(const Scene &scene, double time)
    : time_(time), width_(scene.frameWidth), height_(scene.frameHeight),
      pixelAspect_(scene.pixelAspect > 0 ? scene.pixelAspect : 1.0),
      recursionDepth_(scene.recursionDepth),
      ambient_(scene.ambientColor * scene.ambientIntensity),
      camera_(makeCamera(scene, time)) {
  defaultSurface_.name = "Default";
  if (std::any_of(
          scene.objects().begin(), scene.objects().end(), [](const Object &o) {
            return o.flags & (LWOBJF_UNSEEN_BY_CAMERA | LWOBJF_UNSEEN_BY_RAYS);
          }))
    cameraRays_ = std::make_unique<RayScene>();
  objects_.reserve(scene.objects().size());
  for (const Object &object : scene.objects())
    addObject(scene, object);
  for (const Light &light : scene.lights())
    lights_.push_back(makeLight(scene, light, time));
  rays_.commit();
  if (cameraRays_)
    cameraRays_->commit();
}

void RenderWorld::addObject(const Scene &scene, const Object &object) {
  RenderObject &r = objects_.emplace_back();
  r.id = object.id;
  r.excludedLights = object.excludedLights;
  const WorldFrame frame = scene.worldFrame(object.id, time_);
  r.toWorld = frame.toWorld.linear;
  r.toObject = inverse(r.toWorld);
  r.objectPoints = object.mesh.points;
  r.worldPoints.reserve(r.objectPoints.size());
  for (const Vec3 &p : r.objectPoints)
    r.worldPoints.push_back(frame.toWorld.apply(p));

  // One lookup by name per surface index; an index out of range or a name the scene lacks falls to
  // the default surface. Triangles keep the pointers, so the surfaces must outlive this world.
  std::map<int, const Surface *> surfaces;
  auto surfaceOf = [&](int index) {
    auto [it, added] = surfaces.try_emplace(index, &defaultSurface_);
    if (added && index >= 0 && size_t(index) < object.surfaceNames.size())
      if (const Surface *s = scene.surface(object.surfaceNames[index]))
        it->second = s;
    return it->second;
  };

  r.pointNormals.assign(r.worldPoints.size(), Vec3{});
  std::vector<std::array<int, 3>> triangles;
  const auto &polygons = object.mesh.polygons;
  for (size_t p = 0; p < polygons.size(); ++p) {
    const Polygon &polygon = polygons[p];
    if (!validPolygon(polygon, r.worldPoints.size()))
      continue;
    // Made unit length first, so that a polygon's area does not affect its weight in a point's
    // average.
    const Vec3 n = normalized(polygonNormal(polygon, r.worldPoints));
    for (int v : polygon.vertices)
      r.pointNormals[v] = r.pointNormals[v] + n;
    const Surface *surface = surfaceOf(polygon.surface);
    // Polygon 0 1 2 3 becomes 0 1 2 and 0 2 3. Both lists grow together, so a triangle number from
    // the ray scene also indexes r.triangles.
    for (size_t i = 1; i + 1 < polygon.vertices.size(); ++i) {
      const std::array<int, 3> corners{polygon.vertices[0], polygon.vertices[i],
                                       polygon.vertices[i + 1]};
      triangles.push_back(corners);
      r.triangles.push_back({corners, int(p), surface});
    }
  }
  for (Vec3 &n : r.pointNormals)
    n = normalized(n);
  // The mesh's own normals turn with the object as normals do: by the
  // inverse transpose of its linear part (none where that is singular).
  const auto &own = object.mesh.normals;
  std::vector<bool> hasOwn(r.pointNormals.size(), false);
  for (size_t v = 0; v < own.size() && v < r.pointNormals.size(); ++v) {
    const Vec3 n = normalized(r.toObject.transposed() * own[v]);
    // A normal that comes out zero is not taken; the point keeps its average from the polygons.
    if (dot(n, n) > 0) {
      r.pointNormals[v] = n;
      hasOwn[v] = true;
    }
  }
  for (RenderTriangle &t : r.triangles)
    t.meshNormals =
        hasOwn[t.points[0]] && hasOwn[t.points[1]] && hasOwn[t.points[2]];

  // Objects without triangles add no mesh, so mesh numbers can differ from object numbers: with
  // three objects, none hidden and the second empty, meshObject_ holds 0 and 2.
  if (triangles.empty())
    return;
  const bool seenByCamera = !(object.flags & LWOBJF_UNSEEN_BY_CAMERA);
  // Without a camera scene no object is hidden and rays_ takes them all. With one, an object
  // hidden from rays goes only to the camera's scene, one hidden from the camera only to rays_,
  // and one hidden from both to neither.
  if (!cameraRays_ || !(object.flags & LWOBJF_UNSEEN_BY_RAYS)) {
    rays_.addMesh(r.worldPoints, triangles);
    meshObject_.push_back(objects_.size() - 1);
  }
  if (cameraRays_ && seenByCamera) {
    cameraRays_->addMesh(r.worldPoints, triangles);
    cameraMeshObject_.push_back(objects_.size() - 1);
  }
}

const RenderLight *RenderWorld::light(LWItemID id) const {
  for (const RenderLight &l : lights_)
    if (l.id == id)
      return &l;
  return nullptr;
}

WorldHit RenderWorld::intersect(Vec3 origin, Vec3 direction, double maxDistance,
                                bool fromCamera) const {
  WorldHit hit;
  // Records which scene really answered: a camera ray falls back to rays_ when there is no camera
  // scene, and geometricNormal must ask the same scene again.
  hit.fromCamera = fromCamera && cameraRays_;
  const RayScene &scene = hit.fromCamera ? *cameraRays_ : rays_;
  const std::vector<size_t> &meshObject =
      hit.fromCamera ? cameraMeshObject_ : meshObject_;
  hit.ray = scene.intersect(origin, direction, maxDistance);
  if (!hit.ray.hit() || hit.ray.mesh >= meshObject.size())
    return hit;
  const RenderObject &object = objects_[meshObject[hit.ray.mesh]];
  if (hit.ray.triangle >= object.triangles.size())
    return hit;
  hit.object = &object;
  hit.triangle = &object.triangles[hit.ray.triangle];
  return hit;
}

Vec3 RenderWorld::geometricNormal(const WorldHit &hit) const {
  return hit.fromCamera ? cameraRays_->normal(hit.ray) : rays_.normal(hit.ray);
}

} // namespace umbrafold::host
