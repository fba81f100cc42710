// Opening the module's own panels the way Layout does: a pixel filter's or
// shader's interface server is activated for an instance, and a Layout
// generic server is run with its command record. The panel that opens
// plays the script given here.
#pragma once

#include <string>

#include "host/host.h"
#include "host/panels/panel_script.h"
#include "host/panels/panel_view.h"
#include "host/plugins/layout_commands.h"
#include "host/plugins/plugin_instance.h"

namespace umbrafold::host {

// The panel as it stood when the script ended, and how it was closed.
// Throws PanelScriptError for an action that could not be done, and
// PluginError when the module has no panel for the instance.
PanelView openInstancePanel(Host &host, PluginInstance &instance,
                            const PanelScript &script);

// Activates the LayoutGeneric server (version 1) with commands' record;
// the module's panel, if it opens one, plays script. The view of that panel;
// an empty view when none opened. Throws as openInstancePanel does.
PanelView runLayoutGeneric(Host &host, const ModuleFile &module,
                           const std::string &server, LayoutCommands &commands,
                           const PanelScript &script);

} // namespace umbrafold::host
