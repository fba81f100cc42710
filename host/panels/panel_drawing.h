// Draws a panel's view as the user would see it: the title bar, the tabs
// of a form, every control at its place with its label and value (ghosted
// ones greyed), a form's groups framed, and the OK and Cancel buttons.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/panels/panel_view.h"

namespace umbrafold::host {

struct PanelDrawing {
  int width = 0, height = 0;
  std::vector<float> rgba; // row 0 at the top
};

// Where the panel's own 0,0 lies in its drawing (at one pixel per panel
// pixel): below the title bar and the tabs, inside the margin.
struct PanelOrigin {
  int x = 0, y = 0;
};
PanelOrigin panelOrigin(const PanelView &view);

// The items of a choice control as drawn: each one's x from and to (not
// included), panel pixels.
std::vector<std::pair<int, int>> choiceItemSpans(const ControlView &v);
// The item drawn at panel x; -1 for none.
int choiceItemAt(const ControlView &v, int x);

// scale: pixels of the drawing per panel pixel.
PanelDrawing drawPanel(const PanelView &view, int scale = 1);
// Throws ImageFileError when the file cannot be written.
void writePanelPng(const std::string &path, const PanelView &view,
                   int scale = 1);

} // namespace umbrafold::host
