/*
 * Builds the text form of nested blocks in memory, as bytes in out_. A value call runs
 * startValues, append and finishValues, which choose between a line of its own and the open line
 * of a leaf. begin and end move depth_, which sets the indent, and lineOpen_, which is true only
 * while the innermost block is a leaf still on its first line.
 */
#include "host/io/text_writer.h"

#include <charconv>
#include <type_traits>

#include "host/io/text_syntax.h"

namespace umbrafold::host {
namespace {

// Integers in decimal; floats in the shortest form that reads back to the
// same bits (inf, -inf and nan included; a NaN's payload is not kept).
template <class T> void appendNumber(std::string &line, T value) {
  char digits[32];
  std::to_chars_result r;
  // Integers are widened so that two calls serve all widths; an int8_t of -5 comes out as the
  // number -5, not as a character.
  if constexpr (std::is_same_v<T, float>)
    r = std::to_chars(digits, digits + sizeof digits, value);
  else if constexpr (std::is_signed_v<T>)
    r = std::to_chars(digits, digits + sizeof digits,
                      static_cast<long long>(value));
  else
    r = std::to_chars(digits, digits + sizeof digits,
                      static_cast<unsigned long long>(value));
  // to_chars writes no terminating zero, so r.ptr marks the end of the digits.
  line.append(digits, r.ptr);
}

} // namespace

template <class T> void TextWriter::write(const T *values, int n) {
  if (!values || n <= 0)
    return;
  startValues();
  std::string line;
  for (int i = 0; i < n; ++i) {
    if (i > 0)
      line.push_back(' ');
    appendNumber(line, values[i]);
  }
  append(line);
  finishValues();
}

// The template's body is visible only here, so a further value type needs its own line in this
// list.
template void TextWriter::write(const int8_t *, int);
template void TextWriter::write(const int16_t *, int);
template void TextWriter::write(const int32_t *, int);
template void TextWriter::write(const uint8_t *, int);
template void TextWriter::write(const uint16_t *, int);
template void TextWriter::write(const uint32_t *, int);
template void TextWriter::write(const float *, int);

void TextWriter::writeString(const char *s) {
  startValues();
  std::string quoted;
  text::appendQuoted(quoted, s ? s : "");
  append(quoted);
  finishValues();
}

void TextWriter::begin(const LWBlockIdent &ident, bool leaf) {
  // A block begun inside a leaf ends the leaf's line; the leaf's own brace then goes on a separate
  // line.
  closeLine();
  indent();
  std::string name = text::blockName(ident);
  std::string line = "{ ";
  if (text::isPlainWord(name))
    line += name;
  else
    text::appendQuoted(line, name);
  append(line);
  ++depth_;
  lineOpen_ = leaf;
  if (!leaf)
    out_.push_back('\n');
}

void TextWriter::end() {
  if (depth_ == 0)
    return;
  // Lowered before indent() so that the brace lines up with the line that opened the block.
  --depth_;
  if (lineOpen_) {
    append(" }\n");
    lineOpen_ = false;
    return;
  }
  indent();
  append("}\n");
}

void TextWriter::startValues() {
  if (lineOpen_) {
    out_.push_back(' ');
    return;
  }
  indent();
}

void TextWriter::finishValues() {
  if (!lineOpen_)
    out_.push_back('\n');
}

void TextWriter::closeLine() {
  if (lineOpen_)
    out_.push_back('\n');
  lineOpen_ = false;
}

void TextWriter::indent() { out_.insert(out_.end(), 2 * depth_, ' '); }

void TextWriter::append(const std::string &s) {
  out_.insert(out_.end(), s.begin(), s.end());
}

} // namespace umbrafold::host
