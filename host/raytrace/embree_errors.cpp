/*
 * Joins the two halves of an Embree error, the text handed to the error function and the code read
 * afterwards, into one exception. Both are kept per thread, so a check must run on the thread that
 * made the call.
 */
#include "host/raytrace/embree_errors.h"

#include <embree3/rtcore.h>

namespace umbrafold::host {

namespace {

// Embree's words for the last error on this thread, kept by the error
// function until the check that follows the call.
thread_local std::string lastMessage;

// A null message becomes an empty one, for which fail() adds no parentheses.
void keepMessage(void *, RTCError, const char *message) {
  lastMessage = message ? message : "";
}

const char *codeName(RTCError code) {
  switch (code) {
  case RTC_ERROR_UNKNOWN:
    return "unknown error";
  case RTC_ERROR_INVALID_ARGUMENT:
    return "invalid argument";
  case RTC_ERROR_INVALID_OPERATION:
    return "invalid operation";
  case RTC_ERROR_OUT_OF_MEMORY:
    return "out of memory";
  case RTC_ERROR_UNSUPPORTED_CPU:
    return "unsupported processor";
  case RTC_ERROR_CANCELLED:
    return "cancelled";
  default:
    return "error";
  }
}

[[noreturn]] void fail(RTCError code, const std::string &what) {
  std::string text =
      "the ray tracer (Embree) failed to " + what + ": " + codeName(code);
  if (!lastMessage.empty())
    text += " (" + lastMessage + ")";
  // Cleared before the throw, or a later failure without words would repeat these.
  lastMessage.clear();
  throw RayTracerError(text);
}

} // namespace

RTCDevice newCheckedDevice() {
  RTCDevice device = rtcNewDevice(nullptr);
  // A failed creation leaves its code under the null device.
  if (!device)
    fail(rtcGetDeviceError(nullptr), "start");
  rtcSetDeviceErrorFunction(device, keepMessage, nullptr);
  return device;
}

void checkDevice(RTCDevice device, const std::string &what) {
  // Reading the code also resets it.
  const RTCError code = rtcGetDeviceError(device);
  if (code != RTC_ERROR_NONE)
    fail(code, what);
  lastMessage.clear();
}

} // namespace umbrafold::host
