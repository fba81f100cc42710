/*
 * Reads the text format token by token, with one position in the buffer as the cursor. next finds
 * a token and stops in front of it; a caller that accepts the token moves the position past its
 * end, so a refused one stays for the next call. Entered blocks are only counted, not stored with
 * their ends, because a block's end is found by matching braces.
 */
#include "host/io/text_reader.h"

#include <charconv>
#include <limits>
#include <string>
#include <type_traits>

#include "host/io/string_copy.h"

namespace umbrafold::host {
namespace {

using text::Token;
using text::TokenKind;

// Parses a whole word as a value of type T; false when it is not one or is
// out of T's range.
template <class T> bool parseValue(const char *begin, const char *end, T &out) {
  if constexpr (std::is_same_v<T, float>) {
    float value;
    auto r = std::from_chars(begin, end, value);
    if (r.ec != std::errc() || r.ptr != end)
      return false;
    out = value;
  } else {
    // Parsed in a wider type and then checked against T's range: 300 is refused for uint8_t, and
    // 1.5 for each integer type because parsing stops at the point.
    long long value;
    auto r = std::from_chars(begin, end, value);
    if (r.ec != std::errc() || r.ptr != end ||
        value < static_cast<long long>(std::numeric_limits<T>::min()) ||
        value > static_cast<long long>(std::numeric_limits<T>::max()))
      return false;
    out = static_cast<T>(value);
  }
  return true;
}

bool isName(const Token &t) {
  return t.kind == TokenKind::Word || t.kind == TokenKind::String;
}

LWID matchName(const LWBlockIdent *list, const std::string &name) {
  for (; list && list->id != 0; ++list)
    if (text::blockName(*list) == name)
      return list->id;
  return 0;
}

} // namespace

TextReader::TextReader(std::vector<uint8_t> bytes) : text_(std::move(bytes)) {}

Token TextReader::next() {
  Token t = text::scanToken(text_, pos_);
  pos_ = t.begin;
  return t;
}

int TextReader::line() const {
  // Looks ahead without moving the position, so the line is that of the token and not of the
  // blanks before it.
  return text::lineAt(text_, text::scanToken(text_, pos_).begin);
}

template <class T> int TextReader::read(T *out, int n) {
  if (!out)
    return 0;
  int count = 0;
  while (count < n) {
    Token t = next();
    if (t.kind != TokenKind::Word)
      break;
    auto *word = reinterpret_cast<const char *>(text_.data());
    if (!parseValue(word + t.begin, word + t.end, out[count]))
      break;
    ++count;
    pos_ = t.end;
  }
  return count;
}

template int TextReader::read(int8_t *, int);
template int TextReader::read(int16_t *, int);
template int TextReader::read(int32_t *, int);
template int TextReader::read(uint8_t *, int);
template int TextReader::read(uint16_t *, int);
template int TextReader::read(uint32_t *, int);
template int TextReader::read(float *, int);

int TextReader::readString(char *buf, int max) {
  if (!buf || max <= 0)
    return 0;
  Token t = next();
  if (t.kind != TokenKind::String)
    return 0;
  pos_ = t.end;
  return copyTruncated(text::tokenText(text_, t), buf, max);
}

LWID TextReader::enter(const LWBlockIdent *list) {
  for (;;) {
    Token t = next();
    if (t.kind == TokenKind::Word || t.kind == TokenKind::String) {
      pos_ = t.end; // a loose value
      continue;
    }
    // A closing brace stays unread here, since leave consumes it for the enclosing block.
    if (t.kind != TokenKind::Open)
      return 0; // the block's end, the input's end, or a broken string
    pos_ = t.end;
    Token name = next();
    // In a block without a name, such as { }, the token just seen is not consumed, so
    // skipRestOfBlock still meets the closing brace.
    if (isName(name)) {
      pos_ = name.end;
      if (LWID id = matchName(list, text::tokenText(text_, name))) {
        ++depth_;
        return id;
      }
    }
    skipRestOfBlock();
  }
}

void TextReader::leave() {
  if (depth_ == 0)
    return;
  skipRestOfBlock();
  --depth_;
}

void TextReader::skipRestOfBlock() {
  int nested = 0;
  for (;;) {
    Token t = next();
    // Neither token is consumed, so the leave of each enclosing block stops here as well.
    if (t.kind == TokenKind::End || t.kind == TokenKind::Error)
      return;
    pos_ = t.end;
    // With "1 { b 2 } }" left to skip, nested goes to 1 and back to 0, and the second closing
    // brace returns.
    if (t.kind == TokenKind::Open) {
      ++nested;
    } else if (t.kind == TokenKind::Close) {
      if (nested == 0)
        return;
      --nested;
    }
  }
}

} // namespace umbrafold::host
