/*
 * Stores one double and reads it back in either file form. In text, writeNumber asks exactFloat
 * whether a plain number will do and otherwise writes a quoted string; readNumber tries the same
 * two in that order. The two functions must therefore change together.
 */
#include "host/scenefile/scene_values.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace umbrafold::host {
namespace {

// The float that holds value exactly, if there is one.
bool exactFloat(double value, float &out) {
  if (std::isinf(value)) {
    out = static_cast<float>(value);
    return true;
  }
  if (!(std::fabs(value) <= std::numeric_limits<float>::max()))
    return false; // NaN, or beyond every float
  out = static_cast<float>(value);
  // 0.5 survives the round trip through float; 0.1 does not and goes to text.
  return static_cast<double>(out) == value;
}

} // namespace

void writeNumber(const LWSaveState *save, double value) {
  if (save->ioMode == LWIO_BINARY) {
    const auto bits = std::bit_cast<uint64_t>(value);
    std::array<uint8_t, 8> bytes;
    // Shifts run 56, 48, ... 0, so 1.0 starts with bytes 3F F0 on any machine.
    for (int i = 0; i < 8; ++i)
      bytes[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    save->writeU1(save, bytes.data(), 8);
    return;
  }
  float exact;
  if (exactFloat(value, exact)) {
    save->writeFP(save, &exact, 1);
    return;
  }
  char digits[40];
  auto r = std::to_chars(digits, digits + sizeof digits - 1, value);
  *r.ptr = '\0';
  save->writeStr(save, digits);
}

bool readNumber(const LWLoadState *load, double &value) {
  if (load->ioMode == LWIO_BINARY) {
    std::array<uint8_t, 8> bytes{};
    if (load->readU1(load, bytes.data(), 8) != 8)
      return false;
    uint64_t bits = 0;
    for (uint8_t b : bytes)
      bits = (bits << 8) | b;
    value = std::bit_cast<double>(bits);
    return true;
  }
  float plain;
  if (load->readFP(load, &plain, 1) == 1) {
    value = plain;
    return true;
  }
  char text[64];
  const int stored = load->readStr(load, text, sizeof text);
  if (stored <= 0)
    return false;
  const char *end = text + std::strlen(text);
  double parsed;
  auto r = std::from_chars(text, end, parsed);
  // The whole string must be a number: "1.5x" fails and leaves value untouched.
  if (r.ec != std::errc() || r.ptr != end)
    return false;
  value = parsed;
  return true;
}

} // namespace umbrafold::host
