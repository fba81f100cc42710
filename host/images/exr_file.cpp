/*
 * Encodes a rendered frame as an OpenEXR file. Each channel is copied out of the frame into a
 * plane of its own, then entered in the header and the frame buffer under the same name. The whole
 * file is encoded in memory before the target is touched, so a failure while encoding leaves an
 * existing file as it was.
 */
#include "host/images/exr_file.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStdIO.h>

#include <deque>
#include <stdexcept>

#include "host/images/image_file.h"
#include "host/io/atomic_file.h"

namespace umbrafold::host {

namespace {

// One channel's samples, kept alive until the file is written.
class ChannelData {
public:
  // Only the vector of the chosen type gets its size; the other stays empty, so every access has
  // to go by pixels_.
  ChannelData(ExrPixels pixels, std::size_t count) : pixels_(pixels) {
    if (pixels == ExrPixels::Half)
      halves_.resize(count);
    else
      floats_.resize(count);
  }
  void set(std::size_t i, float v) {
    // Half keeps about three decimal digits, and values from 65520 up become infinity.
    if (pixels_ == ExrPixels::Half)
      halves_[i] = Imath::half(v);
    else
      floats_[i] = v;
  }
  Imf::PixelType type() const {
    return pixels_ == ExrPixels::Half ? Imf::HALF : Imf::FLOAT;
  }
  char *base() {
    return pixels_ == ExrPixels::Half
               ? reinterpret_cast<char *>(halves_.data())
               : reinterpret_cast<char *>(floats_.data());
  }
  std::size_t sampleSize() const {
    return pixels_ == ExrPixels::Half ? sizeof(Imath::half) : sizeof(float);
  }

private:
  ExrPixels pixels_;
  std::vector<Imath::half> halves_;
  std::vector<float> floats_;
};

class ExrChannels {
public:
  ExrChannels(int width, int height) : header_(width, height), width_(width) {}

  // Adds channel name with count samples, filled by value(i).
  template <class Value>
  void add(const std::string &name, ExrPixels pixels, std::size_t count,
           Value value) {
    ChannelData &data = data_.emplace_back(pixels, count);
    for (std::size_t i = 0; i < count; ++i)
      data.set(i, value(i));
    header_.channels().insert(name, Imf::Channel(data.type()));
    const std::size_t sample = data.sampleSize();
    // Strides are in bytes: a half channel 1920 wide has 2 between samples and 3840 between rows.
    // The slice holds only a pointer, so the samples must outlive encode.
    buffer_.insert(name, Imf::Slice(data.type(), data.base(), sample,
                                    sample * std::size_t(width_)));
  }

  // The whole file, encoded in memory, so that it can replace the target
  // in one step.
  std::string encode(int height) {
    Imf::StdOSStream stream;
    {
      Imf::OutputFile file(stream, header_);
      file.setFrameBuffer(buffer_);
      // Writes this many scan lines, so height has to equal the header's for a complete file.
      file.writePixels(height);
    } // the file's offset table is written as it closes
    return stream.str();
  }

private:
  Imf::Header header_;
  Imf::FrameBuffer buffer_;
  std::deque<ChannelData> data_; // stable addresses for the slices
  int width_;
};

void checkSizes(const Frame &frame,
                const std::vector<std::array<float, 3>> *lightFactor,
                bool depth) {
  if (frame.width <= 0 || frame.height <= 0)
    throw std::invalid_argument("writeExr: empty frame");
  // Widening before the product keeps large frames from overflowing int.
  const std::size_t pixels = std::size_t(frame.width) * frame.height;
  if (frame.rgba.size() != 4 * pixels)
    throw std::invalid_argument("writeExr: colour does not fill the frame");
  // A frame without depth passes when depth is not asked for.
  if (depth && frame.depth.size() != pixels)
    throw std::invalid_argument("writeExr: depth does not fill the frame");
  if (lightFactor && lightFactor->size() != pixels)
    throw std::invalid_argument(
        "writeExr: light factor does not fill the frame");
}

} // namespace

void writeExr(const std::string &path, const Frame &frame,
              const std::vector<std::array<float, 3>> *lightFactor,
              const ExrOptions &options) {
  // Stays outside the try, so that std::invalid_argument reaches the caller unchanged.
  checkSizes(frame, lightFactor, options.depth);
  const std::size_t pixels = std::size_t(frame.width) * frame.height;
  std::string encoded;
  try {
    // The planes are freed when this block ends; only the encoded string remains while the file is
    // written.
    ExrChannels channels(frame.width, frame.height);
    const char *rgba[] = {"R", "G", "B", "A"};
    // The frame interleaves its channels: blue (c = 2) of pixel 2 is rgba[10].
    for (std::size_t c = 0; c < 4; ++c)
      channels.add(rgba[c], options.pixels, pixels,
                   [&](std::size_t i) { return frame.rgba[4 * i + c]; });
    if (options.depth)
      channels.add("Z", ExrPixels::Float, pixels,
                   [&](std::size_t i) { return frame.depth[i]; });
    if (lightFactor) {
      // The part before the dot is the layer name by OpenEXR convention, which keeps these apart
      // from the frame's own R, G and B.
      const char *layer[] = {"shadow.R", "shadow.G", "shadow.B"};
      for (std::size_t c = 0; c < 3; ++c)
        channels.add(layer[c], options.pixels, pixels,
                     [&](std::size_t i) { return (*lightFactor)[i][c]; });
    }
    encoded = channels.encode(frame.height);
  } catch (const std::exception &e) {
    // Running out of memory for the planes ends up here too, as std::bad_alloc is a
    // std::exception.
    throw ImageFileError(path, std::string("cannot write EXR: ") + e.what());
  }
  try {
    replaceFileAtomically(
        path,
        {reinterpret_cast<const uint8_t *>(encoded.data()), encoded.size()});
  } catch (const FileWriteError &e) {
    throw ImageFileError(path, e.reason());
  }
}

} // namespace umbrafold::host
