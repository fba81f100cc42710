// The items of a scene: objects with their bones, lights and cameras. Plain
// data; the scene hands out IDs and keeps them in order.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/scene/transform.h"
#include "hostapi/services.h"
#include "hostapi/types.h"

namespace umbrafold::host {

// What every item has: its handle, its name, its parent (0 for none) and its
// motion relative to the parent.
struct Item {
  LWItemID id = LWITEM_NULL;
  LWItemType type = LWI_OBJECT;
  std::string name;
  LWItemID parent = LWITEM_NULL;
  Transform motion;
  // The model file an Import block brought it from; empty when none did.
  // Saving writes the Import again rather than the item's geometry.
  std::string importedFrom;

  friend bool operator==(const Item &, const Item &) = default;
};

// A bone; its parent is its object unless set otherwise.
struct Bone : Item {
  LWItemID object = LWITEM_NULL;

  friend bool operator==(const Bone &, const Bone &) = default;
};

// One polygon: indices into its mesh's points and an index into the
// object's surfaceNames.
struct Polygon {
  std::vector<int> vertices;
  int surface = 0;

  friend bool operator==(const Polygon &, const Polygon &) = default;
};

// Geometry in object coordinates.
struct Mesh {
  std::vector<Vec3> points;
  std::vector<Polygon> polygons;
  // Shading normals that came with the points (a model file's), in object
  // coordinates, by point index: no longer than points, and a point past
  // the end or with a zero vector has none. A triangle whose corners all
  // have one is shaded with them, whatever its surface's smoothing says.
  std::vector<Vec3> normals;

  friend bool operator==(const Mesh &, const Mesh &) = default;
};

struct Object : Item {
  std::string fileName;
  std::vector<LWItemID> bones; // in creation order
  unsigned shadowOptions = LWOSHAD_CAST | LWOSHAD_RECEIVE | LWOSHAD_SELF;
  unsigned flags = 0; // LWOBJF_*
  double fogLevel = 1.0;
  std::vector<LWItemID> excludedLights;
  Mesh mesh;
  std::vector<std::string> surfaceNames;
  // Weight maps by name: one value per point of mesh, in point order.
  std::map<std::string, std::vector<float>> weightMaps;
  // The model files whose meshes make the whole mesh, in order; empty when
  // any geometry came from elsewhere. Saving writes these references.
  std::vector<std::string> modelFiles;

  bool excludes(LWItemID light) const {
    return std::find(excludedLights.begin(), excludedLights.end(), light) !=
           excludedLights.end();
  }

  friend bool operator==(const Object &, const Object &) = default;
};

struct Light : Item {
  int lightType = LWLIGHT_POINT; // LWLIGHT_*
  Vec3 color{1, 1, 1};
  double intensity = 1.0;
  int falloff = LWLFALL_OFF;             // LWLFALL_*
  double range = 1.0;                    // nominal falloff distance, metres
  double coneAngle = 0.5235987755982988; // spot half-angle, radians (30 deg)
  double edgeAngle = 0.0872664625997165; // soft edge, radians (5 deg)
  std::string projectionImage;           // image name; empty for none
  int shadowType = LWLSHAD_RAYTRACE;     // LWLSHAD_*
  Vec3 shadowColor{};
  unsigned flags = 0; // LWLFL_*

  friend bool operator==(const Light &, const Light &) = default;
};

struct Camera : Item {
  double zoomFactor = 3.2;

  friend bool operator==(const Camera &, const Camera &) = default;
};

} // namespace umbrafold::host
