// A scene loaded for a command: a host of its own (the active host while the
// object lives), the plug-in instances of the scene made from the module
// file, and how the file was read. Warnings of the load are printed to the
// standard error as they come.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/plugins/plugin_set.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host::cli {

class CommandScene {
public:
  // Loads the scene file at path, or the built-in demo scene without one.
  // Throws what opening the module or loading the scene throws.
  CommandScene(const std::optional<std::string> &path,
               const std::string &modulePath);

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

private:
  Host host_;
  std::shared_ptr<const ModuleFile> module_;
  PluginSet plugins_; // destroyed before the host its instances use
  SceneLoadReport report_;
  std::vector<uint8_t> bytes_;
};

// The folder that a copy of the scene file written to output is meant for,
// when it is another than the file's own (the copy's paths are then made
// to name the same files from there); empty when it is the same.
std::filesystem::path movedFolder(const std::string &scene,
                                  const std::string &output);

// Prints to the standard error why the scene would show no area shadows
// (host/diagnostics/shadow_warnings.h), each cause once.
void printShadowWarnings(CommandScene &loaded,
                         const std::optional<std::string> &sceneFile,
                         bool shadowsOnly);

} // namespace umbrafold::host::cli
