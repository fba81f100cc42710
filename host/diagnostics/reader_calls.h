// Counts of calls into the host's readers of outside data, one count per
// reader: how the fuzzers' corpus test sees that its seeds reach each
// reader in any build, without coverage instrumentation. A count is a
// relaxed atomic add, cheap enough to stay in every build.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace umbrafold::host {

enum class ReaderCall {
  TextureBlock,       // a scene file's readable Texture block
  StoredParam,        // a variant parameter's stored data (the shader's
                      // boost, as the module's Vparam data hands it on)
  StoredTexture,      // the layers of a parameter's stored texture
  StoredImage,        // an image reference in a module's stored data
  ClassicPanelScript, // actions played on a classic panel
  FormPanelScript,    // actions played on a form (the shader's)
  LayoutCommand,      // a Layout command a module (or a test) runs
  SettingAssignment,  // a KEY=VALUE of the command line
  Count
};

void countReaderCall(ReaderCall reader);
std::uint64_t readerCalls(ReaderCall reader);
std::string_view readerCallName(ReaderCall reader);

} // namespace umbrafold::host
