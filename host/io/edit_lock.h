// A lock on a file while a program reads, changes and writes it back, so
// that two edits at once cannot lose one: the lock is a file ".NAME.lock"
// beside the edited one, made only when no such file exists (O_CREAT |
// O_EXCL), holding the editor's process ID, and removed when the edit ends,
// also on SIGINT or SIGTERM. A second editor finds it and is refused. Only
// programs that take the lock are kept out; what another program does is
// caught by the check before the rename (replaceFileAtomically's
// unchangedSince).
#pragma once

#include <filesystem>
#include <optional>

#include "host/io/interrupt_cleanup.h"

namespace umbrafold::host {

class EditLock {
public:
  // Takes the lock of file (the file a link names, when it is one). Throws
  // FileWriteError naming file when another program holds it, or when the
  // lock cannot be made.
  explicit EditLock(const std::filesystem::path &file);
  ~EditLock();
  EditLock(const EditLock &) = delete;
  EditLock &operator=(const EditLock &) = delete;

  const std::filesystem::path &lockFile() const { return lock_; }

private:
  std::filesystem::path lock_;
  std::optional<RemovedOnInterrupt> onInterrupt_;
};

// The lock file of file.
std::filesystem::path editLockFile(const std::filesystem::path &file);

} // namespace umbrafold::host
