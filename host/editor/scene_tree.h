// The editor's scene pane: lights, cameras, objects with their surfaces,
// and the pixel filters. Clicking an item selects it (the scene's selection,
// which "LW Interface Info 3" reports to the module); clicking a plug-in
// opens its panel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/editor/edit_document.h"

namespace umbrafold::host::editor {

struct TreeItem {
  std::string name;
  LWItemID id = 0;
  // An object's surfaces, each with its shader's panel target ("" for a
  // surface without a shader).
  std::vector<std::pair<std::string, std::string>> surfaces{};
};

// What the pane shows, read from the scene once: the editor changes no
// item, and the render must not be raced for names.
struct SceneTree {
  std::vector<TreeItem> lights, cameras, objects;
  std::vector<std::string> filters; // panel targets
};

SceneTree sceneTreeOf(EditDocument &document);

// The items whose names are given, in that order; throws
// std::runtime_error naming a name no item has.
std::vector<LWItemID> itemsNamed(const SceneTree &tree,
                                 const std::vector<std::string> &names);

struct TreeClick {
  std::optional<std::vector<LWItemID>> select; // the new selection
  std::optional<std::string> open;             // a panel target to open
};

// Draws the tree; selection marks the selected items, openPanel the
// target whose panel is open.
TreeClick drawSceneTree(const SceneTree &tree,
                        const std::vector<LWItemID> &selection,
                        const std::string &openPanel);

} // namespace umbrafold::host::editor
