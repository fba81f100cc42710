// The fuzz entries of the readers that stand alone: load states, glTF
// files, images and module files.
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_targets.h"
#include "fuzz/targets/load_state_workout.h"
#include "host/gltf/gltf_import.h"
#include "host/images/image_file.h"
#include "host/loader/elf_check.h"

namespace umbrafold::fuzz {

using namespace umbrafold::host;

int textBlocks(const uint8_t *data, size_t size) {
  exerciseLoadState(IoMode::Text, data, size);
  return 0;
}

int binaryBlocks(const uint8_t *data, size_t size) {
  exerciseLoadState(IoMode::Binary, data, size);
  return 0;
}

int gltfImport(const uint8_t *data, size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  {
    // The inner block destroys this scene before the second import begins, so the two ways of
    // importing the same bytes share no scene.
    Scene scene;
    try {
      importGltf(bytes, "fuzz.glb", scene);
    } catch (const GltfError &) {
    }
  }
  // The second way imports into an object that already exists. A GltfError is an accepted refusal
  // in both; an exception of another type leaves the function and ends the run.
  Scene scene;
  Object &object = scene.addObject("Statue");
  try {
    importGltfInto(bytes, "fuzz.glb", scene, object);
  } catch (const GltfError &) {
  }
  return 0;
}

int imageFile(const uint8_t *data, size_t size) {
  try {
    const Image image = decodeImage({data, size}, "fuzz.image");
    if (!image.valid())
      broken("an image decoded into texels that do not fill its size");
  } catch (const ImageFileError &) {
  }
  return 0;
}

// The verdict is dropped because arbitrary bytes may rightly get either answer; the work lies in
// reaching one.
int moduleFile(const uint8_t *data, size_t size) {
  (void)elfLibraryProblem({data, size});
  return 0;
}

} // namespace umbrafold::fuzz
