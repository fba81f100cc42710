// The readable form of a texture on a plug-in instance's parameter, written
// by hand inside the instance's block:
//
//   { Shader "Mav_Umbrafold:Shader"
//     { Texture "shadow_boost"          # the parameter, by channel name
//       { Layer "Gradient"              # the first layer is the lowest
//         { Input "Distance to Camera" }    # as the texture lists it
//         { Item "Camera" }                 # the picked item, by name
//         { Key 4 1 } { Key 12 0 }          # input value -> layer value
//       }
//       { Layer "Image"
//         { Image "stencil.png" }       # an image's name or file
//         { Axis "Y" } { Center 0 0 0 } { Size 2 2 2 } { World 1 }
//         { Blend "Multiply" } { Opacity 0.8 } { Invert 1 }
//       }
//       { Layer "Checker" { Values 0 1 } { Size 0.5 0.5 0.5 } }
//       { Layer "Noise" { Values 0.2 1 } { Animate "Opacity" 0 0 2 1 } }
//     }
//   }
//
// Layer kinds: "Checker", "Noise", "Image", "Gradient". Blend modes:
// "Normal", "Additive", "Subtractive", "Multiply", "Difference". Animate
// takes the value's name ("Opacity", "Value A", "Value B") and pairs of
// time (seconds) and value. A Texture block puts the texture on, replacing
// whatever layers the parameter's stored data brought.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/plugins/plugin_instance.h"
#include "host/scenefile/block_reader.h"
#include "host/scenefile/scene_file.h"
#include "host/textures/texture.h"

namespace umbrafold::host {

class Host;
class ImageList;
struct Surface;

inline constexpr LWBlockIdent kTextureBlock = {LWID_('T', 'X', 'T', 'R'),
                                               "Texture"};

// A texture as read, before it is put on its parameter.
struct TextureBlock {
  struct Layer {
    TextureLayer settings; // kind, blend, values, placement, input, keys
    std::string image;     // name or file; empty for none
    // Text form: where the image's string lies.
    std::pair<std::size_t, std::size_t> imageToken{};
    std::vector<std::pair<LayerSlot, Envelope::Keys>> animated;
    FilePosition at;
  };
  std::string channel;
  std::vector<Layer> layers;
  FilePosition at;
};

// Reads the entered Texture block.
TextureBlock readTextureBlock(BlockReader &r, FilePosition at);

// Puts the texture on the instance's parameter of that channel name (for a
// shader, the one set up under its surface's channel group). Images are
// found by name, else loaded from their file (relative to folder); with
// paths, where each such file's name lies in the text is added to it. Fails
// through r for an unknown parameter, gradient input, item or image.
void applyTextureBlock(BlockReader &r, Host &host, const PluginInstance &owner,
                       const Surface *surface, const TextureBlock &block,
                       ImageList *images, const std::filesystem::path &folder,
                       std::vector<PathReference> *paths = nullptr);

} // namespace umbrafold::host
