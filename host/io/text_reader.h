// Reads the text block format (see text_syntax.h). A block's content ends at
// its closing brace; a missing brace or a string that does not close ends
// every open block there. Readers stop at the first token that is not a
// value of the asked type and leave it for the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/io/text_syntax.h"
#include "hostapi/io.h"

namespace umbrafold::host {

class TextReader {
public:
  explicit TextReader(std::vector<uint8_t> bytes);

  // T is one of int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, float.
  // Returns how many of n values were delivered into out.
  template <class T> int read(T *out, int n);
  // Returns the bytes stored, terminator included; 0 when the next token is
  // not a string.
  int readString(char *buf, int max);
  // Enters the next block whose name is in list, skipping loose values and
  // other blocks; 0 with the position at the block's end when there is none.
  LWID enter(const LWBlockIdent *list);
  // Skips to the end of the innermost entered block and leaves it.
  void leave();
  int depth() const { return depth_; }
  size_t offset() const { return pos_; }
  int line() const;

private:
  // The next token; the blanks in front of it are passed over.
  text::Token next();
  // Consumes tokens up to and including the brace that closes the block the
  // position is in (or up to the end of the input).
  void skipRestOfBlock();

  std::vector<uint8_t> text_;
  size_t pos_ = 0;
  int depth_ = 0;
};

} // namespace umbrafold::host
