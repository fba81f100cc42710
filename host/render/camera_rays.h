// Rays from the render camera through the image plane, and the depth the
// depth buffer keeps for a visible point.
#pragma once

#include "host/render/render_world.h"

namespace umbrafold::host {

struct Ray {
  Vec3 origin;
  Vec3 direction; // unit
};

// The ray through the image position (x, y) in pixels, measured from the
// top left corner of the frame: pixel (px, py) spans x in [px, px + 1).
// The horizontal field spans -1 to 1 at the camera's zoom distance; the
// vertical one is scaled by the frame's shape and pixel aspect.
Ray cameraRay(const RenderCamera &camera, int width, int height,
              double pixelAspect, double x, double y);

// The distance of a point along the camera's forward axis.
double cameraDepth(const RenderCamera &camera, Vec3 point);

} // namespace umbrafold::host
