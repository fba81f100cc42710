// "LWPanelServices": modal classic panels, headless. The host keeps every
// control a module adds with its place, value, callbacks and whether it is
// ghosted; open plays the script queued with the active host's PanelHost
// against the controls and the panel's callbacks, records the panel's view
// and reports whether it was confirmed.
#pragma once

#include "host/panels/panel_view.h"
#include "hostapi/panels.h"

namespace umbrafold::host {

// The one table of the process; modules may write its globalFun.
LWPanelFuncs &classicPanelService();

// The panel as it stands; an empty view for a null panel.
PanelView viewOfClassicPanel(LWPanelID panel);

} // namespace umbrafold::host
