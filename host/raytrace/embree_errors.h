// The ray tracer's failures made loud. Embree reports an error by calling
// the device's error function and keeping a code for the thread; a scene
// built after a failed call would trace plausible but wrong shadows. Every
// call that builds a scene is therefore followed by a check that turns a
// reported error into an exception naming what failed, with Embree's words.
#pragma once

#include <stdexcept>
#include <string>

// Embree's device handle, as its header declares it.
typedef struct RTCDeviceTy *RTCDevice;

namespace umbrafold::host {

class RayTracerError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A new Embree device with the error function installed. Throws
// RayTracerError when no device can be made.
RTCDevice newCheckedDevice();

// Throws RayTracerError ("the ray tracer (Embree) failed to WHAT: ...")
// when the device has reported an error on this thread since the last
// check; the error is cleared either way.
void checkDevice(RTCDevice device, const std::string &what);

} // namespace umbrafold::host
