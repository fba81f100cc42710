#include "host/images/image_file.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace umbrafold::host {

namespace {

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string systemReason(const char *what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The whole file; stb_image takes at most INT_MAX bytes.
std::vector<uint8_t> readWholeFile(const std::string &path) {
  errno = 0;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file)
    throw ImageFileError(path, systemReason("cannot open"));
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    if (bytes.size() + got > std::size_t(INT_MAX))
      throw ImageFileError(path, "file too large");
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (std::ferror(file.get()))
    throw ImageFileError(path, systemReason("cannot read"));
  return bytes;
}

struct StbFree {
  void operator()(void *p) const { stbi_image_free(p); }
};

// Decodes 4 channels of type T and scales them into floats.
template <class T, class Decode>
std::vector<float> decode(const std::string &path, Decode decodeFn, float scale,
                          int &width, int &height) {
  int channels = 0;
  std::unique_ptr<T, StbFree> pixels(decodeFn(&width, &height, &channels));
  if (!pixels)
    throw ImageFileError(path, std::string("corrupt or unsupported image (") +
                                   stbi_failure_reason() + ")");
  const std::size_t count = std::size_t(width) * std::size_t(height) * 4;
  std::vector<float> rgba(count);
  for (std::size_t i = 0; i < count; ++i)
    rgba[i] = float(pixels.get()[i]) * scale;
  return rgba;
}

} // namespace

ImageFileError::ImageFileError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)),
      reason_(std::move(reason)) {}

Image loadImageFile(const std::string &path) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  const stbi_uc *data = bytes.data();
  const int size = int(bytes.size());
  Image image;
  if (bytes.empty() ||
      !stbi_info_from_memory(data, size, &image.width, &image.height,
                             &image.fileChannels))
    throw ImageFileError(
        path, std::string("not an image (") +
                  (bytes.empty() ? "empty file" : stbi_failure_reason()) + ")");
  auto as = [&](auto loader) {
    return [&, loader](int *w, int *h, int *c) {
      return loader(data, size, w, h, c, 4);
    };
  };
  if (stbi_is_hdr_from_memory(data, size))
    image.rgba = decode<float>(path, as(stbi_loadf_from_memory), 1.0f,
                               image.width, image.height);
  else if (stbi_is_16_bit_from_memory(data, size))
    image.rgba = decode<stbi_us>(path, as(stbi_load_16_from_memory),
                                 1.0f / 65535.0f, image.width, image.height);
  else
    image.rgba = decode<stbi_uc>(path, as(stbi_load_from_memory), 1.0f / 255.0f,
                                 image.width, image.height);
  image.fileName = path;
  image.name = std::filesystem::path(path).filename().string();
  return image;
}

void writePng(const std::string &path, int width, int height,
              std::span<const float> rgba) {
  if (width <= 0 || height <= 0 || width > INT_MAX / 4 ||
      rgba.size() != std::size_t(width) * std::size_t(height) * 4)
    throw std::invalid_argument("writePng: texels do not match the size");
  std::vector<uint8_t> bytes(rgba.size());
  std::transform(rgba.begin(), rgba.end(), bytes.begin(), [](float v) {
    return uint8_t(v > 0 ? std::lround(std::min(v, 1.0f) * 255.0f) : 0);
  });

  std::vector<uint8_t> png;
  auto append = [](void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    auto *begin = static_cast<const uint8_t *>(data);
    out->insert(out->end(), begin, begin + size);
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 4, bytes.data(),
                              width * 4))
    throw ImageFileError(path, "cannot encode PNG");

  errno = 0;
  File file(std::fopen(path.c_str(), "wb"));
  if (!file)
    throw ImageFileError(path, systemReason("cannot create"));
  if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() ||
      std::fflush(file.get()) != 0)
    throw ImageFileError(path, systemReason("cannot write"));
  if (std::fclose(file.release()) != 0)
    throw ImageFileError(path, systemReason("cannot write"));
}

} // namespace umbrafold::host
