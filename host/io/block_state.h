// The host's save and load states: nested blocks of values, kept in memory,
// in binary or text mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostapi/io.h"

namespace umbrafold::host {

enum class IoMode { Binary, Text };

// Writes values and blocks into a byte buffer.
class SaveState {
public:
  explicit SaveState(IoMode mode);
  ~SaveState();
  SaveState(const SaveState &) = delete;
  SaveState &operator=(const SaveState &) = delete;

  // The record handed to modules; valid as long as this object.
  const LWSaveState *api() const;
  IoMode mode() const;
  int depth() const;
  // What has been written so far; complete once every block is closed.
  const std::vector<uint8_t> &bytes() const;

  class Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// Reads values and blocks from a byte buffer. Any input is safe: a truncated
// or corrupt stream delivers fewer values, never reads out of range.
class LoadState {
public:
  LoadState(IoMode mode, std::vector<uint8_t> bytes);
  ~LoadState();
  LoadState(const LoadState &) = delete;
  LoadState &operator=(const LoadState &) = delete;

  const LWLoadState *api() const;
  IoMode mode() const;
  int depth() const;
  // Where reading stands, for messages about malformed input: the byte
  // offset, and in text mode the 1-based line of the next token (0 in
  // binary mode).
  std::size_t offset() const;
  int line() const;

  // Bookkeeping for tests: how many block searches and block ends there
  // were, and whether every search was answered by exactly one end (no end
  // without a search, none left open).
  int blockSearches() const;
  int blockEnds() const;
  bool searchesBalanced() const;

  class Impl;

private:
  std::unique_ptr<Impl> impl_;
};

} // namespace umbrafold::host
