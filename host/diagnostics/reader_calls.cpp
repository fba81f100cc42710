/*
 * Keeps one counter per reader for the whole process, indexed by the enum's value, starting at
 * zero and only ever added to.
 */
#include "host/diagnostics/reader_calls.h"

#include <array>
#include <atomic>

namespace umbrafold::host {

namespace {

constexpr std::size_t kReaders = std::size_t(ReaderCall::Count);

std::array<std::atomic<std::uint64_t>, kReaders> calls{};

// Must follow the order of ReaderCall. A name left out would still compile, but shift later names
// and leave the last one empty.
constexpr std::array<std::string_view, kReaders> kNames = {
    "Texture block",  "stored parameter",     "stored texture",
    "stored image",   "classic panel script", "form panel script",
    "Layout command", "setting assignment"};

} // namespace

void countReaderCall(ReaderCall reader) {
  calls[std::size_t(reader)].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t readerCalls(ReaderCall reader) {
  return calls[std::size_t(reader)].load(std::memory_order_relaxed);
}

std::string_view readerCallName(ReaderCall reader) {
  return kNames[std::size_t(reader)];
}

} // namespace umbrafold::host
