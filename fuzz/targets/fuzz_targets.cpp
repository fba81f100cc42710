#include "fuzz/targets/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>

namespace umbrafold::fuzz {

std::span<const FuzzTarget> fuzzTargets() {
  static const FuzzTarget targets[] = {
      {"text_blocks", textBlocks}, {"binary_blocks", binaryBlocks},
      {"scene_file", sceneFile},   {"plugin_data", pluginData},
      {"gltf_import", gltfImport}, {"image_file", imageFile},
      {"module_file", moduleFile},
  };
  return targets;
}

void broken(std::string_view what) {
  std::fprintf(stderr, "broken promise: %.*s\n", int(what.size()), what.data());
  std::abort();
}

} // namespace umbrafold::fuzz
