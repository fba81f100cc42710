// The shader's own mirror and refraction rays. A camera spot traces them
// through the host's rayShade; the shader, run by the host for the surfaces
// they hit on the same thread, computes the area shadow there and hands it
// back through a TraceExchange published in the thread's
// "Mav_Umbrafold:ShadowTraceFlag" chunk.
#pragma once

#include "hostapi/access.h"
#include "module/vec3.h"
#include "shadow/trace_exchange.h"

namespace umbrafold {

// The record whose address a per-thread flag chunk holds; null for a null
// chunk or one holding 0.
TraceExchange *tracedExchange(const void *slot);
// Stores the record's address (or 0) in a per-thread flag chunk.
void publishExchange(void *slot, TraceExchange *exchange);

// Traces one mirror or refraction ray of the spot and returns the light
// factor where it lands: (1, 1, 1) when it leaves the scene, what the
// shader at the hit reported, or (0, 0, 0) when nothing was reported there.
// group is the solid refraction group whose medium the ray enters (its
// index is the spot's eta while the ray is traced), or -1 for none.
//
// A camera spot (bounces 0) makes the exchange record and publishes it for
// the duration of the call; deeper spots answer through the record already
// published.
Vec3 traceSecondaryShadow(const LWShaderAccess &sa, const Vec3 &origin,
                          const Vec3 &direction, int group);

} // namespace umbrafold
