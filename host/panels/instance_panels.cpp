/*
 * Opens a module's panels with a script to play and returns the view of what was shown. Both entry
 * points note the panel count, activate the server and compare the counts afterwards. A pixel
 * filter or a Layout command takes its script from the host's queue while it is being activated; a
 * shader instead leaves a form in the interface record, and that form is then shown here with the
 * script passed directly.
 */
#include "host/panels/instance_panels.h"

#include "host/panels/form_panels.h"
#include "host/panels/panel_host.h"

namespace umbrafold::host {

namespace {

// The view of the last panel shown since mark; empty when none was.
PanelView shownSince(const PanelHost &panels, size_t mark) {
  // With mark 3 and a count still at 3 nothing new was shown, so an older panel's view is not
  // returned by mistake.
  return panels.shownCount() > mark ? panels.lastShown() : PanelView{};
}

} // namespace

PanelView openInstancePanel(Host &host, PluginInstance &instance,
                            const PanelScript &script) {
  const ModuleFile &module = *instance.module();
  PanelHost &panels = panelsOf(host);
  LWInterface local{};
  local.inst = instance.instance();
  const bool shader = instance.kind() == PluginKind::Shader;
  const char *cls = shader ? LWSHADER_ICLASS : LWPIXELFILTER_ICLASS;
  if (!module.hasServer(cls, instance.serverName()))
    throw PluginError("plug-in \"" + instance.serverName() + "\" has no panel");
  const size_t mark = panels.shownCount();
  if (!shader)
    panels.queueScript(script);
  const int result =
      module.activate(cls, instance.serverName(), LWINTERFACE_VERSION,
                      host.globalFunction(), &local);
  if (!shader) {
    // A script the panel did not take is not left for the next one.
    while (panels.takeScript()) {
    }
    panels.rethrowScriptFailure();
  }
  // Checked after the rethrow, so an action that failed is reported as itself and not as an
  // activation result.
  if (result != AFUNC_OK)
    throw PluginError("plug-in \"" + instance.serverName() +
                      "\" could not open its panel (activation result " +
                      std::to_string(result) + ")");
  if (shader) {
    if (!local.panel)
      throw PluginError("plug-in \"" + instance.serverName() +
                        "\" made no form");
    // Destroys the form on every way out of this block, also when showFormPanel throws for an
    // action that cannot be done.
    struct FormGuard {
      LWXPanelID panel;
      ~FormGuard() { formPanelService().destroy(panel); }
    } guard{local.panel};
    showFormPanel(local.panel, script);
  }
  return shownSince(panels, mark);
}

PanelView runLayoutGeneric(Host &host, const ModuleFile &module,
                           const std::string &server, LayoutCommands &commands,
                           const PanelScript &script) {
  PanelHost &panels = panelsOf(host);
  if (!module.hasServer(LWLAYOUTGENERIC_CLASS, server))
    throw PluginError("the module has no command \"" + server + "\"");
  const size_t mark = panels.shownCount();
  panels.queueScript(script);
  const int result =
      module.activate(LWLAYOUTGENERIC_CLASS, server, LWLAYOUTGENERIC_VERSION,
                      host.globalFunction(), commands.generic());
  while (panels.takeScript()) {
  }
  panels.rethrowScriptFailure();
  if (result != AFUNC_OK)
    throw PluginError("command \"" + server + "\" failed (activation result " +
                      std::to_string(result) + ")");
  return shownSince(panels, mark);
}

} // namespace umbrafold::host
