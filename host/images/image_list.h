// The host's images, by name, in the order they were added. An image's ID is
// its place in the list (from 1) and stays valid as more are added; IDs the
// list never handed out are answered with null and zeros.
//
// The list is not changed while a frame renders, so lookups from render
// threads need no lock; only the antialiasing flag changes then, and it is
// atomic.
#pragma once

#include <atomic>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/images/image.h"
#include "host/io/file_bytes_lookup.h"
#include "hostapi/types.h"

namespace umbrafold::host {

class ImageList {
public:
  // Adds an image and returns its ID. Throws std::invalid_argument for an
  // image whose pixels do not fill its size.
  LWImageID add(Image image);
  // The image already loaded from path, else the file loaded and added;
  // named name, or the file's base name when name is empty. Throws
  // ImageFileError when the file cannot be read.
  LWImageID load(const std::string &path, std::string name = {});
  // Files that load() takes from memory before it reads the disk (the
  // fuzzers' images); an empty lookup reads every file from the disk.
  void serveFromMemory(FileBytesLookup inMemory) {
    inMemory_ = std::move(inMemory);
  }

  // The first image of that name, or loaded from that file; null for none.
  LWImageID find(std::string_view name) const;
  LWImageID findFile(std::string_view fileName) const;

  // Why an image that stored data asked for could not be loaded: kept
  // until taken by whoever reads the data, who reports it (the plug-in
  // that asked may say nothing).
  void noteFailure(std::string message);
  std::vector<std::string> takeFailures();

  // Iteration in the order of adding; null at the end and for unknown IDs.
  LWImageID first() const;
  LWImageID next(LWImageID image) const;
  std::size_t count() const { return entries_.size(); }

  // The image, or null for an unknown ID.
  const Image *image(LWImageID id) const;

  // Records that the image will be sampled with antialiasing, which turns on
  // the box filter of spot(). Unknown IDs are ignored.
  void needAA(LWImageID id);
  bool antialiased(LWImageID id) const;

  // The colour at (u, v) (u = 0 left, v = 0 top) over a spot spotSize of the
  // image across. blend 0: the nearest texel. Otherwise bilinear, or, for an
  // image marked by needAA whose spot covers more than one texel, the mean
  // over the spot. Black for an unknown ID.
  Vec3 spot(LWImageID id, double u, double v, double spotSize,
            bool blend) const;

private:
  struct Entry {
    explicit Entry(Image i) : image(std::move(i)) {}
    Image image;
    std::atomic<bool> antialiased{false};
  };
  const Entry *entry(LWImageID id) const;
  Entry *entry(LWImageID id);

  std::deque<Entry> entries_;
  std::vector<std::string> failures_;
  FileBytesLookup inMemory_;
};

} // namespace umbrafold::host
