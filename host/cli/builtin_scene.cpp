/*
 * Finds files by exact name in a table compiled into the tool and hands out views of their bytes.
 * The lookup for a folder turns a path into a name relative to it, while the demo scene is copied
 * into a vector, empty if the table lacks it.
 */
#include "host/cli/builtin_scene.h"

namespace umbrafold::host::cli {

std::optional<std::span<const uint8_t>> builtinFile(std::string_view name) {
  for (const BuiltinFile &file : builtinFiles())
    if (file.name == name)
      return file.bytes;
  return std::nullopt;
}

FileBytesLookup builtinFilesUnder(const std::filesystem::path &folder) {
  return [folder](const std::filesystem::path &file)
             -> std::optional<std::span<const uint8_t>> {
    const std::filesystem::path relative =
        file.lexically_normal().lexically_relative(folder);
    // Under folder /a, /a/x/../b.png is looked up as b.png; /c/b.png becomes ../c/b.png, lies
    // outside and is refused.
    if (relative.empty() || *relative.begin() == "..")
      return std::nullopt;
    return builtinFile(relative.generic_string());
  };
}

std::vector<uint8_t> builtinDemoScene() {
  const auto bytes = builtinFile("demo.scene");
  return bytes ? std::vector<uint8_t>(bytes->begin(), bytes->end())
               : std::vector<uint8_t>{};
}

} // namespace umbrafold::host::cli
