// A reference host with a few lights for the module's panels, whose
// services the module (linked in directly) has acquired; and the view of
// the last panel shown.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "host/panels/panel_host.h"
#include "host/panels/panel_script.h"
#include "host/panels/panel_view.h"
#include "module/host_services.h"

namespace umbrafold::testing {

struct PanelTestHost {
  host::Host host;

  PanelTestHost() {
    host.activate();
    acquireHostServices(host.globalFunction());
  }
  ~PanelTestHost() { acquireHostServices(nullptr); }

  LWItemID addLight(const char *name, int type) {
    return host.scene().addLight(name, type).id;
  }
  // Values go into greyed-out controls too: these tests look at what the
  // module makes of its values, not at what a person may type.
  void queue(const std::vector<std::string> &actions) {
    host::PanelScript script = host::parsePanelScript(actions);
    for (host::PanelAction &a : script)
      a.evenGreyedOut = true;
    panelsOf(host).queueScript(script);
  }
  const host::PanelView &lastPanel() {
    EXPECT_GT(panelsOf(host).shownCount(), 0u);
    return panelsOf(host).lastShown();
  }
};

// The control of the view whose label starts with label.
inline const host::ControlView &control(const host::PanelView &view,
                                        const std::string &label) {
  for (const host::ControlView &c : view.controls)
    if (c.label.rfind(label, 0) == 0)
      return c;
  ADD_FAILURE() << "no control " << label;
  static const host::ControlView none;
  return none;
}

} // namespace umbrafold::testing
