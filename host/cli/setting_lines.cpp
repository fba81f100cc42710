/*
 * Prints settings as aligned columns in two passes: the first finds the longest key and value, and
 * the second pads every line to those widths.
 */
#include "host/cli/setting_lines.h"

#include <algorithm>
#include <cstdio>

namespace umbrafold::host::cli {

void printSettings(const std::vector<SettingLine> &lines) {
  size_t keyWidth = 0, valueWidth = 0;
  for (const SettingLine &line : lines) {
    keyWidth = std::max(keyWidth, line.key.size());
    valueWidth = std::max(valueWidth, line.value.size());
  }
  // An empty about drops its "  # " as well.
  for (const SettingLine &line : lines)
    std::printf("%-*s = %-*s%s%s\n", int(keyWidth), line.key.c_str(),
                int(valueWidth), line.value.c_str(),
                line.about.empty() ? "" : "  # ", line.about.c_str());
}

} // namespace umbrafold::host::cli
