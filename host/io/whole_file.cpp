#include "host/io/whole_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace umbrafold::host {

namespace {

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// Whether what the open file is may be read whole: the type is taken from
// the open file itself, so it cannot change between the test and the read.
bool readable(std::FILE *file, Pipes pipes) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0)
    return false;
  return S_ISREG(info.st_mode) ||
         (pipes == Pipes::Allowed && S_ISFIFO(info.st_mode));
}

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

} // namespace

WholeFileError::WholeFileError(Kind kind, std::string reason)
    : std::runtime_error(describe(kind, reason)), kind_(kind),
      reason_(std::move(reason)) {}

std::vector<uint8_t> readWholeFile(const std::filesystem::path &path,
                                   std::size_t maxBytes, Pipes pipes) {
  using Kind = WholeFileError::Kind;
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    // fopen opens a folder for reading on some systems and not on others;
    // a folder is "not a file" either way.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
      throw WholeFileError(Kind::NotAFile, "");
    throw WholeFileError(Kind::CannotOpen, std::strerror(errno));
  }
  if (!readable(file.get(), pipes))
    throw WholeFileError(Kind::NotAFile, "");
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    if (bytes.size() + got > maxBytes)
      throw WholeFileError(Kind::TooLarge, "");
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (std::ferror(file.get()))
    throw WholeFileError(Kind::CannotRead, std::strerror(errno));
  return bytes;
}

} // namespace umbrafold::host
