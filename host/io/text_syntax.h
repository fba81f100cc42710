// The lexical rules of the text mode, shared by its writer and reader.
//
// A text stream is a sequence of tokens separated by white space:
//   {          opens a block; the next word or string is the block's name
//   }          closes the innermost block
//   "..."      a string; \" \\ \n \r \t and \xHH are escapes, and a string
//              must close on the line it opens on
//   word       any other run of characters up to white space, a brace or a
//              quote: numbers, and block names that need no quoting
//   # ...      a comment up to the end of the line (only at a token's start)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hostapi/io.h"

namespace umbrafold::host::text {

enum class TokenKind {
  End,   // no more input
  Error, // a string that does not close; nothing after it can be read
  Open,
  Close,
  Word,
  String,
};

// A token's raw span [begin, end) in the input; for a string the quotes
// are included. End and Error tokens are empty and sit where they occur.
struct Token {
  TokenKind kind;
  size_t begin;
  size_t end;
};

// The first token at or after pos.
Token scanToken(std::span<const uint8_t> input, size_t pos);

// The text of a Word token, or the decoded content of a String token up to
// its first zero byte.
std::string tokenText(std::span<const uint8_t> input, const Token &token);

// Appends s as a quoted string; every byte that is not printable ASCII is
// escaped, so the output is plain ASCII on one line.
void appendQuoted(std::string &out, std::string_view s);

// True when s can be written as a bare word and reads back unchanged.
bool isPlainWord(std::string_view s);

// A block's name in text mode: its token, or the four letters of its ID
// when it has no token.
std::string blockName(const LWBlockIdent &ident);

// The 1-based line of the byte at pos.
int lineAt(std::span<const uint8_t> input, size_t pos);

} // namespace umbrafold::host::text
