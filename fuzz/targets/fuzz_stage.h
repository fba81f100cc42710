// What the fuzz entries that need the module share: the module, the folder
// scene files are taken to lie in (whose models and images are served
// from memory), hosts with a small scene for plug-ins to act on, and the
// sampling of costly checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/io/block_state.h"
#include "host/loader/module_file.h"
#include "host/plugins/plugin_set.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::fuzz {

std::shared_ptr<const host::ModuleFile> module();

// The folder scene files are taken to lie in. Its models and images are
// the built-in files (scenes/models, scenes/images), served from memory;
// every other file reads as empty, so that no input reaches the disk.
std::filesystem::path sceneFolder();

// A host of its own, active, whose images come from memory as above.
struct FuzzHost {
  host::Host host;
  host::PluginSet plugins; // destroyed before the host its instances use

  FuzzHost();
  // Loads scene file content as if it lay in sceneFolder(), with models
  // from memory. Throws SceneFileError for what the reader refuses.
  host::SceneLoadReport load(std::vector<uint8_t> bytes);
};

// The loaded scene as the host saves it, in that form.
std::vector<uint8_t> savedScene(FuzzHost &loaded, host::IoMode mode);
// Loads a scene the host saved into a host of its own; aborts when it is
// refused.
void requireLoadsAgain(std::vector<uint8_t> saved);

// A host with a surface "Ground" on an object of that name, and the lights
// "Key" and "Fill": what shaders, panels and commands act on.
struct StageHost : FuzzHost {
  StageHost();
};

// The servers a leading byte picks: the shader, the Render filter, the
// NoiseReduction filter.
inline constexpr int kServers = 3;
// Adds an instance of that server (0 to 2) to the stage: the shader on
// "Ground", a filter at the end of the chain.
host::PluginInstance &addInstance(StageHost &stage, int server);
void removeInstance(StageHost &stage, int server);

// The instance's stored data, binary; aborts when its save leaves a block
// open.
std::vector<uint8_t> saveOf(host::PluginInstance &instance);

// The module's settings as the command line lists them: the host's own
// readers of what the instances store. Refusals are fine.
void listSettings(host::Host &host, host::PluginSet &plugins);

// The costly checks (a render, the saved forms' round trip) run for a
// sample of inputs: one in every, picked by the input's hash, so that an
// input runs the same checks each time. sampleEveryInput(true) (the corpus
// test) runs them for every input.
bool sampled(const uint8_t *data, size_t size, unsigned every);
void sampleEveryInput(bool all);

} // namespace umbrafold::fuzz
