// "LWXPanel": form panels, headless. The host keeps a form's controls,
// data descriptions, hints (title, choice items, enable links, limits,
// groups and their labels, tabs) and its get and set callbacks. A form is
// shown by showFormPanel, which plays a script against it: values go in
// through the set callback (a "percent-env" value straight into the host
// parameter the get callback hands out) and are read back through get.
#pragma once

#include "host/panels/panel_script.h"
#include "host/panels/panel_view.h"
#include "hostapi/panels.h"

namespace umbrafold::host {

// The one table of the process.
LWXPanelFuncs &formPanelService();

// The form as it stands, with the tab shown; an empty view for null.
PanelView viewOfFormPanel(LWXPanelID panel);

// Plays script against the form (a view form applies each value as it is
// set), records its view with the active host's PanelHost, and returns
// whether it was confirmed. Throws PanelScriptError for an action that
// cannot be done; the values set before it stay.
bool showFormPanel(LWXPanelID panel, const PanelScript &script);

} // namespace umbrafold::host
