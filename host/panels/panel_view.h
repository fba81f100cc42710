// What a panel shows at one moment, as the host draws and reads it: its
// title, buttons, tabs and every control with its place, label, value and
// whether it is ghosted. Made from classic panels and from form panels
// alike.
#pragma once

#include <string>
#include <vector>

namespace umbrafold::host {

enum class ControlKind {
  Switch,  // a box that is on or off
  Choice,  // one of several named items
  Integer, // a whole number
  Number,  // a real number
  Percent, // a number shown in percent
  Item,    // a scene item picked from a list
  Area,    // a drawing area (a separator line)
  Other,
};

struct ControlView {
  ControlKind kind = ControlKind::Other;
  std::string label;
  // Where the module placed it (classic panels) or the host laid it out
  // (forms), panel pixels; width and height of the field.
  int x = 0, y = 0, width = 0, height = 0;
  bool enabled = true;
  double number = 0;                // the value as a number (an item's ID)
  std::string text;                 // the value as shown
  std::vector<std::string> choices; // a choice's items, a list's item names
  // A form's data name of the value ("link_tr"); empty on classic panels.
  std::string dataName;
  std::string group; // the form group it is shown in; empty for none
  // A percent-env value's texture in one line; empty when it has none.
  std::string texture;
};

struct PanelView {
  std::string title;
  int width = 0, height = 0;
  bool cancelButton = false; // a Cancel beside OK
  bool confirmed = false;    // closed with OK
  std::vector<std::string> tabs;
  int currentTab = -1;               // index into tabs; -1 without tabs
  std::vector<ControlView> controls; // of the current tab only, with tabs
};

} // namespace umbrafold::host
