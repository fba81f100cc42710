// A panel as text for people: its title and each control's label and value,
// ghosted controls marked.
#pragma once

#include "host/panels/panel_view.h"

namespace umbrafold::host::cli {

void printPanel(const PanelView &view);

} // namespace umbrafold::host::cli
