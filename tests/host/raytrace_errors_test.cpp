// Embree's errors as exceptions that say what failed, rather than a scene
// that quietly lacks what a refused call should have built.
#include <embree3/rtcore.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/raytrace/embree_errors.h"

namespace umbrafold::host {
namespace {

using ::testing::HasSubstr;

TEST(RayTracerErrors, ARefusedCallNamesWhatFailedAndEmbreesReason) {
  RTCDevice device = newCheckedDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_NO_THROW(checkDevice(device, "do nothing"));

  // No such geometry type: Embree refuses and reports it.
  EXPECT_EQ(rtcNewGeometry(device, RTCGeometryType(0x7fff)), nullptr);
  try {
    checkDevice(device, "make a mesh");
    ADD_FAILURE() << "no error reported";
  } catch (const RayTracerError &e) {
    const std::string text = e.what();
    EXPECT_THAT(text, HasSubstr("the ray tracer (Embree) failed to make a "
                                "mesh: "));
    EXPECT_THAT(text, HasSubstr("(invalid geometry type)"));
  }
  // Reported once: the next check finds nothing.
  EXPECT_NO_THROW(checkDevice(device, "do nothing"));
  rtcReleaseDevice(device);
}

} // namespace
} // namespace umbrafold::host
