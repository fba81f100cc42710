// The repository's folder, for tests that read the files it ships.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace umbrafold::testing {

inline std::filesystem::path sourceDir() {
  if (const char *dir = std::getenv("UMBRAFOLD_SOURCE_DIR"))
    return dir;
  const auto here = std::filesystem::path(__FILE__).lexically_normal();
  return here.parent_path().parent_path().parent_path();
}

inline std::vector<uint8_t> fileBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace umbrafold::testing
