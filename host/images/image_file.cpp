#include "host/images/image_file.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/images/jpeg_check.h"
#include "host/images/pnm_image.h"
#include "host/io/atomic_file.h"
#include "host/io/whole_file.h"

namespace umbrafold::host {

namespace {

constexpr long long kMaxPixelsPerFileByte = 4096;

// The most an image file may hold: a picture within the pixel limit takes
// far less in any format the host reads, and a larger file is a mistake that
// would take all the memory there is. (stb_image takes at most INT_MAX.)
constexpr std::size_t kMaxImageFileBytes = std::size_t(1) << 30;
static_assert(kMaxImageFileBytes <= std::size_t(INT_MAX));

// The whole file. A pipe or a device is refused: an image is read from a
// file.
std::vector<uint8_t> readImageBytes(const std::string &path) {
  try {
    return readWholeFile(path, kMaxImageFileBytes, Pipes::Refused);
  } catch (const WholeFileError &e) {
    throw ImageFileError(path, whyUnreadable(e, kMaxImageFileBytes));
  }
}

struct StbFree {
  void operator()(void *p) const { stbi_image_free(p); }
};

// Decodes 4 channels of type T and scales them into floats. The decoded
// size must be the one the header gave, which is what the buffer is read
// for.
template <class T, class Decode>
std::vector<float> decode(const std::string &path, Decode decodeFn, float scale,
                          int width, int height) {
  int channels = 0, decodedWidth = 0, decodedHeight = 0;
  std::unique_ptr<T, StbFree> pixels(
      decodeFn(&decodedWidth, &decodedHeight, &channels));
  if (!pixels)
    throw ImageFileError(path, std::string("corrupt or unsupported image (") +
                                   stbi_failure_reason() + ")");
  if (decodedWidth != width || decodedHeight != height)
    throw ImageFileError(path,
                         "corrupt image (its pixels do not match its header)");
  const std::size_t count = std::size_t(width) * std::size_t(height) * 4;
  std::vector<float> rgba(count);
  for (std::size_t i = 0; i < count; ++i)
    rgba[i] = float(pixels.get()[i]) * scale;
  return rgba;
}

// Decodes what stb_image reads: 8-bit files as bytes, 16-bit ones (PNG,
// PSD) as 16-bit values, high dynamic range ones as floats; each into four
// channels. The picture must keep the size its header gives.
void decodeWithStb(std::span<const uint8_t> bytes, const std::string &path,
                   Image &image) {
  if (const auto problem = jpegHuffmanProblem(bytes))
    throw ImageFileError(path, "corrupt JPEG (" + *problem + ")");
  const stbi_uc *data = bytes.data();
  const int size = int(bytes.size());
  if (bytes.empty() || bytes.size() > std::size_t(INT_MAX) ||
      !stbi_info_from_memory(data, size, &image.width, &image.height,
                             &image.fileChannels))
    throw ImageFileError(
        path, std::string("not an image (") +
                  (bytes.empty() ? "empty file" : stbi_failure_reason()) + ")");
  if (image.width < 1 || image.height < 1 ||
      (long long)image.width * image.height > kMaxImagePixels)
    throw ImageFileError(path, std::to_string(image.width) + " x " +
                                   std::to_string(image.height) +
                                   " pixels are more than the limit of " +
                                   std::to_string(kMaxImagePixels));
  // No image format packs more pixels than this into a byte of its file
  // (deflate and LZW stop near a thousand); a header that claims more
  // describes pixels the file cannot hold, and decoding it would only make
  // up a large picture of nothing.
  if ((long long)image.width * image.height >
      (long long)bytes.size() * kMaxPixelsPerFileByte)
    throw ImageFileError(path, "corrupt image (" + std::to_string(image.width) +
                                   " x " + std::to_string(image.height) +
                                   " pixels cannot come from " +
                                   std::to_string(bytes.size()) + " bytes)");
  auto as = [&](auto loader) {
    return [&, loader](int *w, int *h, int *c) {
      return loader(data, size, w, h, c, 4);
    };
  };
  const int width = image.width, height = image.height;
  if (stbi_is_hdr_from_memory(data, size))
    image.rgba =
        decode<float>(path, as(stbi_loadf_from_memory), 1.0f, width, height);
  else if (stbi_is_16_bit_from_memory(data, size))
    image.rgba = decode<stbi_us>(path, as(stbi_load_16_from_memory),
                                 1.0f / 65535.0f, width, height);
  else
    image.rgba = decode<stbi_uc>(path, as(stbi_load_from_memory), 1.0f / 255.0f,
                                 width, height);
}

} // namespace

ImageFileError::ImageFileError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)),
      reason_(std::move(reason)) {}

Image loadImageFile(const std::string &path) {
  return decodeImage(readImageBytes(path), path);
}

Image decodeImage(std::span<const uint8_t> bytes, const std::string &path) {
  Image image;
  if (looksLikePnm(bytes)) {
    try {
      decodePnm(bytes, kMaxImagePixels, image);
    } catch (const PnmError &e) {
      throw ImageFileError(path, std::string("corrupt PGM/PPM image (") +
                                     e.what() + ")");
    }
  } else {
    decodeWithStb(bytes, path, image);
  }
  image.fileName = path;
  image.name = std::filesystem::path(path).filename().string();
  return image;
}

uint8_t pngByte(float value) {
  return uint8_t(value > 0 ? std::lround(std::min(value, 1.0f) * 255.0f) : 0);
}

void writePng8(const std::string &path, int width, int height,
               std::span<const uint8_t> rgba) {
  if (width <= 0 || height <= 0 || width > INT_MAX / 4 ||
      rgba.size() != std::size_t(width) * std::size_t(height) * 4)
    throw std::invalid_argument("writePng: texels do not match the size");
  std::vector<uint8_t> png;
  auto append = [](void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    auto *begin = static_cast<const uint8_t *>(data);
    out->insert(out->end(), begin, begin + size);
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(),
                              width * 4))
    throw ImageFileError(path, "cannot encode PNG");

  try {
    replaceFileAtomically(path, png);
  } catch (const FileWriteError &e) {
    throw ImageFileError(path, e.reason());
  }
}

void writePng(const std::string &path, int width, int height,
              std::span<const float> rgba) {
  // writePng8 checks the size against the texels, as many bytes as floats.
  std::vector<uint8_t> bytes(rgba.size());
  std::transform(rgba.begin(), rgba.end(), bytes.begin(), pngByte);
  writePng8(path, width, height, bytes);
}

} // namespace umbrafold::host
