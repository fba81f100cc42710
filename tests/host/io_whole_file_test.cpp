// Reading input files whole: what is refused before reading, and the size
// limit at its edge.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

} // namespace
} // namespace umbrafold::host
