/*
 * Keeps the open scene and makes its edits undoable by comparing snapshots. A panel edit compares
 * one instance's stored data before and after. A shader utility run compares the whole file's
 * bytes and puts the result in place through reload(). loadedData_ is taken at each load and tells
 * fileContent() which plug-ins to rewrite, while savedContent_ is what unsaved() compares with.
 * Instance pointers last only until the next reload, so the history refers to plug-ins by name.
 */
#include "host/editor/edit_document.h"

#include <filesystem>

#include "host/cli/panel_targets.h"
#include "host/panels/instance_panels.h"
#include "host/panels/panel_host.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::editor {

EditDocument::EditDocument(const std::optional<std::string> &path,
                           const std::string &modulePath)
    : path_(path), modulePath_(modulePath),
      loaded_(std::make_unique<cli::CommandScene>(path, modulePath)) {
  // The built-in scene has no source file: onDisk_ stays empty.
  if (!loaded_->sourceFile().empty())
    onDisk_ = loaded_->sourceIdentity();
  noteLoaded();
  // The baseline is what the editor would write, not the bytes it read, so a binary file that is
  // written differently does not count as unsaved at once.
  savedContent_ = fileContent({});
}

// Must follow every load: the pointers kept from the scene before would dangle.
void EditDocument::noteLoaded() {
  loadedData_.clear();
  for (PluginInstance *instance : instances())
    loadedData_.emplace_back(instance, storedData(*instance));
}

std::string EditDocument::title() const {
  return path_ ? *path_ : std::string("the built-in demo scene");
}

std::vector<PluginInstance *> EditDocument::instances() {
  std::vector<PluginInstance *> all;
  for (const PanelTarget &t : targets())
    all.push_back(t.instance);
  return all;
}

// A surface is listed with its first shader only, and not at all without one.
std::vector<PanelTarget> EditDocument::targets() {
  std::vector<PanelTarget> list;
  for (const auto &[name, filter] : namedPixelFilters(plugins()))
    list.push_back({name, filter});
  for (const Surface &s : scene().surfaces()) {
    const auto shaders = plugins().shadersOf(s);
    if (!shaders.empty())
      list.push_back({"surface." + s.name, shaders.front()});
  }
  return list;
}

PluginInstance &EditDocument::target(const std::string &name) {
  return cli::panelTarget(plugins(), scene(), name);
}

// The data decide whether there was an edit: setting a value to what it already was adds nothing
// to the history, so the edits that can be redone stay.
PanelView EditDocument::play(PluginInstance &instance,
                             const PanelScript &script, const std::string &what,
                             bool *changed) {
  StoredData before = storedData(instance);
  PanelView view;
  try {
    view = openInstancePanel(host(), instance, script);
  } catch (...) {
    // Actions played before the one that failed may already have changed the data.
    restoreStoredData(instance, before);
    throw;
  }
  StoredData after = storedData(instance);
  const bool differs = after != before;
  if (differs) {
    history_.push({targetName(instance), std::move(before), std::move(after),
                   false, what});
    ++version_;
  }
  if (changed)
    *changed = differs;
  return view;
}

// Looks the instance up by address and throws for one that targets() does not list.
std::string EditDocument::targetName(const PluginInstance &instance) {
  for (const PanelTarget &t : targets())
    if (t.instance == &instance)
      return t.name;
  throw std::runtime_error("the plug-in instance has no panel in the editor");
}

std::vector<LayoutCommands::Record>
EditDocument::runShaderUtility(const cli::ShaderUtilityChoices &asked) {
  if (!path_)
    throw std::runtime_error("the built-in demo scene has no file of its own "
                             "for the shader utility to rewrite: save it to a "
                             "file first");
  const std::vector<uint8_t> before = fileContent({});
  // The utility rewrites the file as it was loaded: the scene as it stands
  // is loaded first when panel edits changed it since.
  if (!changedSinceLoad().empty())
    reload(before);
  cli::ShaderUtilityChoices choices = asked;
  // Taken from the scene's selection, whatever the caller set.
  choices.selectedOnly = !panelsOf(host()).selection().empty();
  const cli::ShaderUtilityRun run = cli::runShaderUtility(*loaded_, choices);
  if (run.refused) {
    // Commands accepted before or after a refused one have already changed the scene; loading the
    // bytes from before drops them all.
    reload(before);
    std::string refused;
    for (const LayoutCommands::Record &r : run.log)
      if (!r.accepted)
        refused += "\n  " + r.command + ": " + r.message;
    throw std::runtime_error(
        std::to_string(run.refused) +
        " command(s) refused, the scene is unchanged:" + refused);
  }
  std::vector<uint8_t> after =
      loaded_->report().mode == IoMode::Text && !loaded_->fileBytes().empty()
          ? run.text({})
          : fileContent({});
  // A run that changes nothing leaves no edit. The scene is loaded before the edit is kept, so a
  // result that fails to load adds nothing to the history; reload() gets a copy because after is
  // moved from below.
  if (after != before) {
    reload(after);
    history_.push({"", before, std::move(after), true,
                   std::string("shader utility: ") +
                       (choices.remove ? "remove" : "apply") +
                       (choices.selectedOnly ? " on the selection" : "")});
    ++version_;
  }
  return run.log;
}

// The new scene is built completely before the old one is let go, so a load that throws leaves the
// document as it was. savedContent_ is not touched: unsaved() goes on comparing with the file as
// saved.
void EditDocument::reload(std::vector<uint8_t> content) {
  // Copied out now, because the old host is destroyed when loaded_ is replaced.
  const std::vector<LWItemID> selected = panelsOf(host()).selection();
  auto next = std::make_unique<cli::CommandScene>(
      loaded_->sourceFile(), modulePath_, std::move(content));
  loaded_ = std::move(next);
  loaded_->host().activate();
  panelsOf(host()).select(selected);
  noteLoaded();
  ++sceneLoads_;
}

// The target is looked up by name in the scene as it is now, so an edit made before a reload
// reaches the new instance.
bool EditDocument::undo() {
  const Edit *edit = history_.undo();
  if (edit) {
    if (edit->wholeScene)
      reload(edit->before);
    else
      restoreStoredData(target(edit->target), edit->before);
    ++version_;
  }
  return edit != nullptr;
}

bool EditDocument::redo() {
  const Edit *edit = history_.redo();
  if (edit) {
    if (edit->wholeScene)
      reload(edit->after);
    else
      restoreStoredData(target(edit->target), edit->after);
    ++version_;
  }
  return edit != nullptr;
}

// Compares content, not versions: an edit that is then undone leaves nothing unsaved. Each call
// builds the whole file content.
bool EditDocument::unsaved() { return fileContent({}) != savedContent_; }

// Compares with the load, not the last save, because fileContent() starts from the bytes as
// loaded: a plug-in saved earlier must stay listed or its edit would be missing from the next
// save.
std::vector<PluginInstance *> EditDocument::changedSinceLoad() {
  std::vector<PluginInstance *> differing;
  for (const auto &[instance, data] : loadedData_)
    if (storedData(*instance) != data)
      differing.push_back(instance);
  return differing;
}

std::vector<uint8_t>
EditDocument::fileContent(const std::filesystem::path &folder) {
  const SceneLoadReport &report = loaded_->report();
  const std::vector<uint8_t> &original = loaded_->fileBytes();
  const std::vector<PluginInstance *> changed = changedSinceLoad();
  // A text file: only the changed plug-ins' data rewritten, and nothing at
  // all when nothing changed (the file as it was, whatever its blocks
  // lack).
  if (report.mode == IoMode::Text && !original.empty())
    return changed.empty() && folder.empty()
               ? original
               : rewritePluginData(original, report, changed, folder);
  const std::string &source = loaded_->sourceFile();
  // The built-in scene has no folder of its own, so the current directory stands in.
  std::filesystem::path own =
      source.empty() ? std::filesystem::current_path()
                     : std::filesystem::absolute(source).parent_path();
  return sceneFileBytes(report.mode, scene(), plugins(), &host().images(),
                        folder.empty() ? own : folder);
}

void EditDocument::save(const std::string &output) {
  const std::string &source = loaded_->sourceFile();
  const std::filesystem::path folder =
      source.empty() ? std::filesystem::absolute(output).parent_path()
                     : cli::movedFolder(source, output);
  // Saved over its own file, the scene must still be what the editor last
  // read or wrote there: another program's change is refused, not lost.
  std::error_code error;
  // Asks whether both paths lead to the same file, however they are spelled. A failure, as when
  // output does not exist yet, sets error instead of throwing and counts as another file.
  const bool inPlace =
      !source.empty() && std::filesystem::equivalent(source, output, error);
  replaceFile(output, fileContent(folder),
              inPlace && onDisk_ ? &*onDisk_ : nullptr);
  // Without the new identity, the next save in place would take the editor's own write for another
  // program's change.
  if (inPlace)
    onDisk_ = fileIdentity(output);
  // Built for the scene's own folder, not the output's, since unsaved() compares content built
  // that way.
  savedContent_ = fileContent({});
}

} // namespace umbrafold::host::editor
