/*
 * Prints a panel's title, its current tab if it has tabs, and a line for each control except
 * areas.
 */
#include "host/cli/panel_lines.h"

#include <algorithm>
#include <cstdio>

namespace umbrafold::host::cli {

void printPanel(const PanelView &view) {
  std::printf("[%s]\n", view.title.c_str());
  // currentTab is used as an index only when there are tabs, and must then lie within them.
  if (!view.tabs.empty())
    std::printf("  tab: %s\n", view.tabs[size_t(view.currentTab)].c_str());
  size_t width = 0;
  for (const ControlView &c : view.controls)
    width = std::max(width, c.label.size());
  for (const ControlView &c : view.controls) {
    if (c.kind == ControlKind::Area)
      continue;
    // A percentage gets its unit, as in "50 %", but the word "enveloped" stands in place of a
    // number and gets none.
    const std::string unit =
        c.kind == ControlKind::Percent && c.text != "enveloped" ? " %" : "";
    const std::string texture =
        c.texture.empty() ? "" : ", textured: " + c.texture;
    std::printf("  %-*s %s%s%s%s\n", int(width), c.label.c_str(),
                c.text.c_str(), unit.c_str(), texture.c_str(),
                c.enabled ? "" : "  (ghosted)");
  }
}

} // namespace umbrafold::host::cli
