#include "host/images/jpeg_check.h"

namespace umbrafold::host {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9;
constexpr uint8_t kHuffmanTables = 0xC4;
constexpr unsigned kMaxCodes = 256;

// A marker that stands alone, without a length: a restart marker, the
// start of the image, or the byte stuffed after 0xFF in coded data.
bool standsAlone(uint8_t code) {
  return code == 0x00 || code == 0x01 || code == kStartOfImage ||
         (code >= 0xD0 && code <= 0xD7);
}

} // namespace

std::optional<std::string> jpegHuffmanProblem(std::span<const uint8_t> bytes) {
  // Past the end the decoder reads zeros.
  auto at = [&](size_t i) { return i < bytes.size() ? bytes[i] : uint8_t(0); };
  // The start marker, after any number of fill bytes.
  size_t i = 1;
  while (at(0) == kMarker && at(i) == kMarker)
    ++i;
  if (at(0) != kMarker || at(i) != kStartOfImage)
    return std::nullopt;
  ++i;
  while (i + 1 < bytes.size()) {
    if (bytes[i] != kMarker || bytes[i + 1] == kMarker) {
      ++i; // coded data, or fill bytes before a marker
      continue;
    }
    const uint8_t code = bytes[i + 1];
    if (code == kEndOfImage)
      return std::nullopt;
    if (standsAlone(code)) {
      i += 2;
      continue;
    }
    const size_t end = i + 2 + (size_t(at(i + 2)) << 8 | at(i + 3));
    if (code == kHuffmanTables) {
      // Tables follow one another to the segment's end: a class and
      // number byte, 16 counts of codes by length, then the symbols.
      for (size_t table = i + 4; table < end;) {
        unsigned codes = 0;
        for (size_t k = 1; k <= 16; ++k)
          codes += at(table + k);
        if (codes > kMaxCodes)
          return "a Huffman table of " + std::to_string(codes) +
                 " codes; at most " + std::to_string(kMaxCodes);
        table += 17 + codes;
      }
    }
    i = end;
  }
  return std::nullopt;
}

} // namespace umbrafold::host
