// Replacing a file as a whole: the new content goes into a temporary file of
// a unique name in the target's folder, is flushed to disk, and is renamed
// over the target, so a failed write (a full disk, a lost permission) leaves
// the old file as it was and never a part of the new one.
//
// A symbolic link is followed to the file it names, which is replaced; the
// link stays. An existing file keeps its permission bits (and, where the
// process may, its owner); a new one gets the usual 0666 less the umask. A
// file the process may not write is refused, not replaced. SIGINT or SIGTERM
// during the write removes the temporary file before the process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include "host/io/whole_file.h"

namespace umbrafold::host {

// What() is "PATH: REASON".
class FileWriteError : public std::runtime_error {
public:
  FileWriteError(std::string path, std::string reason);
  const std::string &path() const { return path_; }
  const std::string &reason() const { return reason_; }

private:
  std::string path_, reason_;
};

// The reason given when the file was changed after it was read.
extern const char *const kChangedMeanwhile;

// Replaces the file at path (or the file a link at path names) with bytes.
// With unchangedSince, the file must still be what it was when read, right
// before it is replaced: another program's change is not lost, the write is
// refused (kChangedMeanwhile). Throws FileWriteError naming path and the
// reason.
void replaceFileAtomically(const std::filesystem::path &path,
                           std::span<const uint8_t> bytes,
                           const FileIdentity *unchangedSince = nullptr);

// The file that path names once symbolic links are followed (the last part
// only: a link to a link is followed on; folders are left as written).
// Throws FileWriteError for a loop of links.
std::filesystem::path resolveFileLinks(const std::filesystem::path &path);

} // namespace umbrafold::host
