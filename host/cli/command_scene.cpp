/*
 * Loads a scene into a host of its own for one command and writes the changed scene back. The
 * constructor that reads a file settles which file that is, locks it if it is also the output, and
 * records its identity while reading. Both constructors end in load, which activates the host,
 * opens the module and fills the scene. writeCommandScene later hands the recorded identity to the
 * replacement when source and output are one file.
 */
#include "host/cli/command_scene.h"

#include <cstdio>
#include <stdexcept>

#include "host/cli/module_path.h"
#include "host/cli/scene_source.h"
#include "host/diagnostics/shadow_warnings.h"
#include "hostapi/handler.h"
#include "hostapi/ray_batch.h"

namespace umbrafold::host::cli {

namespace {

namespace fs = std::filesystem;

// Whether a and b name one file (through links, or other names).
bool sameFile(const std::string &a, const std::string &b) {
  // With an error code, a path that does not exist gives false and no exception, so an output yet
  // to be created counts as another file.
  std::error_code error;
  return fs::equivalent(a, b, error);
}

void printLoadWarnings(const SceneLoadReport &report) {
  for (const std::string &w : report.warnings)
    std::fprintf(stderr, "umbrafold: warning: %s\n", w.c_str());
}

} // namespace

// From /a/s.scene to /a/t.scene the result is empty; to /b/t.scene it is /b. The folders are
// compared as path text, so one folder spelled in two ways, through a link for instance, counts as
// moved.
fs::path movedFolder(const std::string &source, const std::string &output) {
  const fs::path outFolder = fs::absolute(output).parent_path();
  return outFolder == fs::absolute(source).parent_path() ? fs::path()
                                                         : outFolder;
}

CommandScene::CommandScene(const std::optional<std::string> &path,
                           const std::string &modulePath,
                           const std::optional<std::string> &writtenTo) {
  // The file read: the one named, or the installed copy of a scene that
  // is not there. Written over, it is locked before it is read.
  std::optional<std::string> read = path;
  if (path)
    if (const auto installed = installedSceneFile(*path)) {
      std::fprintf(stderr, "umbrafold: reading the installed %s\n",
                   installed->c_str());
      read = *installed;
    }
  // The comparison uses the file really read: if the installed copy was chosen, writing to the
  // path the user named takes no lock unless both are one file.
  if (read && writtenTo && sameFile(*read, *writtenTo))
    lock_.emplace(*writtenTo);
  if (read) {
    std::vector<uint8_t> bytes = readSceneFile(*read, &identity_);
    load(modulePath, *read, std::move(bytes));
  } else {
    load(modulePath, std::nullopt, {});
  }
}

CommandScene::CommandScene(const std::string &path,
                           const std::string &modulePath,
                           std::vector<uint8_t> content) {
  load(modulePath, path, std::move(content));
}

void CommandScene::load(const std::string &modulePath,
                        const std::optional<std::string> &file,
                        std::vector<uint8_t> bytes) {
  host_.activate();
  module_ = ModuleFile::open(modulePath);
  SceneLoadOptions options{module_, &host_.images(), nullptr};
  if (file) {
    // Copied before the move below gives the bytes away; writeCommandScene edits this copy.
    bytes_ = bytes;
    file_ = *file;
    report_ = loadCommandLineSceneFile(*file, std::move(bytes), host_.scene(),
                                       plugins_, options);
  } else {
    report_ =
        loadCommandLineScene(std::nullopt, host_.scene(), plugins_, options);
  }
  printLoadWarnings(report_);
}

void CommandScene::offerRayBatches(bool offer) {
  if (offer)
    host_.services().enable(UMBRAFOLD_RAYBATCH_GLOBAL);
  else
    host_.services().disable(UMBRAFOLD_RAYBATCH_GLOBAL);
  for (const ServerInfo &server : module_->servers()) {
    // One pixel filter is enough, so the loop returns after the first. Its handler is thrown away,
    // since only the activation matters; a module without a pixel filter is not activated again.
    if (server.className != LWPIXELFILTER_HCLASS)
      continue;
    LWPixelFilterHandler scratch{};
    if (module_->activate(server.className, server.name, LWPIXELFILTER_VERSION,
                          host_.globalFunction(), &scratch) != AFUNC_OK)
      throw std::runtime_error("cannot activate " + server.name + " of " +
                               module_->path() + " again");
    return;
  }
}

void writeCommandScene(CommandScene &loaded, const std::string &output,
                       IoMode mode, const SceneTextEdit &edit) {
  const std::string &source = loaded.sourceFile();
  const bool inPlace = !source.empty() && sameFile(source, output);
  std::vector<uint8_t> bytes;
  // An edit needs text on both sides and content that came from a file. The built-in scene has no
  // file bytes, so it is saved anew even in text mode.
  if (edit && mode == IoMode::Text && loaded.report().mode == IoMode::Text &&
      !loaded.fileBytes().empty())
    bytes = edit(movedFolder(source, output));
  else
    bytes = sceneFileBytes(mode, loaded.scene(), loaded.plugins(),
                           &loaded.host().images(),
                           fs::absolute(output).parent_path());
  replaceFile(output, bytes, inPlace ? &loaded.sourceIdentity() : nullptr);
}

void printShadowWarnings(CommandScene &loaded,
                         const std::optional<std::string> &sceneFile,
                         bool shadowsOnly) {
  ShadowCheckOptions options;
  options.shadowsOnly = shadowsOnly;
  if (sceneFile)
    options.sceneName = *sceneFile;
  for (const ShadowWarning &w :
       areaShadowWarnings(loaded.host(), loaded.plugins(), options))
    std::fprintf(stderr, "umbrafold: warning: %s\n", w.message.c_str());
}

} // namespace umbrafold::host::cli
