// The plug-in panel open in the editor's side pane, and how what the user
// does at it reaches the module. The module's panels are modal and store
// their values when they close (the Render filter's classic panel also
// when another light is picked), so each change is played as a panel
// opening of its own: the panel opens, the light or tab the user is at is
// picked again, the change is made and the panel is closed with OK, just
// as `umbrafold panel --do` would do it. What the module stores is then
// byte for byte what the headless panel stores for the same change.
#pragma once

#include <string>

#include "host/editor/edit_document.h"

namespace umbrafold::host::editor {

class OpenPanel {
public:
  // Opens the panel once to show it (closed with Cancel).
  OpenPanel(EditDocument &document, PanelTarget target);

  const std::string &name() const { return target_.name; }
  PluginInstance &instance() { return *target_.instance; }
  const PanelView &view() const { return view_; }

  // Plays action on the panel; true when the module's stored data
  // changed (an edit the document keeps). Throws PanelScriptError when the
  // action cannot be done.
  bool apply(const PanelAction &action);
  // Opens the panel again to show it as the data now are (after an undo).
  void refresh();

private:
  // What brings the panel back to where the user is: the picked item, the
  // tab shown.
  PanelScript returnToPlace() const;

  EditDocument &document_;
  PanelTarget target_;
  PanelView view_;
  std::string picked_; // the item list's item the user is at
  std::string tab_;    // the tab the user is at
};

} // namespace umbrafold::host::editor
