// Files held in memory (compiled into a program), found by the path a
// reader resolved: what a reader of model or image files asks before it
// goes to the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace umbrafold::host {

// The bytes of the file at that path; nothing when none is held. The bytes
// must stay valid for as long as the reader may run.
using FileBytesLookup = std::function<std::optional<std::span<const uint8_t>>(
    const std::filesystem::path &)>;

} // namespace umbrafold::host
