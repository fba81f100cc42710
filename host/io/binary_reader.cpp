/*
 * Walks a byte buffer with one position and a stack of block ends. Entering a block pushes its
 * end, leaving pops it and moves the position there, and value and string reads stop at the end on
 * top. The position therefore never passes the current end, which keeps the unsigned subtractions
 * from wrapping.
 */
#include "host/io/binary_reader.h"

#include <algorithm>
#include <bit>
#include <string_view>
#include <type_traits>

#include "host/io/big_endian.h"
#include "host/io/string_copy.h"

namespace umbrafold::host {
namespace {

constexpr size_t kHeaderSize = 8; // ID and content length

// Going through the unsigned type of the same width keeps the sign: for int8_t, the bits 0xFF
// become 255 and then -1.
template <class T> T valueOf(uint32_t bits) {
  if constexpr (std::is_same_v<T, float>)
    return std::bit_cast<float>(bits);
  else
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
}

bool listHas(const LWBlockIdent *list, LWID id) {
  for (; list && list->id != 0; ++list)
    if (list->id == id)
      return true;
  return false;
}

} // namespace

BinaryReader::BinaryReader(std::vector<uint8_t> bytes)
    : data_(std::move(bytes)) {}

size_t BinaryReader::blockEnd() const {
  return ends_.empty() ? data_.size() : ends_.back();
}

template <class T> int BinaryReader::read(T *out, int n) {
  if (!out || n <= 0)
    return 0;
  // Only whole values count: with 7 bytes left and 4-byte values, one is read and 3 bytes stay
  // unread.
  size_t available = (blockEnd() - pos_) / sizeof(T);
  int count = static_cast<int>(std::min(available, static_cast<size_t>(n)));
  for (int i = 0; i < count; ++i, pos_ += sizeof(T))
    out[i] = valueOf<T>(loadBigEndian(data_.data() + pos_, sizeof(T)));
  return count;
}

template int BinaryReader::read(int8_t *, int);
template int BinaryReader::read(int16_t *, int);
template int BinaryReader::read(int32_t *, int);
template int BinaryReader::read(uint8_t *, int);
template int BinaryReader::read(uint16_t *, int);
template int BinaryReader::read(uint32_t *, int);
template int BinaryReader::read(float *, int);

int BinaryReader::readString(char *buf, int max) {
  if (!buf || max <= 0)
    return 0;
  auto begin = data_.begin() + pos_;
  auto end = data_.begin() + blockEnd();
  auto terminator = std::find(begin, end, uint8_t{0});
  if (terminator == end)
    return 0;
  std::string_view s(reinterpret_cast<const char *>(data_.data() + pos_),
                     terminator - begin);
  // The whole string is consumed even when buf holds less of it, so the next read starts after the
  // terminator.
  pos_ += s.size() + 1;
  return copyTruncated(s, buf, max);
}

LWID BinaryReader::enter(const LWBlockIdent *list) {
  const size_t end = blockEnd();
  while (end - pos_ >= kHeaderSize) {
    LWID id = loadBigEndian(data_.data() + pos_, 4);
    size_t length = loadBigEndian(data_.data() + pos_ + 4, 4);
    size_t content = pos_ + kHeaderSize;
    // Compared with what remains, not added to the position, so a huge length cannot wrap the sum.
    if (length > end - content)
      break; // corrupt: the block ends its parent here
    if (listHas(list, id)) {
      pos_ = content;
      ends_.push_back(content + length);
      return id;
    }
    pos_ = content + length;
  }
  pos_ = end;
  return 0;
}

void BinaryReader::leave() {
  if (ends_.empty())
    return;
  pos_ = ends_.back();
  ends_.pop_back();
}

} // namespace umbrafold::host
