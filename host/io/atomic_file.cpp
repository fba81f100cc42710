#include "host/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include "host/io/interrupt_cleanup.h"

namespace umbrafold::host {

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows before giving up.
constexpr int kMaxLinks = 40;
// Attempts at a temporary name that no other file has.
constexpr int kNameAttempts = 100;
// The target's name is cut to this in the temporary name, which must stay
// within the system's limit on a name.
constexpr std::size_t kNameKept = 160;
// A new file's permissions before the umask, as open() gives them.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kPermissionBits = 07777;

std::string systemReason(const std::string &what, int error) {
  return what + ": " + std::strerror(error);
}

// A name in folder that no file has yet, created and opened for writing;
// removed when it is not kept, also on SIGINT or SIGTERM.
struct TemporaryFile {
  fs::path path;
  int fd = -1;
  std::optional<RemovedOnInterrupt> onInterrupt;

  TemporaryFile(const fs::path &target, mode_t mode, const std::string &shown) {
    const fs::path folder =
        target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string base = target.filename().string().substr(0, kNameKept);
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      std::string suffix(8, ' ');
      for (char &c : suffix)
        c = kLetters[letter(random)];
      path = folder / ("." + base + "." + suffix + ".tmp");
      // Registered before it exists, so that no signal can come between.
      onInterrupt.emplace(path);
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0)
        return;
      onInterrupt.reset(); // another's file: never remove it
      if (errno != EEXIST)
        throw FileWriteError(
            shown,
            systemReason("cannot create a file beside it in " + folder.string(),
                         errno));
    }
    throw FileWriteError(shown, "cannot find a free temporary name in " +
                                    folder.string());
  }
  ~TemporaryFile() {
    if (fd >= 0)
      ::close(fd);
    if (!path.empty())
      ::unlink(path.c_str());
    onInterrupt.reset();
  }
  // Closes the file, reporting the error a delayed write may give.
  int close() {
    const int result = ::close(fd);
    fd = -1;
    return result;
  }
  // Keeps the file: it has been renamed.
  void release() {
    path.clear();
    onInterrupt.reset();
  }
};

// False with errno set when not every byte could be written.
bool writeAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0) {
      if (done == 0)
        errno = EIO;
      return false;
    }
    bytes = bytes.subspan(std::size_t(done));
  }
  return true;
}

// Makes the rename itself last; a folder that cannot be synced is no error
// (some file systems do not allow it).
void syncFolder(const fs::path &target) {
  const fs::path folder =
      target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

} // namespace

const char *const kChangedMeanwhile =
    "changed by another program since it was read; nothing written";

FileWriteError::FileWriteError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)),
      reason_(std::move(reason)) {}

fs::path resolveFileLinks(const fs::path &path) {
  fs::path current = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error)))
      return current;
    const fs::path next = fs::read_symlink(current, error);
    if (error)
      throw FileWriteError(path.string(),
                           systemReason("cannot read link", error.value()));
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  throw FileWriteError(path.string(), systemReason("cannot follow", ELOOP));
}

void replaceFileAtomically(const fs::path &path, std::span<const uint8_t> bytes,
                           const FileIdentity *unchangedSince) {
  const std::string shown = path.string();
  const fs::path target = resolveFileLinks(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT)
    throw FileWriteError(shown, systemReason("cannot write", errno));
  if (exists && !S_ISREG(existing.st_mode))
    throw FileWriteError(shown, "cannot write: not a regular file");
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    throw FileWriteError(shown, systemReason("cannot write", errno));

  TemporaryFile temporary(target, exists ? kPrivateMode : kNewFileMode, shown);
  auto failWrite = [&] {
    throw FileWriteError(shown, systemReason("cannot write", errno));
  };
  if (!writeAll(temporary.fd, bytes))
    failWrite();
  if (exists) {
    // Keeping the owner only works for a privileged process, or when only
    // the group changes to one of the writer's own; else the file becomes
    // the writer's, as any rewrite would make it.
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
      (void)!::fchown(temporary.fd, existing.st_uid, existing.st_gid);
    if (::fchmod(temporary.fd, existing.st_mode & kPermissionBits) != 0)
      failWrite();
  }
  if (::fsync(temporary.fd) != 0 || temporary.close() != 0)
    failWrite();
  if (unchangedSince && fileIdentity(target) != *unchangedSince)
    throw FileWriteError(shown, kChangedMeanwhile);
  if (::rename(temporary.path.c_str(), target.c_str()) != 0)
    throw FileWriteError(shown, systemReason("cannot replace", errno));
  temporary.release();
  syncFolder(target);
}

} // namespace umbrafold::host
