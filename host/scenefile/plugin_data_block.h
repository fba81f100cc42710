// A plug-in instance's stored data as the scene file holds it: a "Data"
// block with whatever the instance's save callback wrote inside.
#pragma once

#include "host/io/block_state.h"
#include "host/plugins/plugin_instance.h"

namespace umbrafold::host {

// Writes the block at the state's current place; blocks the instance leaves
// open are closed. Throws SceneFileError when the instance reports an error
// or ends blocks it did not begin.
void writePluginDataBlock(SaveState &out, PluginInstance &instance);

} // namespace umbrafold::host
