/*
 * Converts the light list between its payload bytes and StoredLightSettings. Reader and writer go
 * through the fields in the same order, so a change to one needs the same change in the other.
 * Decoding gives the whole list or nothing.
 */
#include "host/settings/light_list.h"

#include "host/settings/settings_table.h"

namespace umbrafold::host {
namespace {

std::optional<StoredLightSettings> readEntry(PayloadReader &in) {
  StoredLightSettings e;
  // Each read moves the reader on, so the order of these lines is the stored layout.
  auto id = in.uint32();
  auto area = in.int32();
  auto size = in.float64();
  auto level = in.int32();
  auto intensity = in.float64();
  auto decay = in.int32();
  auto distance = in.float64();
  auto transparent = in.int32();
  if (!transparent) // every field before it was there too
    return std::nullopt;
  e.light = LWItemID(*id);
  e.areaShadow = *area;
  e.size = *size;
  e.samplingLevel = *level;
  e.intensity = *intensity;
  e.decay = *decay;
  e.decayDistance = *distance;
  e.transparentShadow = *transparent;
  return e;
}

} // namespace

std::optional<std::vector<StoredLightSettings>>
decodeLightList(std::span<const uint8_t> payload) {
  PayloadReader in(payload);
  const std::optional<int32_t> count = in.int32();
  if (!count || *count < 0)
    return std::nullopt;
  // Not reserved from count, so an oversized count ends at the first missing entry instead of
  // asking for memory up front.
  std::vector<StoredLightSettings> list;
  for (int32_t i = 0; i < *count; ++i) {
    std::optional<StoredLightSettings> e = readEntry(in);
    if (!e)
      return std::nullopt;
    list.push_back(*e);
  }
  // Bytes left over mean that the count and the entries do not agree.
  if (!in.atEnd())
    return std::nullopt;
  return list;
}

std::vector<uint8_t>
encodeLightList(std::span<const StoredLightSettings> list) {
  PayloadWriter out;
  out.int32(int32_t(list.size()));
  for (const StoredLightSettings &e : list) {
    out.uint32(uint32_t(e.light));
    out.int32(e.areaShadow);
    out.float64(e.size);
    out.int32(e.samplingLevel);
    out.float64(e.intensity);
    out.int32(e.decay);
    out.float64(e.decayDistance);
    out.int32(e.transparentShadow);
  }
  return std::move(out.bytes());
}

} // namespace umbrafold::host
