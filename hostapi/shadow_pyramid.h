// The host's conservative test of whether anything lies between a point and
// a light's square: lets a module skip the shadow rays of a point that
// provably sees the whole light.
#pragma once

#include "hostapi/types.h"

extern "C" {

// ---- Shadow pyramids ------------------------------------------------------
// Offered by hosts that can search their scene's geometry by region. The
// pyramid runs from origin to the quadrilateral corners[0..3] (in order
// around it). A host answers 0 only when no surface that rayCast can report
// from origin lies inside it: then every ray rayCast would cast from origin
// towards a point of the quadrilateral misses, or hits only beyond that
// point. It answers 1 when some surface may lie inside (the answer may err
// that way only). With distant nonzero the corners are directions from
// origin, the pyramid has no end, and 0 means every ray towards them misses.
// A query casts no ray and is counted as none.
//
// Two versions: under UMBRAFOLD_SHADOWPYRAMID_GLOBAL a host may hand out
// the first table alone (mayBlock), so a module reads mayBlockAll only from
// the table it got under UMBRAFOLD_SHADOWPYRAMID2_GLOBAL. A host of the
// second version offers its table under both names.
#define UMBRAFOLD_SHADOWPYRAMID_GLOBAL "Umbrafold Shadow Pyramid"
#define UMBRAFOLD_SHADOWPYRAMID2_GLOBAL "Umbrafold Shadow Pyramid 2"
typedef struct st_UmbrafoldShadowPyramidV1 {
  int (*mayBlock)(const LWDVector origin, const LWDVector *corners,
                  int distant);
} UmbrafoldShadowPyramidV1;
typedef struct st_UmbrafoldShadowPyramid {
  int (*mayBlock)(const LWDVector origin, const LWDVector *corners,
                  int distant);
  // Several pyramids in one question: pyramid i runs from origins[i] to
  // corners[4 * i .. 4 * i + 3], all of one kind (distant or not). 0 only
  // when mayBlock would answer 0 for every one of them; 1 otherwise (it
  // may err that way more often than mayBlock, for pyramids far apart or
  // from points on different surfaces). For the spots of a small block of
  // neighbouring pixels it costs about one mayBlock, so a module can prove
  // a whole lit block with one question.
  int (*mayBlockAll)(int count, const LWDVector *origins,
                     const LWDVector *corners, int distant);
} UmbrafoldShadowPyramid;

} // extern "C"
