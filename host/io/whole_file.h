// Reading an input file whole into memory, up to a size limit. A folder or a
// device (such as /dev/zero, which delivers without end) is refused before
// anything is read; whether a pipe may bring the content is the caller's
// choice. Each reader turns the failure's kind into its own error message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace umbrafold::host {

enum class Pipes { Refused, Allowed };

class WholeFileError : public std::runtime_error {
public:
  enum class Kind {
    NotAFile,   // a folder, a device, or a pipe where pipes are refused
    CannotOpen, // reason() says why
    TooLarge,   // more than the limit
    CannotRead, // reason() says why
  };
  WholeFileError(Kind kind, std::string reason);
  Kind kind() const { return kind_; }
  // The system's reason, for CannotOpen and CannotRead; else empty.
  const std::string &reason() const { return reason_; }

private:
  Kind kind_;
  std::string reason_;
};

// The file's bytes; throws WholeFileError.
std::vector<uint8_t> readWholeFile(const std::filesystem::path &path,
                                   std::size_t maxBytes, Pipes pipes);

} // namespace umbrafold::host
