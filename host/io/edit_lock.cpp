/*
 * Ties an exclusively created file to the lifetime of an object. The constructor registers the
 * path for removal on a signal and then creates the file; the destructor unlinks it and ends the
 * registration. When the create fails, the registration is dropped and an exception reports why.
 */
#include "host/io/edit_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/io/atomic_file.h"

namespace umbrafold::host {

namespace fs = std::filesystem;

fs::path editLockFile(const fs::path &file) {
  // Links are resolved first, so an edit through a link and one of its target meet at the same
  // lock.
  const fs::path target = resolveFileLinks(file);
  return target.parent_path() / ("." + target.filename().string() + ".lock");
}

EditLock::EditLock(const fs::path &file) : lock_(editLockFile(file)) {
  onInterrupt_.emplace(lock_);
  const int fd =
      ::open(lock_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Saved first, because the reset makes calls that may change errno.
    const int error = errno;
    onInterrupt_.reset(); // another's lock, or none: never remove it
    if (error == EEXIST)
      throw FileWriteError(
          file.string(),
          "changed by another program (it holds the lock " + lock_.string() +
              "; remove that file if no program is at the scene); nothing "
              "written");
    throw FileWriteError(file.string(), "cannot make the lock " +
                                            lock_.string() + ": " +
                                            std::strerror(error));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  (void)!::write(fd, pid.data(), pid.size());
  ::close(fd);
}

EditLock::~EditLock() {
  ::unlink(lock_.c_str());
  onInterrupt_.reset();
}

} // namespace umbrafold::host
