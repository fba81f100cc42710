// Draws a panel's view (host/panels/panel_view.h) with Dear ImGui in the
// editor's side pane: the same view `umbrafold panel` prints and draws to
// PNG. A control the user changes gives the panel action that makes the
// change, in the words of panel scripts; what a control means stays with
// the panel model.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "host/panels/panel_script.h"
#include "host/panels/panel_view.h"

namespace umbrafold::host::editor {

class PanelPane {
public:
  // Draws the view; the action of a change the user has let go of, if any.
  std::optional<PanelAction> draw(const PanelView &view);
  // Forgets values being typed (another panel, or the data changed).
  void reset() { typing_.clear(); }

private:
  std::map<size_t, double> typing_; // numbers being edited, by control
};

} // namespace umbrafold::host::editor
