// Files that must not outlive an interrupted process: the temporary file of
// a write in progress, the lock of an edit. While such a file is registered,
// SIGINT and SIGTERM first remove it and then end the process as the signal
// does by default (so the shell sees the usual status). A signal handler of
// the program's own (a render's graceful stop) is left in place: it lets
// the write finish, which removes the file itself.
//
// The paths are kept in buffers made beforehand, and the handler does no
// more than unlink them and raise the signal again: both are safe in a
// signal handler.
#pragma once

#include <filesystem>

namespace umbrafold::host {

// Registers a path for its lifetime. A path too long for the buffers, or
// more paths at once than there are buffers, is not registered (and so
// only not removed on a signal).
class RemovedOnInterrupt {
public:
  explicit RemovedOnInterrupt(const std::filesystem::path &path);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt &) = delete;
  RemovedOnInterrupt &operator=(const RemovedOnInterrupt &) = delete;

  // Leaves the file where it is from now on (it has been renamed).
  void release();

private:
  int slot_ = -1;
};

} // namespace umbrafold::host
