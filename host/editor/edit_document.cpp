#include "host/editor/edit_document.h"

#include <filesystem>

#include "host/cli/panel_targets.h"
#include "host/panels/instance_panels.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::editor {

namespace {

bool sameData(const std::vector<std::pair<PluginInstance *, StoredData>> &kept,
              std::vector<PluginInstance *> &differing) {
  differing.clear();
  for (const auto &[instance, data] : kept)
    if (storedData(*instance) != data)
      differing.push_back(instance);
  return differing.empty();
}

} // namespace

EditDocument::EditDocument(const std::optional<std::string> &path,
                           const std::string &modulePath)
    : path_(path), loaded_(path, modulePath) {
  for (PluginInstance *instance : instances())
    loadedData_.emplace_back(instance, storedData(*instance));
  savedData_ = loadedData_;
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

PanelView EditDocument::play(PluginInstance &instance,
                             const PanelScript &script, const std::string &what,
                             bool *changed) {
  StoredData before = storedData(instance);
  PanelView view;
  try {
    view = openInstancePanel(host(), instance, script);
  } catch (...) {
    restoreStoredData(instance, before);
    throw;
  }
  StoredData after = storedData(instance);
  const bool differs = after != before;
  if (differs) {
    history_.push({&instance, std::move(before), std::move(after), what});
    ++version_;
  }
  if (changed)
    *changed = differs;
  return view;
}

bool EditDocument::undo() {
  const Edit *edit = history_.undo();
  if (edit) {
    restoreStoredData(*edit->instance, edit->before);
    ++version_;
  }
  return edit != nullptr;
}

bool EditDocument::redo() {
  const Edit *edit = history_.redo();
  if (edit) {
    restoreStoredData(*edit->instance, edit->after);
    ++version_;
  }
  return edit != nullptr;
}

bool EditDocument::unsaved() {
  std::vector<PluginInstance *> differing;
  return !sameData(savedData_, differing);
}

std::vector<PluginInstance *> EditDocument::changedSinceLoad() {
  std::vector<PluginInstance *> differing;
  sameData(loadedData_, differing);
  return differing;
}

void EditDocument::save(const std::string &output) {
  const SceneLoadReport &report = loaded_.report();
  const std::vector<uint8_t> &original = loaded_.fileBytes();
  const std::filesystem::path folder =
      path_ ? cli::movedFolder(*path_, output) : std::filesystem::path();
  const std::vector<PluginInstance *> changed = changedSinceLoad();
  if (report.mode == IoMode::Text && !original.empty()) {
    // Nothing changed: the file as it was, whatever its blocks lack.
    replaceFile(output,
                changed.empty() && folder.empty()
                    ? original
                    : rewritePluginData(original, report, changed, folder));
  } else {
    saveScene(output, report.mode, scene(), plugins(), &host().images());
  }
  for (auto &[instance, data] : savedData_)
    data = storedData(*instance);
}

} // namespace umbrafold::host::editor
