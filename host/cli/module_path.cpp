/*
 * Finds the module and installed scenes from the place of the running executable, not from the
 * current folder or PATH. The file system calls report through an error_code, so a failed lookup
 * leads to the next choice instead of an exception.
 */
#include "host/cli/module_path.h"

#include <filesystem>
#include <system_error>

namespace umbrafold::host::cli {

namespace {

namespace fs = std::filesystem;

// The folder the running tool lies in; empty when it cannot be told.
fs::path toolFolder() {
  // The link names the real executable, so a tool started through a symbolic link is still located
  // in its own folder.
  std::error_code error;
  const fs::path tool = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : tool.parent_path();
}

} // namespace

std::optional<std::string> installedSceneFile(const std::string &path) {
  std::error_code error;
  const fs::path given(path);
  const fs::path folder = toolFolder();
  // A file found from the current folder wins over an installed one of the same name.
  if (given.is_absolute() || fs::exists(given, error) || folder.empty())
    return std::nullopt;
  const fs::path installed =
      folder.parent_path() / "share" / "umbrafold" / given;
  if (!fs::is_regular_file(installed, error))
    return std::nullopt;
  return installed.string();
}

std::string defaultModulePath() {
  std::error_code error;
  const fs::path tool = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path folder = tool.parent_path();
    // For /opt/u/bin/umbrafold this tries /opt/u/bin first, then /opt/u/lib/umbrafold.
    for (const fs::path &candidate :
         {folder / kModuleFileName,
          folder.parent_path() / "lib" / "umbrafold" / kModuleFileName})
      if (fs::is_regular_file(candidate, error))
        return candidate.string();
  }
  return UMBRAFOLD_DEFAULT_MODULE;
}

} // namespace umbrafold::host::cli
