// The host's batches of plain rays ("Umbrafold Ray Batch"), offered to
// modules beside the access records' rayCast: each ray of a batch answered
// as rayCast answers it on the calling thread, the batch traced in packets.
#pragma once

#include "hostapi/ray_batch.h"

namespace umbrafold::host {

void hostRayBatchCast(int count, const LWDVector *origins, int originStep,
                      const LWDVector *directions, double *distances);
void hostRayBatchOccluded(int count, const LWDVector *origins, int originStep,
                          const LWDVector *directions, const double *limits,
                          int *blocked);

UmbrafoldRayBatch &rayBatchService();

} // namespace umbrafold::host
