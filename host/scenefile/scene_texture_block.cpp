/*
 * Turns the text of a Texture block into a live texture in two steps. readTextureBlock takes in
 * the whole block without a Host, collecting layers, keys and file positions in a TextureBlock.
 * applyTextureBlock later finds the parameter, checks gradient inputs and images, and only then
 * replaces the layers. Both report errors through BlockReader::fail, which the helpers count on
 * not to return; the positions kept in the first step let the second still point at the faulty
 * layer.
 */
#include "host/scenefile/scene_texture_block.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iterator>

#include "host/diagnostics/reader_calls.h"
#include "host/host.h"
#include "host/images/image_file.h"
#include "host/scene/surface.h"

namespace umbrafold::host {

namespace {

// Pairs a four-letter ID with its text token, so each block is declared once for both file forms.
#define UMBRAFOLD_TEXTURE_BLOCK(name, a, b, c, d, token)                       \
  inline constexpr LWBlockIdent name = {LWID_(a, b, c, d), token};
UMBRAFOLD_TEXTURE_BLOCK(kLayerBlock, 'L', 'A', 'Y', 'R', "Layer")
UMBRAFOLD_TEXTURE_BLOCK(kInputBlock, 'I', 'N', 'P', 'T', "Input")
UMBRAFOLD_TEXTURE_BLOCK(kItemBlock, 'I', 'T', 'E', 'M', "Item")
UMBRAFOLD_TEXTURE_BLOCK(kKeyBlock, 'K', 'E', 'Y', ' ', "Key")
UMBRAFOLD_TEXTURE_BLOCK(kImageBlock, 'I', 'M', 'A', 'G', "Image")
UMBRAFOLD_TEXTURE_BLOCK(kAxisBlock, 'A', 'X', 'I', 'S', "Axis")
UMBRAFOLD_TEXTURE_BLOCK(kCenterBlock, 'C', 'N', 'T', 'R', "Center")
UMBRAFOLD_TEXTURE_BLOCK(kSizeBlock, 'S', 'I', 'Z', 'E', "Size")
UMBRAFOLD_TEXTURE_BLOCK(kWorldBlock, 'W', 'R', 'L', 'D', "World")
UMBRAFOLD_TEXTURE_BLOCK(kBlendBlock, 'B', 'L', 'N', 'D', "Blend")
UMBRAFOLD_TEXTURE_BLOCK(kOpacityBlock, 'O', 'P', 'A', 'C', "Opacity")
UMBRAFOLD_TEXTURE_BLOCK(kInvertBlock, 'I', 'N', 'V', 'T', "Invert")
UMBRAFOLD_TEXTURE_BLOCK(kValuesBlock, 'V', 'A', 'L', 'S', "Values")
UMBRAFOLD_TEXTURE_BLOCK(kAnimateBlock, 'A', 'N', 'I', 'M', "Animate")
#undef UMBRAFOLD_TEXTURE_BLOCK

const BlockList kLayers{kLayerBlock};
// Each block listed here needs its branch in readLayerPart; without one, its values would still be
// unread when that function expects the block's end.
const BlockList kLayerParts{
    kInputBlock,  kItemBlock,   kKeyBlock,    kImageBlock, kAxisBlock,
    kCenterBlock, kSizeBlock,   kWorldBlock,  kBlendBlock, kOpacityBlock,
    kInvertBlock, kValuesBlock, kAnimateBlock};

// The order of these four tables matters: choice returns an index, which is cast straight to
// LayerKind, BlendMode or LayerSlot, or stored as the axis number. Reordering a table without its
// enum would change what existing files mean.
const char *const kKindNames[] = {"Checker", "Noise", "Image", "Gradient"};
const char *const kBlendNames[] = {"Normal", "Additive", "Subtractive",
                                   "Multiply", "Difference"};
const char *const kSlotNames[] = {"Opacity", "Value A", "Value B"};
const char *const kAxisNames[] = {"X", "Y", "Z"};

// Joins the names quoted and comma-separated, such as "X", "Y", "Z", for the message in choice.
std::string listed(const char *const *names, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += (i ? ", \"" : "\"") + std::string(names[i]) + "\"";
  return text;
}

// Returns the index of the name read, matched exactly and with case, so "multiply" is refused
// where "Multiply" gives 3. N comes from the array itself, which keeps the loop within the table.
template <size_t N>
int choice(BlockReader &r, const char *what, const char *const (&names)[N]) {
  // Taken before the string is read, so that the error points at the word and not past it.
  const FilePosition at = r.here();
  const std::string text = r.readString(what);
  for (size_t i = 0; i < N; ++i)
    if (text == names[i])
      return int(i);
  r.fail("unknown " + std::string(what) + " \"" + text + "\" (one of " +
             listed(names, N) + ")",
         at);
}

// Handles one setting block of a layer. A repeated block overwrites the earlier value, except Key
// and Animate, which add to their lists.
void readLayerPart(BlockReader &r, LWID id, TextureBlock::Layer &layer) {
  TextureLayer &s = layer.settings;
  if (id == kInputBlock.id) {
    s.inputName = r.readString("gradient input");
  } else if (id == kItemBlock.id) {
    s.itemName = r.readString("picked item");
  } else if (id == kKeyBlock.id) {
    const double position = r.readNumber("key position");
    const double value = r.readNumber("key value");
    s.keys.push_back({position, value});
  } else if (id == kImageBlock.id) {
    // The offset has to be noted before reading, as tokenAt works from where the search for the
    // string starts. Only the text form has a token; otherwise imageToken stays 0, 0.
    const std::size_t from = r.state().offset();
    layer.image = r.readString("image name or file");
    if (r.text())
      layer.imageToken = r.tokenAt(from);
  } else if (id == kAxisBlock.id) {
    s.axis = choice(r, "projection axis", kAxisNames);
  } else if (id == kCenterBlock.id) {
    s.center = r.readVec3("layer centre");
  } else if (id == kSizeBlock.id) {
    s.size = r.readVec3("layer size");
  } else if (id == kWorldBlock.id) {
    s.worldCoordinates = r.readIntIn("world coordinates (0 or 1)", 0, 1);
  } else if (id == kBlendBlock.id) {
    s.blend = BlendMode(choice(r, "blend mode", kBlendNames));
  } else if (id == kOpacityBlock.id) {
    // A fraction, as the other values: 0.5 is half, 50 is no percentage.
    s.values[kOpacity] = r.readNumberIn("opacity (a fraction, 0 to 1)", 0, 1);
  } else if (id == kInvertBlock.id) {
    s.invert = r.readIntIn("invert (0 or 1)", 0, 1);
  } else if (id == kValuesBlock.id) {
    s.values[kValueA] = r.readNumber("value A");
    s.values[kValueB] = r.readNumber("value B");
  } else if (id == kAnimateBlock.id) {
    // Pairs run to the end of the block: "Opacity" 0 0 2 1 gives keys 0 -> 0 and 2 -> 1. A time
    // given twice keeps its last value.
    const LayerSlot slot = LayerSlot(choice(r, "animated value", kSlotNames));
    Envelope::Keys keys;
    while (r.contentLeft()) {
      // Read into a local first, since C++ does not fix the order in which two arguments of one
      // call are evaluated, and time comes before value in the file.
      const double time = r.readNumber("key time");
      keys.insert_or_assign(time, r.readNumber("key value"));
    }
    layer.animated.emplace_back(slot, std::move(keys));
  }
  // By here the branch must have used up the block's values.
  r.expectBlockEnd("a texture layer setting");
}

// Picks the parameter among those that share this plug-in's server name and channel. With a
// surface that has a channel group, only parameters whose group sits directly under it qualify;
// otherwise all candidates do.
Texture *textureOfInstance(BlockReader &r, Host &host,
                           const PluginInstance &owner, const Surface *surface,
                           const TextureBlock &block) {
  std::vector<VariantParam *> found =
      host.variantParams().find(owner.serverName(), block.channel);
  ChannelGroup *surfaceGroup =
      surface ? host.surfaceIndex().channelGroup(*surface) : nullptr;
  // Searched from the back, so that of several matches the last one in the list is taken.
  auto ours = std::find_if(found.rbegin(), found.rend(), [&](VariantParam *p) {
    return !surfaceGroup || (p->group && p->group->parent == surfaceGroup);
  });
  if (ours == found.rend())
    r.fail("plug-in \"" + owner.serverName() + "\" has no parameter \"" +
               block.channel + "\"",
           block.at);
  VariantParam &parm = **ours;
  Texture *texture = host.variantParams().textureOf(parm);
  if (!texture)
    r.fail("parameter \"" + block.channel + "\" cannot have a texture",
           block.at);
  parm.textureOn = true;
  return texture;
}

// The image of that name, else the one loaded from that file; with paths,
// where the file's name lies in the text is added to them.
LWImageID findOrLoadImage(BlockReader &r, ImageList *images,
                          const TextureBlock::Layer &layer,
                          const std::filesystem::path &folder,
                          std::vector<PathReference> *paths) {
  const std::string &image = layer.image;
  if (!images)
    r.fail("no image list to take image \"" + image + "\"", layer.at);
  // A name already in the list wins over a file of that name, and then no path reference is
  // recorded.
  if (LWImageID known = images->find(image))
    return known;
  std::filesystem::path path(image);
  // Relative names count from the given folder, not from the process's working directory.
  if (path.is_relative())
    path = folder / path;
  // Recorded before the load, so the reference is there even when loading throws.
  if (paths)
    paths->push_back({layer.imageToken.first, layer.imageToken.second,
                      std::filesystem::absolute(path).lexically_normal()});
  // A loader's exception carries no place in the scene file; turning it into a reader failure adds
  // the layer's position.
  try {
    return images->load(path.string());
  } catch (const std::exception &e) {
    r.fail("image \"" + image + "\": " + e.what(), layer.at);
  }
}

// Every gradient input the texture offers, named for a message, the one
// closest to name first when it is near.
std::string inputsOffered(const Texture &texture, const std::string &name) {
  // The host's own input names come first, then those the texture's context adds, if it has one.
  std::vector<std::string> names(std::begin(kHostInputNames),
                                 std::end(kHostInputNames));
  if (texture.context)
    for (const TextureContext::Input &input : texture.context->inputs)
      names.push_back(input.name);
  // A suggestion is expected to leave its parenthesis open, so the list continues it after a
  // semicolon; with no suggestion the list opens its own. Either way the final ")" closes it.
  std::string text = didYouMean(name, names);
  text += text.empty() ? " (inputs: " : "; inputs: ";
  for (size_t i = 0; i < names.size(); ++i)
    text += (i ? ", \"" : "\"") + names[i] + "\"";
  return text + ")";
}

} // namespace

// Expects the channel name first, then Layer blocks, kept in file order.
TextureBlock readTextureBlock(BlockReader &r, FilePosition at) {
  countReaderCall(ReaderCall::TextureBlock);
  TextureBlock block;
  block.at = at;
  block.channel = r.readString("parameter channel name");
  r.forEachBlock(kLayers, Passed::Warn, [&](LWID, FilePosition layerAt) {
    // The reference stays valid because the next layer is added only after this callback has
    // returned; adding one inside it could move the vector's elements.
    TextureBlock::Layer &layer = block.layers.emplace_back();
    layer.at = layerAt;
    layer.settings.kind = LayerKind(choice(r, "layer kind", kKindNames));
    r.forEachBlock(kLayerParts, Passed::Warn,
                   [&](LWID id, FilePosition) { readLayerPart(r, id, layer); });
    // Keys may be written in any order. The stable sort keeps file order among equal positions:
    // 12, 4 (a), 4 (b) becomes 4 (a), 4 (b), 12.
    std::stable_sort(
        layer.settings.keys.begin(), layer.settings.keys.end(),
        [](const auto &a, const auto &b) { return a.position < b.position; });
  });
  return block;
}

void applyTextureBlock(BlockReader &r, Host &host, const PluginInstance &owner,
                       const Surface *surface, const TextureBlock &block,
                       ImageList *images, const std::filesystem::path &folder,
                       std::vector<PathReference> *paths) {
  Texture *texture = textureOfInstance(r, host, owner, surface, block);
  Textures &textures = host.textures();
  // Checked first, so that a bad layer leaves the texture as it was.
  std::vector<LWImageID> layerImages;
  // Builds layerImages in step with block.layers, null where a layer names no image, so that index
  // i means the same layer in the loops below.
  for (const TextureBlock::Layer &layer : block.layers) {
    const TextureLayer &s = layer.settings;
    if (s.kind == LayerKind::Gradient && !texture->offersInput(s.inputName))
      r.fail("unknown gradient input \"" + s.inputName + "\"" +
                 inputsOffered(*texture, s.inputName),
             layer.at);
    layerImages.push_back(
        layer.image.empty() ? nullptr
                            : findOrLoadImage(r, images, layer, folder, paths));
  }
  textures.removeLayers(*texture);
  for (size_t i = 0; i < block.layers.size(); ++i) {
    const TextureBlock::Layer &layer = block.layers[i];
    TextureLayer &made = textures.addLayer(*texture, layer.settings.kind);
    // Copying the settings overwrites every field, including the channel group addLayer set up, so
    // the group is saved and put back. The image is set after the copy for the same reason.
    ChannelGroup *group = made.group;
    made = layer.settings;
    made.group = group;
    made.image = layerImages[i];
    for (const auto &[slot, keys] : layer.animated)
      textures.animate(made, slot, keys);
  }
  // Picked items are looked up by name once all layers exist; itemID can be judged only after
  // this.
  textures.resolvePicks(*texture, &host.scene());
  for (size_t i = 0; i < block.layers.size(); ++i) {
    const TextureLayer &made = *texture->layers[i];
    // An empty item name means nothing was picked and is no error; a name that still has no ID is.
    if (!made.itemName.empty() && made.itemID == LWITEM_NULL)
      r.fail("gradient input \"" + made.inputName + "\" cannot pick \"" +
                 made.itemName + "\" (no such item of the kind it takes)",
             block.layers[i].at);
  }
}

} // namespace umbrafold::host
