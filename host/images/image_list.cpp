/*
 * Stores images in a deque and hands out IDs that are list positions cast to pointers, so they are
 * compared and converted but not dereferenced. Calls that take an ID resolve it through entry(),
 * which yields null for one out of range. load() searches by file name before it decodes, and new
 * images enter through add(). spot() chooses among three samplers from the blend argument, the
 * antialiasing flag and the spot's size in texels.
 */
#include "host/images/image_list.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "host/images/image_file.h"
#include "host/images/image_sampling.h"

namespace umbrafold::host {

namespace {

// Index 0 becomes 1, which leaves the null pointer free to mean no image.
LWImageID idAt(std::size_t index) {
  return reinterpret_cast<LWImageID>(std::uintptr_t(index + 1));
}

std::size_t indexOf(LWImageID id) {
  return std::size_t(reinterpret_cast<std::uintptr_t>(id)) - 1;
}

} // namespace

LWImageID ImageList::add(Image image) {
  if (!image.valid())
    throw std::invalid_argument("image '" + image.name +
                                "': pixels do not match its size");
  // Appending to a deque does not move its elements, so pointers given out by image() survive
  // later additions.
  entries_.emplace_back(std::move(image));
  return idAt(entries_.size() - 1);
}

LWImageID ImageList::load(const std::string &path, std::string name) {
  // A file already held keeps its earlier name; the name argument is then ignored.
  if (LWImageID known = findFile(path))
    return known;
  const auto held = inMemory_ ? inMemory_(path) : std::nullopt;
  Image image = held ? decodeImage(*held, path) : loadImageFile(path);
  if (!name.empty())
    image.name = std::move(name);
  return add(std::move(image));
}

LWImageID ImageList::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].image.name == name)
      return idAt(i);
  return nullptr;
}

LWImageID ImageList::findFile(std::string_view fileName) const {
  // Images without a file have an empty fileName, which an empty query would otherwise match.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!fileName.empty() && entries_[i].image.fileName == fileName)
      return idAt(i);
  return nullptr;
}

LWImageID ImageList::first() const {
  return entries_.empty() ? nullptr : idAt(0);
}

LWImageID ImageList::next(LWImageID id) const {
  // entry() must come first: for null, indexOf wraps to the largest size_t and adding 1 gives 0,
  // which would pass as the first image.
  if (!entry(id) || indexOf(id) + 1 >= entries_.size())
    return nullptr;
  return idAt(indexOf(id) + 1);
}

const ImageList::Entry *ImageList::entry(LWImageID id) const {
  return id && indexOf(id) < entries_.size() ? &entries_[indexOf(id)] : nullptr;
}

ImageList::Entry *ImageList::entry(LWImageID id) {
  return const_cast<Entry *>(std::as_const(*this).entry(id));
}

const Image *ImageList::image(LWImageID id) const {
  const Entry *e = entry(id);
  return e ? &e->image : nullptr;
}

void ImageList::needAA(LWImageID id) {
  if (Entry *e = entry(id))
    e->antialiased.store(true, std::memory_order_relaxed);
}

bool ImageList::antialiased(LWImageID id) const {
  const Entry *e = entry(id);
  return e && e->antialiased.load(std::memory_order_relaxed);
}

Vec3 ImageList::spot(LWImageID id, double u, double v, double spotSize,
                     bool blend) const {
  const Entry *e = entry(id);
  if (!e)
    return {};
  const Image &image = e->image;
  if (!blend)
    return sampleNearest(image, u, v);
  // Measured along the longer side: a spot of 0.01 on a 400 x 200 image is 4 texels across, enough
  // for the box filter.
  const double texelsAcross =
      spotSize * double(std::max(image.width, image.height));
  if (e->antialiased.load(std::memory_order_relaxed) && texelsAcross > 1)
    return sampleBox(image, u, v, spotSize);
  return sampleBilinear(image, u, v);
}

void ImageList::noteFailure(std::string message) {
  failures_.push_back(std::move(message));
}

std::vector<std::string> ImageList::takeFailures() {
  return std::exchange(failures_, {});
}

} // namespace umbrafold::host
