// The area-shadow shader's instance: one per surface that carries the
// shader, holding the shadow boost and the transparency and ray-trace
// settings that its evaluation reads.
#pragma once

#include <cstdint>
#include <memory>

#include "hostapi/access.h"
#include "hostapi/panels.h"
#include "params/vparam.h"

namespace umbrafold {

struct ShaderInstance {
  static constexpr int kVersion = 256;
  // Refraction types ("tr_type").
  static constexpr int kSurfaceRefraction = 0;
  static constexpr int kSolidRefraction = 1;
  // Solid refraction groups ("tr_id") run from 0 to kGroupCount - 1.
  static constexpr int kGroupCount = 32;

  // "Shadow boost": a fraction, animated or textured; 1.0 is 100 %.
  std::unique_ptr<Vparam> shadowBoost;
  int32_t link_tr = 1; // scale the boost down by the surface's transmission
  int32_t trace_f = 0; // trace mirror and refraction rays from camera spots
  int32_t tr_type = kSolidRefraction;
  int32_t tr_id = 0; // solid refraction group
  char description[128] = {};
  LWSurfaceID surface = nullptr; // the surface the instance was made for
};

// Keeps a solid refraction group within 0 to 31.
int clampSolidGroup(int group);

// Sets the boost to the same fraction in all three places.
void setShadowBoost(ShaderInstance &shader, double fraction);
// The boost at a time and spot (mp may be null). 1.0 when the host offers
// no variant parameters.
double evaluateShadowBoost(const ShaderInstance &shader, LWTime time,
                           LWMicropol *mp);

// The settings form of the instance, built with the host's "LWXPanel"
// service; null when the host offers no form panels.
LWXPanelID buildShaderForm(ShaderInstance &shader);

// Tells the host that the surface's reflection and refraction images will
// be sampled with antialiasing, where the surface uses them.
void prepareSurfaceImages(LWSurfaceID surface);

} // namespace umbrafold
