// Loading a scene file: checks of the file as a whole, then the two passes
// over its Scene block (scene_passes.h).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/io/big_endian.h"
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
  if (bytes.size() < 8 || loadBigEndian(bytes.data() + 4, 4) > bytes.size() - 8)
    throw SceneFileError(source + ": byte " + std::to_string(bytes.size()) +
                         ": the file ends inside the Scene block (truncated?)");
}

} // namespace

bool isBinarySceneFile(const std::vector<uint8_t> &bytes) {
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
  if (report.mode == IoMode::Text)
    checkTextStructure(bytes, sourceName);
  else
    checkBinaryStructure(bytes, sourceName);
  {
    LoadState state(report.mode, bytes);
    BlockReader r(state, bytes, sourceName, report.warnings);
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
  readScenePlugins(r, scene, plugins, options, folder, report.pluginBlocks);
  r.leave();
  return report;
}

std::vector<uint8_t> readSceneFile(const std::filesystem::path &path) {
  // A device such as /dev/zero would deliver without end; a pipe may still
  // bring a scene, within the size limit.
  std::error_code error;
  const auto type = std::filesystem::status(path, error).type();
  using Type = std::filesystem::file_type;
  if (type == Type::directory || type == Type::character || type == Type::block)
    throw SceneFileError(path.string() +
                         ": not a scene file (a folder or a device)");
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw SceneFileError(path.string() + ": cannot open the scene file");
  std::vector<uint8_t> bytes;
  char chunk[1 << 16];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    if (bytes.size() + size_t(file.gcount()) > kMaxSceneFileBytes)
      throw SceneFileError(path.string() + ": larger than " +
                           std::to_string(kMaxSceneFileBytes >> 20) +
                           " MiB, the most a scene file may hold");
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
  }
  if (file.bad())
    throw SceneFileError(path.string() + ": cannot read the scene file");
  return bytes;
}

SceneLoadReport loadScene(const std::filesystem::path &path, Scene &scene,
                          PluginSet &plugins, const SceneLoadOptions &options) {
  const auto folder = std::filesystem::absolute(path).parent_path();
  SceneLoadReport report = loadSceneBytes(readSceneFile(path), path.string(),
                                          folder, scene, plugins, options);
  scene.fileName = path.string();
  return report;
}

} // namespace umbrafold::host
