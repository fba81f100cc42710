// Settings printed for people: one aligned "KEY = VALUE  # meaning" line
// each.
#pragma once

#include <vector>

#include "host/settings/scene_settings.h"

namespace umbrafold::host::cli {

void printSettings(const std::vector<SettingLine> &lines);

} // namespace umbrafold::host::cli
