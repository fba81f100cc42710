#include "host/cli/module_path.h"

#include <filesystem>
#include <system_error>

namespace umbrafold::host::cli {

std::string defaultModulePath() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path tool = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path folder = tool.parent_path();
    for (const fs::path &candidate :
         {folder / kModuleFileName,
          folder.parent_path() / "lib" / "umbrafold" / kModuleFileName})
      if (fs::is_regular_file(candidate, error))
        return candidate.string();
  }
  return UMBRAFOLD_DEFAULT_MODULE;
}

} // namespace umbrafold::host::cli
