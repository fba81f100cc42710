// A scene loaded for a command: a host of its own (the active host while the
// object lives), the plug-in instances of the scene made from the module
// file, and how the file was read. Warnings of the load are printed to the
// standard error as they come.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/io/edit_lock.h"
#include "host/plugins/plugin_set.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host::cli {

class CommandScene {
public:
  // Loads the scene file at path, or the built-in demo scene without one.
  // writtenTo is where the command will write the scene: when that is the
  // file at path itself, the file's edit lock is taken before it is read
  // and held while this object lives. Throws what opening the module,
  // taking the lock or loading the scene throws.
  CommandScene(const std::optional<std::string> &path,
               const std::string &modulePath,
               const std::optional<std::string> &writtenTo = std::nullopt);
  // Loads content as the scene file at path (its relative paths taken from
  // path's folder): a scene changed in memory, read back as its file would
  // be. Takes no lock.
  CommandScene(const std::string &path, const std::string &modulePath,
               std::vector<uint8_t> content);

  Host &host() { return host_; }
  Scene &scene() { return host_.scene(); }
  PluginSet &plugins() { return plugins_; }
  // The module file the plug-ins come from.
  const std::shared_ptr<const ModuleFile> &module() const { return module_; }
  const SceneLoadReport &report() const { return report_; }
  // Offers the host's ray batches ("Umbrafold Ray Batch", on by default) or
  // withdraws them, and activates a pixel filter of the module once more:
  // a module looks its services up when activated, so renders from then on
  // see the change.
  void offerRayBatches(bool offer);
  // The file's content as it was loaded; empty for the built-in scene.
  const std::vector<uint8_t> &fileBytes() const { return bytes_; }
  // The file read (the installed copy, where it was read from there); empty
  // for the built-in scene.
  const std::string &sourceFile() const { return file_; }
  // What the file was when read.
  const FileIdentity &sourceIdentity() const { return identity_; }

private:
  // Opens the module and loads bytes as the scene file file, or the
  // built-in demo without one.
  void load(const std::string &modulePath,
            const std::optional<std::string> &file, std::vector<uint8_t> bytes);

  std::optional<EditLock> lock_; // taken first, released last
  Host host_;
  std::shared_ptr<const ModuleFile> module_;
  PluginSet plugins_; // destroyed before the host its instances use
  SceneLoadReport report_;
  std::vector<uint8_t> bytes_;
  std::string file_;
  FileIdentity identity_;
};

// The folder that a copy of the scene file written to output is meant for,
// when it is another than the file's own (the copy's paths are then made
// to name the same files from there); empty when it is the same.
std::filesystem::path movedFolder(const std::string &scene,
                                  const std::string &output);

// The text of a text scene file as a command changed it, with its paths
// made to name the same files from folder (none: where it lies).
using SceneTextEdit =
    std::function<std::vector<uint8_t>(const std::filesystem::path &folder)>;

// Writes the scene a command loaded and changed to output, as every command
// writes a scene: a text file read from disk, in text mode, as edit makes
// it; else the whole scene saved anew in mode. Either way every path in the
// file (images, models, imports, texture layers' images) names the same
// file from output's folder. When output is the file that was read, it
// must still be what was read, else nothing is written. Throws
// SceneFileError.
void writeCommandScene(CommandScene &loaded, const std::string &output,
                       IoMode mode, const SceneTextEdit &edit = {});

// Prints to the standard error why the scene would show no area shadows
// (host/diagnostics/shadow_warnings.h), each cause once.
void printShadowWarnings(CommandScene &loaded,
                         const std::optional<std::string> &sceneFile,
                         bool shadowsOnly);

} // namespace umbrafold::host::cli
