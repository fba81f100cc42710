// Counts the rays modules ask the host for (rayCast, rayShade, rayTrace),
// for statistics. Each thread counts its own rays without sharing anything
// and adds them to the process-wide total when it ends; render passes run
// on threads of their own, so the total holds every ray of a pass once the
// pass has returned.
#pragma once

#include <cstdint>

namespace umbrafold::host {

void countModuleRay();
// The calling thread's count, for ray functions that keep a pointer to it
// (RayContext::rays).
uint64_t &threadModuleRays();
// The rays counted by threads that have ended.
uint64_t moduleRaysOfEndedThreads();

} // namespace umbrafold::host
