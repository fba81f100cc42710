// The module's own gradient inputs: 36 measures of a shaded spot (slope,
// incidence, distances to items, axis alignment, a weight map, thickness,
// lighting sums, ambient and half occlusion) that a texture's gradient
// layer can map to values. They are offered through one texture context
// (gradientTextureContext) with the three callbacks below.
#pragma once

#include <array>

#include "hostapi/access.h"
#include "shadow/item_param_cache.h"

namespace umbrafold {

// Number of inputs; the host numbers them from 1.
inline constexpr int kGradientInputCount = 36;

// The inputs in the order they are offered; entry i is input i + 1. Item
// IDs and names are null: the host fills in the user's pick.
const std::array<LWTxtrParamDesc, kGradientInputCount> &gradientInputTable();

// What the host keeps for the context from the time callback to the
// cleanup: the time, and item vectors sampled at it.
struct GradientTimeData {
  LWTime time = 0.0;
  LWFrame frame = 0;
  ItemParamCache *cache = nullptr; // owned; null when it could not be made
};

// The three context callbacks, in the order the context is created with.
// Input number's value at the spot; 1.0 for a number outside 1 to 36. data
// may be null (no time callback ran): item vectors then read as zero.
double evaluateGradientInput(LWTxtrParamDesc *input, int number, LWMicropol *mp,
                             GradientTimeData *data);
// A record for the time, with its own item cache; null when input is null.
GradientTimeData *gradientInputTime(void *userData, LWTxtrParamDesc *input,
                                    int number, LWTime time, LWFrame frame);
// Frees a record from gradientInputTime; null is ignored.
void gradientInputCleanup(LWTxtrParamDesc *input, int number,
                          GradientTimeData *data);

} // namespace umbrafold
