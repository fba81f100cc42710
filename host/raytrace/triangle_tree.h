// A bounding-box tree over a ray scene's triangles, for region searches the
// ray tracer does not offer: which triangles may lie inside a convex body.
#pragma once

#include <cstdint>
#include <vector>

#include "host/scene/vec_math.h"

namespace umbrafold::host {

class TriangleTree {
public:
  struct Triangle {
    uint32_t mesh, index; // the triangle index within its mesh
    Vec3 lo, hi;          // its bounds
  };

  void build(std::vector<Triangle> triangles);

  // Calls visit(triangle) for every triangle whose bounds the box test
  // keeps (mayHold(lo, hi), conservative), the tree's boxes tested first;
  // stops and returns true as soon as visit does.
  template <class BoxTest, class Visit>
  bool any(const BoxTest &mayHold, const Visit &visit) const {
    if (nodes_.empty())
      return false;
    uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Node &n = nodes_[stack[--top]];
      if (!mayHold(n.lo, n.hi))
        continue;
      if (n.count > 0) {
        for (uint32_t i = n.first; i < n.first + n.count; ++i)
          if (mayHold(triangles_[i].lo, triangles_[i].hi) &&
              visit(triangles_[i]))
            return true;
      } else if (top + 2 <= 64) {
        stack[top++] = n.first;
        stack[top++] = n.second;
      } else {
        return true; // deeper than the stack: answer as if found
      }
    }
    return false;
  }

private:
  struct Node {
    Vec3 lo, hi;
    uint32_t first = 0;  // a leaf's first triangle, else its first child
    uint32_t second = 0; // an inner node's second child
    uint32_t count = 0;  // a leaf's triangles; 0 for an inner node
  };
  uint32_t buildNode(uint32_t first, uint32_t count);

  std::vector<Node> nodes_;
  std::vector<Triangle> triangles_;
};

} // namespace umbrafold::host
