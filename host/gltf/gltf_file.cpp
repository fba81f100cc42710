#include "host/gltf/gltf_file.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "host/gltf/gltf_import.h"
#include "host/io/whole_file.h"

namespace umbrafold::host {

namespace {

// A model and each file it names (buffers, images) is read whole, and only
// from a regular file up to this size: meshes the host renders fit in far
// less, and a larger file is a mistake that would take all the memory
// there is. (tinygltf takes lengths as unsigned int, which this is within.)
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;
static_assert(kMaxFileBytes <= UINT_MAX);

std::vector<unsigned char> readBytes(const std::string &path) {
  try {
    return readWholeFile(path, kMaxFileBytes, Pipes::Refused);
  } catch (const WholeFileError &e) {
    throw GltfError(path, whyUnreadable(e, kMaxFileBytes));
  }
}

// Whether a file a model names exists; tinygltf's own test opens it, which
// waits for ever on a pipe with no writer.
bool referencedFileExists(const std::string &path, void *) {
  return ::access(path.c_str(), F_OK) == 0;
}

// tinygltf's reader of the files a model names, with the same checks as the
// model file's own.
bool readReferencedFile(std::vector<unsigned char> *out, std::string *err,
                        const std::string &path, void *) {
  try {
    *out = readWholeFile(path, kMaxFileBytes, Pipes::Refused);
    return true;
  } catch (const WholeFileError &e) {
    if (err)
      *err += "\"" + path + "\": " + whyUnreadable(e, kMaxFileBytes) + "\n";
    return false;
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
  loader.SetFsCallbacks({referencedFileExists, tinygltf::ExpandFilePath,
                         readReferencedFile, tinygltf::WriteWholeFile,
                         nullptr});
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
