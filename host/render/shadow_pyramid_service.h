// The host's shadow pyramids ("Umbrafold Shadow Pyramid", and "... 2" with
// the block questions, one table under both names): whether anything
// the module's rayCast could report lies between a point and a light's
// square, answered from the frame's ray scene without casting a ray.
#pragma once

#include "hostapi/shadow_pyramid.h"

namespace umbrafold::host {

int hostShadowPyramidMayBlock(const LWDVector origin, const LWDVector *corners,
                              int distant);
int hostShadowPyramidMayBlockAll(int count, const LWDVector *origins,
                                 const LWDVector *corners, int distant);

UmbrafoldShadowPyramid &shadowPyramidService();

} // namespace umbrafold::host
