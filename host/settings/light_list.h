// The Render filter's light list as it stores it (its "llist" setting): a
// count, then for each light its item ID and its seven area-shadow
// settings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hostapi/types.h"

namespace umbrafold::host {

struct StoredLightSettings {
  LWItemID light = LWITEM_NULL;
  int32_t areaShadow = 0;
  double size = 1.0; // metres
  int32_t samplingLevel = 6;
  double intensity = 1.0; // a fraction
  int32_t decay = 0;
  double decayDistance = 1.0; // metres
  int32_t transparentShadow = 0;
};

// Nothing when the payload is not a whole list.
std::optional<std::vector<StoredLightSettings>>
decodeLightList(std::span<const uint8_t> payload);
std::vector<uint8_t> encodeLightList(std::span<const StoredLightSettings> list);

} // namespace umbrafold::host
