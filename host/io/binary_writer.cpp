/*
 * Builds the block format by appending to one byte vector. A block's length is unknown when it
 * starts, so begin leaves a zeroed field and stacks its offset. end then patches the innermost
 * field, which means the bytes are complete only when each begin has had its end.
 */
#include "host/io/binary_writer.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "host/io/big_endian.h"

namespace umbrafold::host {
namespace {

template <class T> uint32_t bitsOf(T value) {
  if constexpr (std::is_same_v<T, float>)
    return std::bit_cast<uint32_t>(value);
  else
    return static_cast<std::make_unsigned_t<T>>(value);
}

} // namespace

template <class T> void BinaryWriter::write(const T *values, int n) {
  if (!values)
    return;
  for (int i = 0; i < n; ++i)
    appendBigEndian(out_, bitsOf(values[i]), sizeof(T));
}

template void BinaryWriter::write(const int8_t *, int);
template void BinaryWriter::write(const int16_t *, int);
template void BinaryWriter::write(const int32_t *, int);
template void BinaryWriter::write(const uint8_t *, int);
template void BinaryWriter::write(const uint16_t *, int);
template void BinaryWriter::write(const uint32_t *, int);
template void BinaryWriter::write(const float *, int);

void BinaryWriter::writeString(const char *s) {
  if (s)
    out_.insert(out_.end(), s, s + std::strlen(s));
  out_.push_back(0);
}

void BinaryWriter::begin(const LWBlockIdent &ident, bool) {
  appendBigEndian(out_, ident.id, 4);
  // An offset and not a pointer, since later appends may move the vector's storage.
  lengthFields_.push_back(out_.size());
  appendBigEndian(out_, 0, 4);
}

void BinaryWriter::end() {
  if (lengthFields_.empty())
    return;
  size_t field = lengthFields_.back();
  lengthFields_.pop_back();
  // For one int16_t in a block begun at offset 0, the field is at 4 and the size is 10, so 10 - 4
  // - 4 = 2 is stored.
  storeBigEndian32(out_.data() + field,
                   static_cast<uint32_t>(out_.size() - field - 4));
}

} // namespace umbrafold::host
