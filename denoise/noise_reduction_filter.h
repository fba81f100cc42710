// The NoiseReduction filter's instance: how far and how selectively the
// area-shadow light factor is averaged over neighbouring pixels.
#pragma once

#include "hostapi/handler.h"

namespace umbrafold {

struct NoiseReductionFilter {
  static constexpr int kVersion = 256;

  int fpix = 5;           // "filtered pixel radius : "; below 1 counts as 1
  double norm_err = 0.1;  // largest accepted 1 - (centre normal . normal)
  double dist_err = 0.15; // largest accepted slope off the centre's plane
  char description[128] = {};
};

// Instance callbacks.
LWInstance noiseReductionCreate(void *priv, void *context, LWError *error);
void noiseReductionDestroy(LWInstance);
LWError noiseReductionCopy(LWInstance to, LWInstance from);
LWError noiseReductionLoad(LWInstance, const LWLoadState *);
LWError noiseReductionSave(LWInstance, const LWSaveState *);
const char *noiseReductionDescln(LWInstance);
const LWItemID *noiseReductionUseItems(LWInstance);
void noiseReductionChangeID(LWInstance, const LWItemID *ids);

// Render callbacks.
LWError noiseReductionInit(LWInstance, int mode);
void noiseReductionCleanup(LWInstance);
LWError noiseReductionNewTime(LWInstance, LWFrame, LWTime);
unsigned int noiseReductionFlags(LWInstance);

} // namespace umbrafold
