// A stand-in host mesh: polygons with a surface tag and vertex positions,
// served through the host's LWMeshInfo functions. Counts its releases.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "hostapi/mesh.h"

namespace umbrafold::testing {

struct FakePolygon {
  std::optional<std::string> surface; // the 'SURF' tag; none: untagged
  std::vector<std::array<float, 3>> points;
};

// Polygon ids are addresses of deque elements and point ids are addresses of their coordinates.
// The polygons are not changed after construction, so ids stay valid as long as the mesh.
class FakeMesh {
public:
  explicit FakeMesh(std::vector<FakePolygon> polygons)
      : polygons_(polygons.begin(), polygons.end()) {
    info_.priv = this;
    info_.destroy = &destroy;
    info_.scanPolys = &scanPolys;
    info_.pntBasePos = &pntBasePos;
    info_.polSize = &polSize;
    info_.polVertex = &polVertex;
    info_.polTag = &polTag;
  }
  // A copy's priv would still point at the original, so its functions would serve the wrong mesh.
  FakeMesh(const FakeMesh &) = delete;
  FakeMesh &operator=(const FakeMesh &) = delete;

  LWMeshInfo *info() { return &info_; }
  LWPolID polygon(size_t i) { return reinterpret_cast<LWPolID>(&polygons_[i]); }
  int releases = 0;

private:
  static FakeMesh &self(LWMeshInfo *m) {
    return *static_cast<FakeMesh *>(m->priv);
  }
  static FakePolygon &poly(LWPolID p) {
    return *reinterpret_cast<FakePolygon *>(p);
  }

  // Only counts. The memory belongs to whoever owns the FakeMesh, and it stays readable after a
  // release.
  static void destroy(LWMeshInfo *m) { ++self(m).releases; }
  // Stops at the first nonzero answer from fn and returns it; 0 means every polygon was visited.
  static int scanPolys(LWMeshInfo *m, LWPolScanFunc *fn, void *data) {
    for (FakePolygon &p : self(m).polygons_)
      if (int rc = fn(data, reinterpret_cast<LWPolID>(&p)))
        return rc;
    return 0;
  }
  static void pntBasePos(LWMeshInfo *, LWPntID pnt, LWFVector pos) {
    const float *p = reinterpret_cast<const float *>(pnt);
    pos[0] = p[0];
    pos[1] = p[1];
    pos[2] = p[2];
  }
  static int polSize(LWMeshInfo *, LWPolID p) {
    return int(poly(p).points.size());
  }
  // The index is not checked; it must lie below polSize.
  static LWPntID polVertex(LWMeshInfo *, LWPolID p, int i) {
    return reinterpret_cast<LWPntID>(poly(p).points[size_t(i)].data());
  }
  // Null for an untagged polygon and for any tag type other than the surface's.
  static const char *polTag(LWMeshInfo *, LWPolID p, LWID type) {
    const auto &tag = poly(p).surface;
    return type == LWPTAG_SURF && tag ? tag->c_str() : nullptr;
  }

  std::deque<FakePolygon> polygons_;
  LWMeshInfo info_{};
};

} // namespace umbrafold::testing
