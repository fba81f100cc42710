// Reading an input file whole into memory, up to a size limit. The file is
// opened without waiting (a pipe with no writer would otherwise hold the
// tool for ever) and checked before anything is read: a folder or a device
// (such as /dev/zero, which delivers without end) is refused, and so is a
// file larger than the limit, whatever memory it would take. Whether a pipe
// may bring the content is the caller's choice. Each reader turns the
// failure's kind into its own error message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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

// What tells one state of a file from another: the file itself (device and
// inode), its size and its modification time.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
  int64_t size = 0, seconds = 0, nanoseconds = 0;
  bool operator==(const FileIdentity &) const = default;
};

// What the file at path (links followed) is now; none when there is no
// such file.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path &path);

// The file's bytes; throws WholeFileError. With identity, also what the
// file was when it was opened.
std::vector<uint8_t> readWholeFile(const std::filesystem::path &path,
                                   std::size_t maxBytes, Pipes pipes,
                                   FileIdentity *identity = nullptr);

// Why a file refusing pipes could not be read, as a reader's message says
// it: "not a regular file (...)", "file too large (above N MiB)" for the
// limit maxBytes, else the error's own text.
std::string whyUnreadable(const WholeFileError &error, std::size_t maxBytes);

} // namespace umbrafold::host
