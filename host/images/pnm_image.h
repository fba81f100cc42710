// Binary PGM and PPM pictures ("P5" grey, "P6" RGB), 8 or 16 bits a
// sample, read by the host itself: samples are scaled by the file's own
// maximum value, and a file that holds fewer samples than its header
// promises is refused rather than read past.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

#include "host/images/image.h"

namespace umbrafold::host {

// A file that is no PGM or PPM, or a broken one; what() is the reason.
class PnmError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// True when bytes start like a binary PGM or PPM.
bool looksLikePnm(std::span<const uint8_t> bytes);

// Decodes the picture into width, height, fileChannels and rgba of image
// (0..1). maxPixels bounds width x height. Throws PnmError.
void decodePnm(std::span<const uint8_t> bytes, long long maxPixels,
               Image &image);

} // namespace umbrafold::host
