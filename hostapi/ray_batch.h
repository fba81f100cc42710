// The host's batches of plain rays: many casts in one call, each answered
// exactly as the access record's rayCast answers it.
#pragma once

#include "hostapi/types.h"

extern "C" {

// ---- Batches of plain rays ----------------------------------------------
// Offered by hosts that can trace several rays at once faster than one by
// one. A module that finds it may hand over the plain rays of a pixel
// together; without it, it casts them one by one with rayCast. Either way
// the answers are the same: every ray of a batch gets exactly the answer
// rayCast gives it on the calling thread (the same hit or miss, the same
// distance, the same start rules, a direction that is not unit length
// normalised and one that has none refused as a miss), and is counted as
// one rayCast.
#define UMBRAFOLD_RAYBATCH_GLOBAL "Umbrafold Ray Batch"
typedef struct st_UmbrafoldRayBatch {
  // For each of count rays, the distance rayCast answers, negative for a
  // miss. Ray i starts at origins[i * originStep] (an originStep of 0: all
  // start at origins[0]) and runs along directions[i].
  void (*cast)(int count, const LWDVector *origins, int originStep,
               const LWDVector *directions, double *distances);
  // For each ray, 1 when rayCast's answer is a hit nearer than limits[i]
  // (any hit when limits[i] is negative), else 0. It may stop at any hit
  // that decides this, so it can answer faster than cast.
  void (*occluded)(int count, const LWDVector *origins, int originStep,
                   const LWDVector *directions, const double *limits,
                   int *blocked);
} UmbrafoldRayBatch;

} // extern "C"
