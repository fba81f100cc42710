// stb_image and stb_image_write compiled from the headers that carry their
// implementations, for the fuzz build (CMakeLists.txt): the host reads and
// writes images through them.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
