// Draws a panel's view as the user would see it: the title bar, the tabs
// of a form, every control at its place with its label and value (ghosted
// ones greyed), a form's groups framed, and the OK and Cancel buttons.
#pragma once

#include <string>
#include <vector>

#include "host/panels/panel_view.h"

namespace umbrafold::host {

struct PanelDrawing {
  int width = 0, height = 0;
  std::vector<float> rgba; // row 0 at the top
};

// scale: pixels of the drawing per panel pixel.
PanelDrawing drawPanel(const PanelView &view, int scale = 2);
// Throws ImageFileError when the file cannot be written.
void writePanelPng(const std::string &path, const PanelView &view,
                   int scale = 2);

} // namespace umbrafold::host
