/*
 * Copies names and ids out of the scene into a plain tree, then looks names up and draws from that
 * copy. Only sceneTreeOf reads the scene and its plug-ins, so while a ProgressiveRender exists it
 * belongs inside a Hold; the rest needs just the copy. Drawing applies nothing itself: a click
 * comes back in the TreeClick, for the caller to act on.
 */
#include "host/editor/scene_tree.h"

#include <imgui.h>

#include <algorithm>
#include <stdexcept>

namespace umbrafold::host::editor {

namespace {

template <class Items> std::vector<TreeItem> listed(const Items &items) {
  std::vector<TreeItem> list;
  for (const auto &item : items)
    list.push_back({item.name, item.id});
  return list;
}

// Selects with a click; Ctrl-click adds to the selection or takes off.
void itemRow(const TreeItem &item, const std::vector<LWItemID> &selection,
             TreeClick &click) {
  const bool selected =
      std::find(selection.begin(), selection.end(), item.id) != selection.end();
  // ImGui identifies a row by its label, so the pushed id keeps items of equal name apart.
  ImGui::PushID(int(item.id));
  if (ImGui::Selectable(item.name.c_str(), selected)) {
    std::vector<LWItemID> next;
    // With A and B selected, Ctrl-click on B leaves A, Ctrl-click on C gives A, B, C, and a plain
    // click on C gives C alone.
    if (ImGui::GetIO().KeyCtrl) {
      next = selection;
      if (selected)
        next.erase(std::find(next.begin(), next.end(), item.id));
      else
        next.push_back(item.id);
    } else {
      next = {item.id};
    }
    // Set even when the list is empty, as after Ctrl-click on the sole selected item; no value at
    // all means that no item was clicked.
    click.select = next;
  }
  ImGui::PopID();
}

void targetRow(const std::string &label, const std::string &target,
               const std::string &openPanel, TreeClick &click) {
  if (ImGui::Selectable(label.c_str(), target == openPanel))
    click.open = target;
}

} // namespace

SceneTree sceneTreeOf(EditDocument &document) {
  const Scene &scene = document.scene();
  SceneTree tree;
  tree.lights = listed(scene.lights());
  tree.cameras = listed(scene.cameras());
  tree.objects = listed(scene.objects());
  // listed keeps the scene's order, so index i is the same object in both lists.
  for (size_t i = 0; i < tree.objects.size(); ++i)
    for (const std::string &name : scene.objects()[i].surfaceNames) {
      const Surface *surface = scene.surface(name);
      // A surface the scene does not find, or one without shaders, gets an empty target, which
      // drawSceneTree shows as text that takes no click.
      const bool shaded =
          surface && !document.plugins().shadersOf(*surface).empty();
      tree.objects[i].surfaces.emplace_back(name,
                                            shaded ? "surface." + name : "");
    }
  for (const PanelTarget &t : document.targets())
    if (!t.name.starts_with("surface."))
      tree.filters.push_back(t.name);
  return tree;
}

std::vector<LWItemID> itemsNamed(const SceneTree &tree,
                                 const std::vector<std::string> &names) {
  std::vector<LWItemID> ids;
  for (const std::string &name : names) {
    // Zero marks a name not yet found. The first match wins, objects before lights before cameras,
    // so a light sharing an object's name is passed over.
    LWItemID found = 0;
    for (const auto *list : {&tree.objects, &tree.lights, &tree.cameras})
      for (const TreeItem &item : *list)
        if (!found && item.name == name)
          found = item.id;
    if (!found)
      throw std::runtime_error("the scene has no item \"" + name + "\"");
    ids.push_back(found);
  }
  return ids;
}

TreeClick drawSceneTree(const SceneTree &tree,
                        const std::vector<LWItemID> &selection,
                        const std::string &openPanel) {
  TreeClick click;
  const ImGuiTreeNodeFlags open = ImGuiTreeNodeFlags_DefaultOpen;
  if (ImGui::TreeNodeEx("Lights", open)) {
    for (const TreeItem &item : tree.lights)
      itemRow(item, selection, click);
    ImGui::TreePop();
  }
  if (ImGui::TreeNodeEx("Cameras", open)) {
    for (const TreeItem &item : tree.cameras)
      itemRow(item, selection, click);
    ImGui::TreePop();
  }
  if (ImGui::TreeNodeEx("Objects", open)) {
    for (const TreeItem &item : tree.objects) {
      itemRow(item, selection, click);
      ImGui::Indent();
      for (const auto &[surface, target] : item.surfaces) {
        ImGui::PushID(surface.c_str());
        if (target.empty())
          ImGui::TextDisabled("%s", surface.c_str());
        else
          targetRow(surface + " (shader)", target, openPanel, click);
        ImGui::PopID();
      }
      ImGui::Unindent();
    }
    ImGui::TreePop();
  }
  if (ImGui::TreeNodeEx("Pixel filters", open)) {
    for (const std::string &filter : tree.filters)
      targetRow(filter, filter, openPanel, click);
    ImGui::TreePop();
  }
  return click;
}

} // namespace umbrafold::host::editor
