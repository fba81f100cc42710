/*
 * Runs an instance's save and load callbacks on bytes in memory, turning a reported error into a
 * PluginError that names the plug-in.
 */
#include "host/editor/stored_data.h"

#include <string>

#include "host/io/block_state.h"

namespace umbrafold::host::editor {

StoredData storedData(PluginInstance &instance) {
  SaveState out(IoMode::Binary);
  // A non-null message means failure; the throw then drops whatever was written so far.
  if (LWError error = instance.save(*out.api()))
    throw PluginError("plug-in \"" + instance.serverName() +
                      "\" could not save its data: " + error);
  return out.bytes();
}

void restoreStoredData(PluginInstance &instance, const StoredData &data) {
  LoadState in(IoMode::Binary, data);
  if (LWError error = instance.load(*in.api()))
    throw PluginError("plug-in \"" + instance.serverName() +
                      "\" could not load its data again: " + error);
}

} // namespace umbrafold::host::editor
