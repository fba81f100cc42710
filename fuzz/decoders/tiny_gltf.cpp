// tinygltf compiled from the header that carries its implementation, for
// the fuzz build (CMakeLists.txt); its image decoding comes from
// stb_image.c beside it.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
