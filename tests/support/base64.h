// Base64 text of bytes, for glTF data URIs written by tests.
#pragma once

#include <cstdint>
#include <string>

namespace umbrafold::testing {

inline std::string base64(const std::string &bytes) {
  static const char *digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast through uint8_t keeps bytes above 127 from being sign-extended into the upper bits.
    uint32_t chunk = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      chunk |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size())
      chunk |= uint8_t(bytes[i + 2]);
    // A final group of one byte gives two digits and two '=', one of two bytes three digits and
    // one '='.
    for (size_t k = 0; k < 4; ++k)
      out += i + k <= bytes.size() ? digits[chunk >> (18 - 6 * k) & 63] : '=';
  }
  return out;
}

} // namespace umbrafold::testing
