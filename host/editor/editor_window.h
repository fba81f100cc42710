// umbrafold edit's window: the scene pane, the render refined as it goes,
// and the open plug-in's panel; menus for saving, undo and redo and the
// picture's modes. A script, when given, is played in the window as a
// person would work it, one action a frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/editor/edit_document.h"
#include "host/editor/edit_script.h"

namespace umbrafold::host::editor {

struct EditorOptions {
  int threads = 0; // render threads; 0 for one per core
  std::optional<std::vector<EditAction>> script;
  // With a script: the window's picture at the end, and where the scene
  // is saved then.
  std::optional<std::string> screenshot, save;
  int width = 1280, height = 720;
};

// Runs the editor until the window is closed or the script has been
// played; the process's exit status. Throws NoDisplayError when no window
// can be opened, and EditScriptError when a script's action fails.
int runEditor(EditDocument &document, const EditorOptions &options);

} // namespace umbrafold::host::editor
