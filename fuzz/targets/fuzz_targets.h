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

#include "host/diagnostics/reader_calls.h"

namespace umbrafold::fuzz {

using FuzzEntry = int (*)(const uint8_t *data, size_t size);

// Load states of each mode, walked as the module and a curious reader do.
int textBlocks(const uint8_t *data, size_t size);
int binaryBlocks(const uint8_t *data, size_t size);
// A whole scene file (text or binary) with the module's plug-ins loading
// their stored data, models and images from memory. The settings are
// listed through the panels; for a sample of the scenes that load, the
// scene is saved in both forms and must load again, and for another a
// tiny frame is rendered.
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
// A panel action script, one action a line, played on a new instance's
// panel. The first byte picks the server as for pluginData (the shader's
// form, the Render filter's or the NoiseReduction filter's panel); a line
// that starts with '!' sets even a greyed-out control, as setting keys do.
// What the panel stored must load into the same save.
int panelActions(const uint8_t *data, size_t size);
// Command words, one command a line: each run as a Layout command on a
// small scene (a refused one must leave its shaders as they were), and
// each with a '=' also as a KEY=VALUE setting; words quoted again must
// read as the same words, and the scene then saved must load again.
int commandWords(const uint8_t *data, size_t size);

struct FuzzTarget {
  std::string_view name; // also the folder of its corpus under fuzz/corpus
  FuzzEntry run;
  // The readers its corpus must reach (the corpus test counts their calls).
  std::span<const host::ReaderCall> reaches = {};
};

std::span<const FuzzTarget> fuzzTargets();

// Prints what and aborts, for a promise the code under test broke.
[[noreturn]] void broken(std::string_view what);

} // namespace umbrafold::fuzz
