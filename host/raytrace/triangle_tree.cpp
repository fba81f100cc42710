/*
 * Builds a bounding-box tree by halving the triangle list until at most four remain in a part. A
 * leaf refers to a range of the reordered list, an inner node to its two children by their
 * positions in the node list. A node is appended before its children, so the root is node 0, where
 * the header's search starts.
 */
#include "host/raytrace/triangle_tree.h"

#include <algorithm>

namespace umbrafold::host {

namespace {

// Triangles a leaf holds at most.
constexpr uint32_t kLeafSize = 4;

Vec3 min3(const Vec3 &a, const Vec3 &b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Vec3 max3(const Vec3 &a, const Vec3 &b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
double along(const Vec3 &v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

void TriangleTree::build(std::vector<Triangle> triangles) {
  triangles_ = std::move(triangles);
  nodes_.clear();
  if (triangles_.empty())
    return;
  nodes_.reserve(2 * triangles_.size() / kLeafSize + 2);
  buildNode(0, uint32_t(triangles_.size()));
}

// Splits at the median of the triangles' centres along the box's longest
// side.
uint32_t TriangleTree::buildNode(uint32_t first, uint32_t count) {
  const uint32_t index = uint32_t(nodes_.size());
  // The node is reached by index below, not through a kept reference, because the recursive calls
  // append to the same vector and may move it.
  nodes_.push_back({});
  Vec3 lo = triangles_[first].lo, hi = triangles_[first].hi;
  for (uint32_t i = first + 1; i < first + count; ++i) {
    lo = min3(lo, triangles_[i].lo);
    hi = max3(hi, triangles_[i].hi);
  }
  nodes_[index].lo = lo;
  nodes_[index].hi = hi;
  if (count <= kLeafSize) {
    nodes_[index].first = first;
    nodes_[index].count = count;
    return index;
  }
  const Vec3 size = hi - lo;
  const int axis = size.x >= size.y && size.x >= size.z ? 0
                   : size.y >= size.z                   ? 1
                                                        : 2;
  const uint32_t half = count / 2;
  auto centre = [axis](const Triangle &t) {
    return along(t.lo, axis) + along(t.hi, axis);
  };
  // Reorders this node's own range only, and before its children are built, so ranges stored in
  // finished leaves stay valid. Nine triangles split into 4 and 5, then the 5 into 2 and 3.
  std::nth_element(triangles_.begin() + first,
                   triangles_.begin() + first + half,
                   triangles_.begin() + first + count,
                   [&](const Triangle &a, const Triangle &b) {
                     return centre(a) < centre(b);
                   });
  const uint32_t left = buildNode(first, half);
  const uint32_t right = buildNode(first + half, count - half);
  nodes_[index].first = left;
  nodes_[index].second = right;
  return index;
}

} // namespace umbrafold::host
