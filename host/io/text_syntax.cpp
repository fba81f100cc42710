/*
 * Holds the lexical rules of the text format for reading and writing. scanToken skips blanks and
 * comments, classifies what follows by its first byte and returns offsets into the input;
 * tokenText then turns such a token into its text. appendQuoted and isPlainWord must agree with
 * the scanner, so that quoted output and accepted words read back as one token. No state is kept
 * between calls.
 */
#include "host/io/text_syntax.h"

#include <algorithm>

namespace umbrafold::host::text {
namespace {

bool isBlank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

// A # is not among these, so it starts a comment only between tokens: a#b is one word.
bool endsWord(uint8_t c) {
  return isBlank(c) || c == '{' || c == '}' || c == '"';
}

int hexDigit(uint8_t c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Skips white space and comments.
size_t skipBlanks(std::span<const uint8_t> input, size_t pos) {
  while (pos < input.size()) {
    if (isBlank(input[pos])) {
      ++pos;
    } else if (input[pos] == '#') {
      while (pos < input.size() && input[pos] != '\n')
        ++pos;
    } else {
      break;
    }
  }
  return pos;
}

// The end of the string opening at pos, or 0 when it does not close on its
// line (a closed string never ends at 0).
size_t stringEnd(std::span<const uint8_t> input, size_t pos) {
  for (size_t i = pos + 1; i < input.size(); ++i) {
    uint8_t c = input[i];
    if (c == '"')
      return i + 1;
    if (c == '\n')
      return 0;
    // The byte after a backslash is stepped over, so \" does not close the string, but a line
    // break there still leaves it unclosed.
    if (c == '\\' && ++i < input.size() && input[i] == '\n')
      return 0;
  }
  return 0;
}

std::string decodeString(std::span<const uint8_t> body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    uint8_t c = body[i];
    if (c == '\\' && i + 1 < body.size()) {
      c = body[++i];
      if (c == 'n') {
        c = '\n';
      } else if (c == 'r') {
        c = '\r';
      } else if (c == 't') {
        c = '\t';
      } else if (c == 'x' && i + 2 < body.size() &&
                 hexDigit(body[i + 1]) >= 0 && hexDigit(body[i + 2]) >= 0) {
        // \x41 gives 4 * 16 + 1 = 65, the letter A. Without two hex digits after it, the x is kept
        // as a plain letter.
        c = static_cast<uint8_t>(hexDigit(body[i + 1]) * 16 +
                                 hexDigit(body[i + 2]));
        i += 2;
      }
    }
    // A zero byte, raw or written as \x00, cuts the text off there.
    if (c == 0)
      break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

} // namespace

Token scanToken(std::span<const uint8_t> input, size_t pos) {
  pos = skipBlanks(input, std::min(pos, input.size()));
  if (pos == input.size())
    return {TokenKind::End, pos, pos};
  switch (input[pos]) {
  case '{':
    return {TokenKind::Open, pos, pos + 1};
  case '}':
    return {TokenKind::Close, pos, pos + 1};
  case '"': {
    size_t end = stringEnd(input, pos);
    // The token is empty and sits at the opening quote, so a reader that moves to its end makes no
    // progress past the broken string.
    if (end == 0)
      return {TokenKind::Error, pos, pos};
    return {TokenKind::String, pos, end};
  }
  default: {
    size_t end = pos;
    while (end < input.size() && !endsWord(input[end]))
      ++end;
    return {TokenKind::Word, pos, end};
  }
  }
}

std::string tokenText(std::span<const uint8_t> input, const Token &token) {
  if (token.kind == TokenKind::Word)
    return std::string(input.begin() + token.begin, input.begin() + token.end);
  if (token.kind == TokenKind::String)
    return decodeString(
        input.subspan(token.begin + 1, token.end - token.begin - 2));
  return {};
}

void appendQuoted(std::string &out, std::string_view s) {
  static const char digits[] = "0123456789ABCDEF";
  out.push_back('"');
  for (char ch : s) {
    // Unsigned, so that bytes from 0x80 up compare and index correctly where char is signed: 0xE9
    // is written as \xE9, from digits[14] and digits[9].
    auto c = static_cast<uint8_t>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c == '\n') {
      // Must be escaped, because stringEnd treats a raw line break as an unclosed string.
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

bool isPlainWord(std::string_view s) {
  if (s.empty() || s.front() == '#')
    return false;
  return std::all_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<uint8_t>(ch);
    return c > 0x20 && c < 0x7f && !endsWord(c);
  });
}

std::string blockName(const LWBlockIdent &ident) {
  if (ident.token)
    return ident.token;
  // Without a token the name is the ID's four bytes, highest first: 0x41424344 gives ABCD.
  std::string letters;
  for (int shift = 24; shift >= 0; shift -= 8)
    letters.push_back(static_cast<char>((ident.id >> shift) & 0xff));
  return letters;
}

int lineAt(std::span<const uint8_t> input, size_t pos) {
  pos = std::min(pos, input.size());
  return 1 +
         static_cast<int>(std::count(input.begin(), input.begin() + pos, '\n'));
}

} // namespace umbrafold::host::text
