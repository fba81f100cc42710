// The host's scene file: a whole scene and the stored data of every plug-in
// instance, as one "Scene" block in the host's block format, text or binary.
//
// The text form is meant to be written by hand as well:
//
//   { Scene
//     { Version 1 }
//     { Settings { FrameSize 320 240 } { Antialiasing 1 } }
//     { Surface "Ground" { Color 0.6 0.6 0.6 }
//       { Shader "Mav_Umbrafold:Shader" }            # stored data optional
//     }
//     { Light "Lamp" { Type 1 } { Key 0 { Position 0 4 0 } } }
//     { Object "Ground" { Plane 40 40 "Ground" } }
//     { PixelFilter "Mav_Umbrafold:Render"
//       { Data ... }                                 # what its save wrote
//     }
//   }
//
// Every value block is optional and keeps the scene model's default when
// absent. Items refer to each other by name (the first item of a name).
// Saving writes explicit geometry; loading also takes built-in primitives
// (Plane, Box, Sphere, Cylinder), "Model" references inside an object
// (the file's meshes merged into that object), and top-level "Import"
// blocks (the file's mesh nodes as objects, with its cameras and lights
// unless { Cameras 0 } or { Lights 0 } say otherwise), both through the
// installed importers (model_importer.h).
//
// Plug-in data: the "Data" block of a shader or pixel filter holds exactly
// what the instance's save callback wrote; on load the instance's load
// callback reads it from inside that block, and the block is ended whatever
// it read, so a corrupt or newer block never disturbs the rest of the file.
//
// Loading creates items, surfaces, images and instances in the given scene
// and plug-in set, which should be fresh: on an error they may hold part of
// the file. Plug-in data is loaded after every item exists, whatever the
// order in the file. Unknown blocks are skipped with a warning; malformed
// input throws SceneFileError naming the file and the line (text) or byte
// offset (binary).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/images/image_list.h"
#include "host/io/block_state.h"
#include "host/io/whole_file.h"
#include "host/loader/module_file.h"
#include "host/plugins/plugin_set.h"
#include "host/scene/scene.h"

namespace umbrafold::host {

// The format version written; files of a later version load with a warning.
inline constexpr int kSceneFileVersion = 1;

class SceneFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Writes the Scene block into out. Images of the list that came from files
// are written as references, relative to folder when they lie inside it.
// Shaders that the plug-in set does not hold are not written.
void writeScene(SaveState &out, const Scene &scene, const PluginSet &plugins,
                const ImageList *images = nullptr,
                const std::filesystem::path &folder = {});

// The bytes of a whole scene file in that mode.
std::vector<uint8_t> sceneFileBytes(IoMode mode, const Scene &scene,
                                    const PluginSet &plugins,
                                    const ImageList *images = nullptr,
                                    const std::filesystem::path &folder = {});

// Writes a scene file. The file is replaced as a whole: a failed write
// leaves the one before untouched. Throws SceneFileError when the file
// cannot be written.
void saveScene(const std::filesystem::path &path, IoMode mode,
               const Scene &scene, const PluginSet &plugins,
               const ImageList *images = nullptr);

struct SceneLoadOptions {
  // Makes the plug-in instances; without one, a file that names a plug-in
  // is refused.
  std::shared_ptr<const ModuleFile> module;
  // Receives the images the file references; without a list they are
  // skipped with a warning.
  ImageList *images = nullptr;
  // The global function instances are created with; null: the active
  // host's.
  GlobalFunc *global = nullptr;
};

// Where a plug-in instance's block lies in a text scene file: its content
// after the server name, up to the brace that closes it (not included), and
// the brace that opens it; the braces of its (first) Data block, and
// whether it holds Texture blocks, which a rewrite keeps as written.
struct PluginBlockSpan {
  const PluginInstance *instance = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t open = 0;
  std::optional<std::pair<std::size_t, std::size_t>> data{};
  bool textures = false;
};

// Where a Surface block of a text scene file closes: its closing brace.
struct SurfaceBlockEnd {
  std::string surface;
  std::size_t close = 0;
};

// A file path in a text scene file: where its string lies, and the file it
// names.
struct PathReference {
  std::size_t begin = 0, end = 0;
  std::filesystem::path file; // absolute
};

// Text to insert into a text scene file at offset.
struct TextInsertion {
  std::size_t offset = 0;
  std::string text;
};

struct SceneLoadReport {
  IoMode mode = IoMode::Text;
  int version = 0;
  // Parts skipped or left unread, each naming the file and the position.
  std::vector<std::string> warnings;
  // Text form only: every plug-in instance's block, in file order.
  std::vector<PluginBlockSpan> pluginBlocks;
  // Text form only: every Surface block, in file order, and the brace that
  // closes the Scene block; where blocks are added in place.
  std::vector<SurfaceBlockEnd> surfaceBlocks;
  std::size_t sceneClose = 0;
  // Text form only: the ID blocks that items without one would need to
  // keep the IDs this load gave them, in file order. rewritePluginData
  // inserts them, so that stored settings stay with their items.
  std::vector<TextInsertion> idInsertions;
  // Text form only: the paths of Image, Model and Import blocks, and of the
  // image files that texture layers name.
  std::vector<PathReference> paths;
};

// Loads a scene file, binary or text (told apart by its first bytes).
// Relative image paths are taken from the file's folder. Sets the scene's
// fileName to path.
SceneLoadReport loadScene(const std::filesystem::path &path, Scene &scene,
                          PluginSet &plugins, const SceneLoadOptions &options);

// The most a scene file may hold: meshes are inlined, but a larger file is
// more likely a mistake (or a device) than a scene.
constexpr size_t kMaxSceneFileBytes = size_t(1) << 30;

// The content of the scene file at path, and with identity what the file
// was when read. Throws SceneFileError when it cannot be read, is a folder
// or a device, or holds more than kMaxSceneFileBytes.
std::vector<uint8_t> readSceneFile(const std::filesystem::path &path,
                                   FileIdentity *identity = nullptr);

// Loads scene file content; sourceName stands for the file in messages and
// folder resolves relative image paths.
SceneLoadReport loadSceneBytes(std::vector<uint8_t> bytes,
                               const std::string &sourceName,
                               const std::filesystem::path &folder,
                               Scene &scene, PluginSet &plugins,
                               const SceneLoadOptions &options);

// The content of a text scene file, loaded with report, with the stored
// data of the changed instances written afresh by their save callbacks and
// the report's ID blocks inserted; everything else stays as it was. Comment
// lines inside a rewritten Data block stay before the line they stood
// before, and a comment after a value stays on that value's line, lines
// counted from the block's start.
//
// A changed instance's Texture blocks are kept as written (with their
// comments); only its Data block is written afresh (or added).
//
// With folder, the file is meant for that folder: the paths of Image, Model
// and Import blocks and of texture layers' image files are written relative
// to it (absolute when they lie outside it), so that they name the same
// files from there.
std::vector<uint8_t>
rewritePluginData(const std::vector<uint8_t> &original,
                  const SceneLoadReport &report,
                  std::span<PluginInstance *const> changed,
                  const std::filesystem::path &folder = {});

// A shader instance that a surface gained after the file was loaded.
struct AddedShader {
  std::string surface;
  PluginInstance *instance = nullptr;
};

// The content of a text scene file, loaded with report, with shader blocks
// added and removed in place: an added shader goes at the end of its
// surface's last Surface block (a surface without one gets a block of its
// own at the end of the Scene block), a removed one's block is taken out
// (with its line, when nothing else stands on it). Everything else stays as
// it was, with the report's ID blocks inserted and, with folder, the paths
// made to fit there, as rewritePluginData does.
std::vector<uint8_t>
rewriteShaderBlocks(const std::vector<uint8_t> &original,
                    const SceneLoadReport &report,
                    std::span<const AddedShader> added,
                    std::span<const PluginInstance *const> removed,
                    const std::filesystem::path &folder = {});

// A path as a scene file in folder holds it: relative to folder when the
// file lies inside it, else absolute.
std::string storedPath(const std::filesystem::path &file,
                       const std::filesystem::path &folder);

// Replaces the file at path with bytes as a whole (through a temporary file
// beside it); with unchangedSince, only when the file is still what it was
// then. Throws SceneFileError when it cannot.
void replaceFile(const std::filesystem::path &path,
                 const std::vector<uint8_t> &bytes,
                 const FileIdentity *unchangedSince = nullptr);

// True when content starts the way a binary scene file does.
bool isBinarySceneFile(const std::vector<uint8_t> &bytes);

} // namespace umbrafold::host
