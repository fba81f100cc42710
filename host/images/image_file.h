// Reading and writing image files: PNG, binary PGM/PPM and whatever else
// stb_image reads (JPEG, BMP, TGA, HDR, ...) in, PNG out.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "host/images/image.h"

namespace umbrafold::host {

// A file that cannot be read or written; what() names the file and the
// reason.
class ImageFileError : public std::runtime_error {
public:
  ImageFileError(std::string path, std::string reason);
  const std::string &path() const { return path_; }
  const std::string &reason() const { return reason_; }

private:
  std::string path_, reason_;
};

// Pictures with more pixels than this are refused before they are decoded
// (64 Mpixel: a gigabyte as the host keeps it).
inline constexpr long long kMaxImagePixels = 1LL << 26;

// Loads the image at path, named after the file's base name. 8- and 16-bit
// values become 0..1; high dynamic range files keep their values. Throws
// ImageFileError for a missing, unreadable, corrupt or too large file.
Image loadImageFile(const std::string &path);

// The same for a file's content, path naming it.
Image decodeImage(std::span<const uint8_t> bytes, const std::string &path);

// A texel value as an 8-bit PNG stores it: clamped to 0..1 and scaled by
// 255, rounded. Whatever shows rendered values on screen goes through it
// too, so that the screen and the written image agree.
uint8_t pngByte(float value);

// Writes width x height 8-bit RGBA values (row 0 at the top) as a PNG.
// Throws std::invalid_argument when the values do not fill the size, and
// ImageFileError when the file cannot be written.
void writePng8(const std::string &path, int width, int height,
               std::span<const uint8_t> rgba);

// Writes width x height RGBA texels (row 0 at the top) as an 8-bit RGBA
// PNG, each value converted by pngByte. Throws
// std::invalid_argument when the texels do not fill the size, and
// ImageFileError when the file cannot be written.
void writePng(const std::string &path, int width, int height,
              std::span<const float> rgba);

} // namespace umbrafold::host
