// A plug-in instance's stored data as bytes: what its save callback writes,
// in the binary form. The editor compares these to tell whether an edit
// changed anything, and keeps them to undo and redo edits.
#pragma once

#include <cstdint>
#include <vector>

#include "host/plugins/plugin_instance.h"

namespace umbrafold::host::editor {

using StoredData = std::vector<uint8_t>;

// Throws PluginError when the instance's save callback reports an error.
StoredData storedData(PluginInstance &instance);
// Loads data into the instance through its load callback; throws
// PluginError when the callback reports an error.
void restoreStoredData(PluginInstance &instance, const StoredData &data);

} // namespace umbrafold::host::editor
