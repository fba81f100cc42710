// Writes the text block format (see text_syntax.h), one line per write call,
// indented by two blanks per open block:
//
//   256
//   { PluginDataLib
//     1
//     { PluginDataParam
//       "fpix"
//       1346981460
//       7
//     }
//   }
//
// A leaf block is kept on one line: { Name 1 2 3 }.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapi/io.h"

namespace umbrafold::host {

class TextWriter {
public:
  // T is one of int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, float.
  template <class T> void write(const T *values, int n);
  void writeString(const char *s);
  void begin(const LWBlockIdent &ident, bool leaf);
  // Closes the innermost open block; ignored at depth 0.
  void end();
  int depth() const { return depth_; }
  const std::vector<uint8_t> &bytes() const { return out_; }

private:
  // Starts the line for the next values, or continues an open leaf line.
  void startValues();
  void finishValues();
  void closeLine();
  void indent();
  void append(const std::string &s);

  std::vector<uint8_t> out_;
  int depth_ = 0;
  bool lineOpen_ = false; // a leaf block's line awaiting more values or }
};

} // namespace umbrafold::host
