/*
 * Decodes binary PGM and PPM bytes into float RGBA. decodePnm checks the two signature bytes, then
 * lets a HeaderReader walk the text header, its position moving on with each number read. Size,
 * maximum value and the amount of sample data are all checked before the image is touched, so a
 * PnmError leaves it as it was.
 */
#include "host/images/pnm_image.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace umbrafold::host {

namespace {

constexpr int kMaxSampleValue = 65535;
// Samples above this take two bytes, most significant first.
constexpr int kMaxByteSample = 255;

bool isSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Reads the header's numbers, skipping blanks and '#' comments.
class HeaderReader {
public:
  explicit HeaderReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // The limit is tested after each digit, so value is at most INT32_MAX before the next
  // multiplication and a long run of digits cannot overflow the long long.
  long long number(const char *what) {
    skipBlanksAndComments();
    long long value = 0;
    std::size_t digits = 0;
    while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
      value = value * 10 + (bytes_[pos_++] - '0');
      if (value > INT32_MAX)
        throw PnmError(std::string("header: the ") + what + " is too large");
      ++digits;
    }
    if (digits == 0)
      throw PnmError(std::string("header: no ") + what);
    return value;
  }

  // The one blank after the maximum value, where the samples begin.
  std::size_t samplesStart() {
    // Exactly one blank is consumed here, unlike between numbers: the first sample byte may itself
    // equal a space, a newline or '#'.
    if (pos_ >= bytes_.size() || !isSpace(bytes_[pos_]))
      throw PnmError("header: no blank before the samples");
    return pos_ + 1;
  }

  // Does no bounds check; decodePnm skips two bytes that looksLikePnm has already found present.
  void skip(std::size_t n) { pos_ += n; }

private:
  // A comment is skipped up to its newline, which the next round takes as a blank. Stopping at the
  // end of the bytes leaves number() to report the missing value.
  void skipBlanksAndComments() {
    while (pos_ < bytes_.size()) {
      if (isSpace(bytes_[pos_]))
        ++pos_;
      else if (bytes_[pos_] == '#')
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n')
          ++pos_;
      else
        break;
    }
  }

  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

} // namespace

bool looksLikePnm(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'P' &&
         (bytes[1] == '5' || bytes[1] == '6');
}

void decodePnm(std::span<const uint8_t> bytes, long long maxPixels,
               Image &image) {
  if (!looksLikePnm(bytes))
    throw PnmError("not a binary PGM or PPM");
  const int channels = bytes[1] == '5' ? 1 : 3;
  HeaderReader header(bytes);
  header.skip(2);
  const long long width = header.number("width");
  const long long height = header.number("height");
  const long long maxValue = header.number("maximum value");
  if (width < 1 || height < 1)
    throw PnmError("empty picture");
  // Each factor is at most INT32_MAX, so the product fits in a long long.
  if (width * height > maxPixels)
    throw PnmError(std::to_string(width) + " x " + std::to_string(height) +
                   " pixels are more than the limit of " +
                   std::to_string(maxPixels));
  if (maxValue < 1 || maxValue > kMaxSampleValue)
    throw PnmError("maximum value " + std::to_string(maxValue) +
                   " is not within 1 to 65535");
  const std::size_t start = header.samplesStart();
  // A maximum of 255 still means one byte a sample; 256 means two.
  const std::size_t sampleBytes = maxValue > kMaxByteSample ? 2 : 1;
  const std::size_t samples = std::size_t(width * height) * channels;
  const std::size_t needed = samples * sampleBytes;
  // samplesStart found a byte just before start, so start is at most the size and the subtraction
  // cannot wrap. Bytes after the last sample are ignored.
  if (bytes.size() - start < needed)
    throw PnmError("cut short: " + std::to_string(bytes.size() - start) +
                   " of " + std::to_string(needed) + " bytes of samples");

  const uint8_t *in = bytes.data() + start;
  const float scale = 1.0f / float(maxValue);
  // With a maximum of 100, a byte of 50 gives 0.5 and one of 120 is held at 1. In two-byte files,
  // 0x01 0x02 reads as 258.
  auto sample = [&](std::size_t i) {
    const unsigned v =
        sampleBytes == 2 ? (unsigned(in[2 * i]) << 8) | in[2 * i + 1] : in[i];
    // Values above the maximum are out of range; they show as full.
    return std::min(float(v) * scale, 1.0f);
  };
  image.width = int(width);
  image.height = int(height);
  image.fileChannels = channels;
  // Filling with 1 sets alpha to opaque; the loop below writes only the three colours, repeating
  // the single sample of a grey file in each.
  image.rgba.assign(std::size_t(width * height) * 4, 1.0f);
  for (std::size_t p = 0; p < std::size_t(width * height); ++p)
    for (int c = 0; c < 3; ++c)
      image.rgba[4 * p + c] = sample(p * channels + (channels == 1 ? 0 : c));
}

} // namespace umbrafold::host
