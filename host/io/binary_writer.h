// Writes the binary block format: big-endian values, zero-terminated
// strings, and blocks as a 4-byte ID, a 4-byte content length and the
// content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostapi/io.h"

namespace umbrafold::host {

class BinaryWriter {
public:
  // T is one of int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, float.
  template <class T> void write(const T *values, int n);
  void writeString(const char *s);
  // The leaf flag does not change the binary layout.
  void begin(const LWBlockIdent &ident, bool leaf);
  // Fills in the length of the innermost open block; ignored at depth 0.
  void end();
  int depth() const { return static_cast<int>(lengthFields_.size()); }
  const std::vector<uint8_t> &bytes() const { return out_; }

private:
  std::vector<uint8_t> out_;
  std::vector<size_t> lengthFields_; // offsets of the open blocks' lengths
};

} // namespace umbrafold::host
