/*
 * Pairs each fuzz entry's name with its function and, for four of them, with the reader calls its
 * corpus must reach; the other entries get an empty list. It also holds the shared way to report a
 * failed check: a line on stderr, then an abort.
 */
#include "fuzz/targets/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>

namespace umbrafold::fuzz {

namespace {

using host::ReaderCall;

constexpr ReaderCall kStoredShaderData[] = {
    ReaderCall::StoredParam, ReaderCall::StoredTexture, ReaderCall::StoredImage,
    ReaderCall::FormPanelScript};
constexpr ReaderCall kSceneReaders[] = {
    ReaderCall::TextureBlock, ReaderCall::StoredParam,
    ReaderCall::StoredTexture, ReaderCall::StoredImage,
    ReaderCall::FormPanelScript};
constexpr ReaderCall kPanelReaders[] = {ReaderCall::ClassicPanelScript,
                                        ReaderCall::FormPanelScript};
constexpr ReaderCall kCommandReaders[] = {ReaderCall::LayoutCommand,
                                          ReaderCall::SettingAssignment};

} // namespace

std::span<const FuzzTarget> fuzzTargets() {
  // Static because the returned span merely points at the table; the lists its rows refer to are
  // constants of this file and live as long.
  static const FuzzTarget targets[] = {
      {"text_blocks", textBlocks},
      {"binary_blocks", binaryBlocks},
      {"scene_file", sceneFile, kSceneReaders},
      {"plugin_data", pluginData, kStoredShaderData},
      {"gltf_import", gltfImport},
      {"image_file", imageFile},
      {"module_file", moduleFile},
      {"panel_actions", panelActions, kPanelReaders},
      {"command_words", commandWords, kCommandReaders},
  };
  return targets;
}

void broken(std::string_view what) {
  // A string_view need not end in a null, so the precision passes its length.
  std::fprintf(stderr, "broken promise: %.*s\n", int(what.size()), what.data());
  std::abort();
}

} // namespace umbrafold::fuzz
