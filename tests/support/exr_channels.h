// Reading OpenEXR files back in tests.
#pragma once

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <map>
#include <string>
#include <vector>

namespace umbrafold::testing {

// Every channel of the file, read as floats, rows from the top.
inline std::map<std::string, std::vector<float>>
readChannels(const std::string &path,
             std::map<std::string, Imf::PixelType> &types) {
  Imf::InputFile file(path.c_str());
  // The data window includes both corners, so a size is max - min + 1: 0 to 639 is 640 pixels.
  const Imath::Box2i window = file.header().dataWindow();
  const int width = window.max.x - window.min.x + 1;
  const int height = window.max.y - window.min.y + 1;
  std::map<std::string, std::vector<float>> channels;
  Imf::FrameBuffer buffer;
  for (auto c = file.header().channels().begin();
       c != file.header().channels().end(); ++c) {
    // Records the type stored in the file, since the values themselves are converted to float on
    // reading.
    types[c.name()] = c.channel().type;
    // Map elements stay where they are when later channels are inserted, so the pointers given to
    // the frame buffer remain valid until readPixels fills them. The resize has to come before
    // data() is taken.
    std::vector<float> &values = channels[c.name()];
    values.resize(size_t(width) * height);
    buffer.insert(c.name(), Imf::Slice(Imf::FLOAT,
                                       reinterpret_cast<char *>(values.data()),
                                       sizeof(float), sizeof(float) * width));
  }
  file.setFrameBuffer(buffer);
  file.readPixels(window.min.y, window.max.y);
  return channels;
}

inline std::map<std::string, std::vector<float>>
readChannels(const std::string &path) {
  // Discarded, for callers that need only the values.
  std::map<std::string, Imf::PixelType> types;
  return readChannels(path, types);
}

} // namespace umbrafold::testing
