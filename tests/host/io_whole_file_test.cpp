// Reading input files whole: what is refused before reading, and the size
// limit at its edge.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "host/io/whole_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using Kind = WholeFileError::Kind;

TEST(WholeFile, ReadsUpToTheLimitAndRefusesWhatItCannotRead) {
  const fs::path dir = fs::temp_directory_path() /
                       ("umbrafold-whole-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "four", std::ios::binary) << "abcd";
  // A pipe no program writes: opening it must not wait for one.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // 3 GiB that take no room, refused before a byte is read.
  std::ofstream(dir / "sparse", std::ios::binary) << "";
  ASSERT_EQ(::truncate((dir / "sparse").c_str(), off_t(3) << 30), 0);
  struct Case {
    fs::path path;
    std::size_t limit;
    Pipes pipes;
    std::optional<Kind> refused; // none: read
  };
  const Case cases[] = {
      {dir / "four", 4, Pipes::Refused, std::nullopt},
      {dir / "four", 3, Pipes::Allowed, Kind::TooLarge},
      {dir / "missing", 100, Pipes::Allowed, Kind::CannotOpen},
      {dir, 100, Pipes::Allowed, Kind::NotAFile},
      {"/dev/zero", 100, Pipes::Allowed, Kind::NotAFile},
      {dir / "pipe", 100, Pipes::Refused, Kind::NotAFile},
      {dir / "sparse", std::size_t(1) << 30, Pipes::Refused, Kind::TooLarge},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
    try {
      const std::vector<uint8_t> bytes =
          readWholeFile(c.path, c.limit, c.pipes);
      EXPECT_FALSE(c.refused);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");
    } catch (const WholeFileError &e) {
      ASSERT_TRUE(c.refused) << e.what();
      EXPECT_EQ(e.kind(), *c.refused) << e.what();
      if (e.kind() == Kind::CannotOpen) {
        EXPECT_EQ(e.reason(), "No such file or directory");
      }
    }
  }
  fs::remove_all(dir);
}

// A pipe where pipes may bring the content is read as its writer writes
// it, and what the file was when read tells a later change.
TEST(WholeFile, AnAllowedPipeIsReadAndTheFileIdentityTellsAChange) {
  const fs::path dir = fs::temp_directory_path() /
                       ("umbrafold-whole-id-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(dir / "pipe") << "piped"; });
  const std::vector<uint8_t> piped =
      readWholeFile(dir / "pipe", 100, Pipes::Allowed);
  writer.join();
  EXPECT_EQ(std::string(piped.begin(), piped.end()), "piped");

  std::ofstream(dir / "file") << "first";
  FileIdentity identity;
  readWholeFile(dir / "file", 100, Pipes::Refused, &identity);
  EXPECT_EQ(fileIdentity(dir / "file"), identity);
  std::ofstream(dir / "file", std::ios::app) << " and more";
  EXPECT_NE(fileIdentity(dir / "file"), identity);
  EXPECT_FALSE(fileIdentity(dir / "missing"));
  fs::remove_all(dir);
}

} // namespace
} // namespace umbrafold::host
