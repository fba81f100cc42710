// Reads the binary block format written by BinaryWriter. Every read is
// bounded by the end of the innermost entered block; a block header whose
// length runs past its parent ends the parent there.
//
// Values carry no tags in this format, so a block search must start where a
// block header is: loose values in front of it cannot be told apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostapi/io.h"

namespace umbrafold::host {

class BinaryReader {
public:
  explicit BinaryReader(std::vector<uint8_t> bytes);

  // T is one of int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, float.
  // Returns how many of n values were delivered into out.
  template <class T> int read(T *out, int n);
  // Returns the bytes stored, terminator included; 0 when no terminated
  // string lies before the end of the block.
  int readString(char *buf, int max);
  // Enters the next block whose ID is in list, skipping the others; 0 with
  // the position at the block's end when there is none.
  LWID enter(const LWBlockIdent *list);
  // Skips to the end of the innermost entered block and leaves it.
  void leave();
  int depth() const { return static_cast<int>(ends_.size()); }
  size_t offset() const { return pos_; }

private:
  size_t blockEnd() const;

  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  std::vector<size_t> ends_; // ends of the entered blocks, innermost last
};

} // namespace umbrafold::host
