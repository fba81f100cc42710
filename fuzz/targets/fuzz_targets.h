// The readers of outside data, each as one entry that takes arbitrary bytes:
// what libFuzzer drives (fuzz/fuzzer_main.cpp) and what the corpus test
// replays in every build. An entry returns 0; input the reader refuses is
// fine, anything else (a crash, an exception other than the reader's own
// error, a broken promise) aborts, so the fuzzer reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace umbrafold::fuzz {

using FuzzEntry = int (*)(const uint8_t *data, size_t size);

// Load states of each mode, walked as the module and a curious reader do.
int textBlocks(const uint8_t *data, size_t size);
int binaryBlocks(const uint8_t *data, size_t size);
// A whole scene file (text or binary) with the module's plug-ins loading
// their stored data; a scene that loads is saved in both forms and must
// load again.
int sceneFile(const uint8_t *data, size_t size);
// The stored data of one plug-in instance. The first byte picks the server
// (shader, Render filter, NoiseReduction filter) and the mode; the rest is
// the data its load callback reads. What it saves then must load to the
// same save.
int pluginData(const uint8_t *data, size_t size);
// A glTF file, .gltf or .glb, imported as a scene and into an object.
int gltfImport(const uint8_t *data, size_t size);
// An image file of any kind the host reads.
int imageFile(const uint8_t *data, size_t size);
// A module file, checked before it would be handed to the loader.
int moduleFile(const uint8_t *data, size_t size);

struct FuzzTarget {
  std::string_view name; // also the folder of its corpus under fuzz/corpus
  FuzzEntry run;
};

std::span<const FuzzTarget> fuzzTargets();

// Prints what and aborts, for a promise the code under test broke.
[[noreturn]] void broken(std::string_view what);

} // namespace umbrafold::fuzz
