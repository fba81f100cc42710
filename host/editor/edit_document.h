// The scene open in the editor: loaded as the other commands load it, its
// plug-ins' panels opened the way `umbrafold panel` opens them, the shader
// utility run on it as `umbrafold shader-util` runs it, every change kept
// for undo and redo, and saved in the form the file had (text or binary).
//
// An edit that adds or takes away plug-ins is kept as the scene file's
// bytes before and after; undoing or redoing it loads the scene again from
// them, which makes a new host, scene and plug-ins: whatever pointed into
// the old ones is dropped when sceneLoads() grows.
//
// Nothing here may run while a render of the scene is going on: the editor
// stops its render first (host/editor/progressive_render.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/command_scene.h"
#include "host/cli/shader_utility.h"
#include "host/editor/edit_history.h"
#include "host/panels/panel_script.h"
#include "host/panels/panel_view.h"

namespace umbrafold::host::editor {

// A plug-in with a panel: its name as `umbrafold panel` takes it
// ("Render", "surface.Ground") and its instance.
struct PanelTarget {
  std::string name;
  PluginInstance *instance = nullptr;
};

class EditDocument {
public:
  // Loads the scene file, or the built-in demo scene without one. Throws
  // what loading throws.
  EditDocument(const std::optional<std::string> &path,
               const std::string &modulePath);

  Host &host() { return loaded_->host(); }
  Scene &scene() { return loaded_->scene(); }
  PluginSet &plugins() { return loaded_->plugins(); }
  cli::CommandScene &loaded() { return *loaded_; }
  // The file being edited; none for the built-in demo scene.
  const std::optional<std::string> &path() const { return path_; }
  std::string title() const;

  // The pixel filters, then the surfaces' shaders.
  std::vector<PanelTarget> targets();
  // The instance of a target named as `umbrafold panel` names it; throws
  // std::runtime_error naming what there is.
  PluginInstance &target(const std::string &name);

  // Opens the instance's panel, plays script (ending with ok or cancel) and
  // returns the panel's view at its close. When the stored data changed,
  // the change is kept as an edit described by what, and changed is set.
  // Throws PanelScriptError when an action cannot be done; the data then
  // stay as they were.
  PanelView play(PluginInstance &instance, const PanelScript &script,
                 const std::string &what, bool *changed = nullptr);

  // Runs the module's shader utility with choices on the objects the
  // scene's selection holds (all of them when none is selected; the
  // selection is kept), as `umbrafold shader-util` runs it, and keeps the
  // change as an edit. Needs the scene's own file. Throws
  // std::runtime_error naming what failed (a command the host refused);
  // the scene then stays as it was. Returns the Layout commands issued.
  std::vector<LayoutCommands::Record>
  runShaderUtility(const cli::ShaderUtilityChoices &choices);

  // Take back or make again the last edit; false when there is none.
  bool undo();
  bool redo();
  const EditHistory &history() const { return history_; }
  // Grows with every change of stored data: an edit, an undo, a redo.
  uint64_t version() const { return version_; }
  // Grows each time the scene is loaded again (a whole-scene edit, its
  // undo or redo).
  uint64_t sceneLoads() const { return sceneLoads_; }

  // True when the scene differs from the file as last saved or loaded.
  bool unsaved();
  // Writes the scene to path in the form it was loaded in: a text file
  // with only the changed plug-ins' data rewritten (byte for byte the
  // file loaded when nothing changed), a binary file anew.
  void save(const std::string &path);

private:
  std::vector<PluginInstance *> instances();
  // The instances whose data differ from those loaded.
  std::vector<PluginInstance *> changedSinceLoad();
  // The target name of an instance with a panel.
  std::string targetName(const PluginInstance &instance);
  // The scene file's content as it would be written to a file in folder
  // (none: the scene's own folder).
  std::vector<uint8_t> fileContent(const std::filesystem::path &folder);
  // Loads the scene again from content, as its own file, keeping the
  // selection.
  void reload(std::vector<uint8_t> content);
  void noteLoaded();

  std::optional<std::string> path_;
  std::string modulePath_;
  std::unique_ptr<cli::CommandScene> loaded_;
  // The scene's file as the editor last read or wrote it; none for the
  // built-in scene.
  std::optional<FileIdentity> onDisk_;
  EditHistory history_;
  uint64_t version_ = 0, sceneLoads_ = 0;
  std::vector<std::pair<PluginInstance *, StoredData>> loadedData_;
  std::vector<uint8_t> savedContent_; // the scene's file as last saved
};

} // namespace umbrafold::host::editor
