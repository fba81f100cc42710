#include "host/gltf/gltf_file.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "host/gltf/gltf_import.h"
#include "host/io/whole_file.h"

namespace umbrafold::host {

namespace {

// tinygltf takes lengths as unsigned int.
constexpr std::size_t kMaxFileBytes = UINT_MAX;

std::vector<unsigned char> readBytes(const std::string &path) {
  try {
    return readWholeFile(path, kMaxFileBytes, Pipes::Allowed);
  } catch (const WholeFileError &e) {
    if (e.kind() == WholeFileError::Kind::NotAFile)
      throw GltfError(path, "not a file (a folder or a device)");
    throw GltfError(path, e.what());
  }
}

bool isBinary(std::span<const unsigned char> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
}

// Textures are not imported: keep the image records, skip decoding.
bool skipImage(tinygltf::Image *, const int, std::string *, std::string *, int,
               int, const unsigned char *, int, void *) {
  return true;
}

// tinygltf's messages end in newlines, one per problem.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      out.push_back(line);
  return out;
}

// Parses bytes; external files are found through the loader's file
// callbacks.
GltfFile parse(tinygltf::TinyGLTF &loader, std::span<const unsigned char> bytes,
               const std::string &name, const std::string &baseDir) {
  if (bytes.empty())
    throw GltfError(name, "empty file");
  if (bytes.size() > kMaxFileBytes)
    throw GltfError(name, "file too large");
  loader.SetImageLoader(skipImage, nullptr);
  GltfFile file;
  std::string err, warn;
  bool ok = false;
  try {
    const auto length = static_cast<unsigned int>(bytes.size());
    ok = isBinary(bytes)
             ? loader.LoadBinaryFromMemory(&file.model, &err, &warn,
                                           bytes.data(), length, baseDir)
             : loader.LoadASCIIFromString(
                   &file.model, &err, &warn,
                   reinterpret_cast<const char *>(bytes.data()), length,
                   baseDir);
  } catch (const std::exception &e) {
    throw GltfError(name, std::string("not a glTF file: ") + e.what());
  }
  if (!ok) {
    std::vector<std::string> problems = lines(err);
    throw GltfError(name, problems.empty() ? "not a glTF file"
                                           : "corrupt: " + problems.front());
  }
  file.warnings = lines(warn);
  return file;
}

// File callbacks for content in memory: no file exists.
bool noFileExists(const std::string &, void *) { return false; }
std::string samePath(const std::string &path, void *) { return path; }
bool noFileRead(std::vector<unsigned char> *, std::string *err,
                const std::string &path, void *) {
  if (err)
    *err += "cannot read \"" + path + "\" for content held in memory\n";
  return false;
}
bool noFileWritten(std::string *, const std::string &,
                   const std::vector<unsigned char> &, void *) {
  return false;
}

} // namespace

GltfFile readGltfFile(const std::string &path) {
  const std::vector<unsigned char> bytes = readBytes(path);
  tinygltf::TinyGLTF loader;
  return parse(loader, bytes, path,
               std::filesystem::path(path).parent_path().string());
}

GltfFile readGltfBytes(std::span<const unsigned char> bytes,
                       const std::string &name) {
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks(
      {noFileExists, samePath, noFileRead, noFileWritten, nullptr});
  return parse(loader, bytes, name, "");
}

} // namespace umbrafold::host
