#include "host/io/whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace umbrafold::host {

namespace {

// Closes the descriptor it holds when it goes.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0)
      ::close(fd);
  }
};

std::string describe(WholeFileError::Kind kind, const std::string &reason) {
  using Kind = WholeFileError::Kind;
  switch (kind) {
  case Kind::NotAFile:
    return "not a file";
  case Kind::CannotOpen:
    return "cannot open: " + reason;
  case Kind::TooLarge:
    return "too large";
  case Kind::CannotRead:
    return "cannot read: " + reason;
  }
  return reason;
}

FileIdentity identityOf(const struct stat &info) {
  return {uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size),
          int64_t(info.st_mtim.tv_sec), int64_t(info.st_mtim.tv_nsec)};
}

// Adds got bytes of chunk, keeping within maxBytes.
void append(std::vector<uint8_t> &bytes, const uint8_t *chunk, ssize_t got,
            std::size_t maxBytes) {
  if (bytes.size() + std::size_t(got) > maxBytes)
    throw WholeFileError(WholeFileError::Kind::TooLarge, "");
  bytes.insert(bytes.end(), chunk, chunk + got);
}

// Reads fd to its end into bytes, keeping within maxBytes.
void readAll(int fd, std::size_t maxBytes, std::vector<uint8_t> &bytes) {
  using Kind = WholeFileError::Kind;
  uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      throw WholeFileError(Kind::CannotRead, std::strerror(errno));
    if (got == 0)
      return;
    append(bytes, chunk, got, maxBytes);
  }
}

// Reads a named pipe, opened without waiting, to its end: as a person
// expects, the read waits for the program that writes it, however early or
// late that comes. poll waits for bytes, or for the end: a hang-up, which a
// reader that opened without waiting is told of only once a writer has
// come and gone. (Opening the pipe again to wait would wait for ever for a
// writer that had already written and gone.)
void readPipe(int fd, std::size_t maxBytes, std::vector<uint8_t> &bytes) {
  using Kind = WholeFileError::Kind;
  uint8_t chunk[1 << 16];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, -1) < 0) {
      if (errno == EINTR)
        continue;
      throw WholeFileError(Kind::CannotRead, std::strerror(errno));
    }
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (got < 0)
      throw WholeFileError(Kind::CannotRead, std::strerror(errno));
    if (got == 0) {
      if (ready.revents & (POLLHUP | POLLERR))
        return;
      continue;
    }
    append(bytes, chunk, got, maxBytes);
  }
}

} // namespace

WholeFileError::WholeFileError(Kind kind, std::string reason)
    : std::runtime_error(describe(kind, reason)), kind_(kind),
      reason_(std::move(reason)) {}

std::optional<FileIdentity> fileIdentity(const std::filesystem::path &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return identityOf(info);
}

std::vector<uint8_t> readWholeFile(const std::filesystem::path &path,
                                   std::size_t maxBytes, Pipes pipes,
                                   FileIdentity *identity) {
  using Kind = WholeFileError::Kind;
  // Opened without waiting: opening a pipe for reading otherwise waits for
  // a writer, which may never come. What the file is and how large is then
  // taken from the open file itself, so it cannot change between the test
  // and the read.
  OpenFile file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0)
    throw WholeFileError(Kind::CannotOpen, std::strerror(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0)
    throw WholeFileError(Kind::CannotRead, std::strerror(errno));
  const bool regular = S_ISREG(info.st_mode);
  if (!regular && !(pipes == Pipes::Allowed && S_ISFIFO(info.st_mode)))
    throw WholeFileError(Kind::NotAFile, "");
  if (regular && uint64_t(info.st_size) > maxBytes)
    throw WholeFileError(Kind::TooLarge, "");
  if (identity)
    *identity = identityOf(info);
  if (regular && ::fcntl(file.fd, F_SETFL, 0) != 0)
    throw WholeFileError(Kind::CannotRead, std::strerror(errno));
  std::vector<uint8_t> bytes;
  try {
    if (regular) {
      bytes.reserve(std::size_t(info.st_size));
      readAll(file.fd, maxBytes, bytes);
    } else {
      readPipe(file.fd, maxBytes, bytes);
    }
  } catch (const std::bad_alloc &) {
    throw WholeFileError(Kind::CannotRead, "not enough memory to hold it");
  }
  return bytes;
}

std::string whyUnreadable(const WholeFileError &error, std::size_t maxBytes) {
  switch (error.kind()) {
  case WholeFileError::Kind::NotAFile:
    return "not a regular file (a folder, a device or a pipe)";
  case WholeFileError::Kind::TooLarge:
    return "file too large (above " + std::to_string(maxBytes >> 20) + " MiB)";
  default:
    return error.what();
  }
}

} // namespace umbrafold::host
