// Loading a scene file: checks of the file as a whole, then the two passes
// over its Scene block (scene_passes.h).
#include <filesystem>
#include <string>
#include <vector>

#include "host/io/big_endian.h"
#include "host/io/whole_file.h"
#include "host/scenefile/scene_blocks.h"
#include "host/scenefile/scene_file.h"
#include "host/scenefile/scene_passes.h"

namespace umbrafold::host {
namespace {

const BlockList kTop{sceneblocks::kScene};

// The Scene block's start, entered; fails when the file holds none.
FilePosition enterScene(BlockReader &r, Passed passed) {
  auto start = r.enter(kTop, passed);
  if (!start)
    r.fail("no Scene block (not a scene file?)");
  return *start;
}

// A binary file is one Scene block: its length must match the file's.
void checkBinaryStructure(const std::vector<uint8_t> &bytes,
                          const std::string &source) {
  // The size test comes first: under 8 bytes, the four-byte length at offset 4 could be read past
  // the end, and size() - 8 would wrap round. A 20-byte file may declare at most 12 bytes; a
  // smaller length passes here and leaves content after the block.
  if (bytes.size() < 8 || loadBigEndian(bytes.data() + 4, 4) > bytes.size() - 8)
    throw SceneFileError(source + ": byte " + std::to_string(bytes.size()) +
                         ": the file ends inside the Scene block (truncated?)");
}

} // namespace

bool isBinarySceneFile(const std::vector<uint8_t> &bytes) {
  // The ID's highest byte is compared with the file's first byte, so the bytes must read S, C, E,
  // N. Fewer than four bytes count as text.
  const LWID id = sceneblocks::kScene.id;
  return bytes.size() >= 4 && bytes[0] == ((id >> 24) & 0xff) &&
         bytes[1] == ((id >> 16) & 0xff) && bytes[2] == ((id >> 8) & 0xff) &&
         bytes[3] == (id & 0xff);
}

SceneLoadReport loadSceneBytes(std::vector<uint8_t> bytes,
                               const std::string &sourceName,
                               const std::filesystem::path &folder,
                               Scene &scene, PluginSet &plugins,
                               const SceneLoadOptions &options) {
  SceneLoadReport report;
  report.mode = isBinarySceneFile(bytes) ? IoMode::Binary : IoMode::Text;
  // Both checks run before anything is made, so a file that fails them leaves the scene and the
  // plug-in set untouched.
  if (report.mode == IoMode::Text)
    checkTextStructure(bytes, sourceName);
  else
    checkBinaryStructure(bytes, sourceName);
  {
    // The first pass has a reader of its own, gone before the second one starts again from the
    // same bytes.
    LoadState state(report.mode, bytes);
    BlockReader r(state, bytes, sourceName, report.warnings);
    // Only this pass asks for warnings about blocks beside the Scene block; the second enters with
    // Passed::Ignore so that the same block is not reported twice.
    const FilePosition start = enterScene(r, Passed::Warn);
    report.version = readSceneModel(r, start, scene, options, folder,
                                    report.idInsertions, report.paths);
    r.leave();
    if (r.trailingContent())
      r.warn("content after the Scene block ignored", r.here());
  }
  LoadState state(report.mode, bytes);
  BlockReader r(state, bytes, sourceName, report.warnings);
  enterScene(r, Passed::Ignore);
  // Plug-in blocks are read only now, when readSceneModel has made the items, whatever the order
  // in the file.
  readScenePlugins(r, scene, plugins, options, folder, report);
  r.leave();
  return report;
}

std::vector<uint8_t> readSceneFile(const std::filesystem::path &path,
                                   FileIdentity *identity) {
  // A pipe may bring a scene, within the size limit.
  try {
    return readWholeFile(path, kMaxSceneFileBytes, Pipes::Allowed, identity);
  } catch (const WholeFileError &e) {
    using Kind = WholeFileError::Kind;
    std::string why;
    switch (e.kind()) {
    case Kind::NotAFile:
      why = "not a scene file (a folder or a device)";
      break;
    case Kind::CannotOpen:
      why = "cannot open the scene file (" + e.reason() + ")";
      break;
    case Kind::TooLarge:
      // The shift turns bytes into MiB: 2^30 becomes 1024.
      why = "larger than " + std::to_string(kMaxSceneFileBytes >> 20) +
            " MiB, the most a scene file may hold";
      break;
    case Kind::CannotRead:
      why = "cannot read the scene file (" + e.reason() + ")";
      break;
    }
    throw SceneFileError(path.string() + ": " + why);
  }
}

SceneLoadReport loadScene(const std::filesystem::path &path, Scene &scene,
                          PluginSet &plugins, const SceneLoadOptions &options) {
  // A bare file name has no parent path; made absolute first, it yields the current folder,
  // against which relative paths are resolved.
  const auto folder = std::filesystem::absolute(path).parent_path();
  SceneLoadReport report = loadSceneBytes(readSceneFile(path), path.string(),
                                          folder, scene, plugins, options);
  // Set here only after a load that did not throw.
  scene.fileName = path.string();
  return report;
}

} // namespace umbrafold::host
