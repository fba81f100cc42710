// Comparing the light factors of two renders of the shadow study, pixel by
// pixel: where the objects meet in the picture, and how far two factor maps
// lie apart.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/render/frame.h"
#include "module/render_memory.h"

namespace umbrafold::testing {

// What each pixel of a rendered study shows.
struct StudyPixels {
  int width = 0, height = 0;
  std::vector<LWItemID> object; // Buff1; 0 where nothing was recorded
  std::vector<float> depth;     // the frame's depth

  int index(int x, int y) const { return y * width + x; }
};

inline StudyPixels studyPixels(const StInfo &st, const host::Frame &frame) {
  StudyPixels p;
  p.width = frame.width;
  p.height = frame.height;
  if (st.width != frame.width || st.height != frame.height)
    return p;
  p.object.assign(st.buff1, st.buff1 + size_t(st.width) * st.height);
  p.depth = frame.depth;
  return p;
}

// The light factor of every pixel of a frame rendered with "render only
// shadows": its colour.
inline std::vector<Float3> shadowOnlyFactors(const host::Frame &frame) {
  std::vector<Float3> f(size_t(frame.width) * frame.height);
  for (size_t i = 0; i < f.size(); ++i)
    f[i] = {frame.rgba[4 * i], frame.rgba[4 * i + 1], frame.rgba[4 * i + 2]};
  return f;
}

// The Render filter's light factor, as it left it in Buff7.
inline std::vector<Float3> recordedFactors(const StInfo &st) {
  return {st.buff7, st.buff7 + size_t(st.width) * st.height};
}

// Depths of neighbouring pixels further apart than this fraction of the
// nearer one lie on surfaces that do not touch.
inline constexpr double kDepthJump = 0.05;

// The pixels whose 3 x 3 neighbourhood shows another object (or nothing
// recorded) or a jump in depth: where an edge-blind filter would mix
// surfaces.
inline std::vector<bool> objectEdges(const StudyPixels &p) {
  std::vector<bool> edge(p.object.size(), false);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int c = p.index(x, y);
      for (int ny = std::max(0, y - 1); ny <= std::min(p.height - 1, y + 1);
           ++ny)
        for (int nx = std::max(0, x - 1); nx <= std::min(p.width - 1, x + 1);
             ++nx) {
          const int n = p.index(nx, ny);
          const double nearer = std::min(p.depth[c], p.depth[n]);
          edge[c] = edge[c] || p.object[n] != p.object[c] ||
                    std::fabs(p.depth[n] - p.depth[c]) > kDepthJump * nearer;
        }
    }
  return edge;
}

struct FactorError {
  long pixels = 0;
  double rmse = 0.0;    // over the three channels of every pixel
  double meanAbs = 0.0; // likewise
  double maxAbs = 0.0;
};

// How far a lies from b on the pixels where select(index) holds.
template <class Select>
FactorError compareFactors(const std::vector<Float3> &a,
                           const std::vector<Float3> &b, Select select) {
  FactorError e;
  double squares = 0.0, absolute = 0.0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (!select(int(i)))
      continue;
    for (double d : {a[i].r - b[i].r, a[i].g - b[i].g, a[i].b - b[i].b}) {
      squares += d * d;
      absolute += std::fabs(d);
      e.maxAbs = std::max(e.maxAbs, std::fabs(d));
    }
    ++e.pixels;
  }
  if (e.pixels > 0) {
    e.rmse = std::sqrt(squares / (3.0 * e.pixels));
    e.meanAbs = absolute / (3.0 * e.pixels);
  }
  return e;
}

} // namespace umbrafold::testing
