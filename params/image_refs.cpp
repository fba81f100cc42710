/*
 * Saves and restores a texture's layer images and channel envelopes as nested blocks in the host's
 * load and save streams. Images are stored with the index of their layer, envelopes purely in walk
 * order, so loading relies on the texture already having its layers and envelopes in the order
 * they had at saving. Writers and readers share one block list and must agree on the order of
 * fields. Image references are gathered in full before any layer is touched, whereas envelopes are
 * loaded one by one as their blocks are found.
 */
#include "params/image_refs.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "module/host_services.h"
#include "params/param_services.h"

namespace umbrafold {

namespace {

constexpr LWID kImageRef = LWID_('I', 'R', 'E', 'F');
constexpr LWID kImageRefValue = LWID_('I', 'V', 'A', 'L');
constexpr LWID kImageRefData = LWID_('I', 'D', 'A', 'T');
constexpr LWID kImageEnvelope = LWID_('I', 'E', 'N', 'V');

// One list for every search; the envelope ID stands twice, with the outer
// block's token and with each envelope's.
const LWBlockIdent kImageBlocks[] = {{kImageRef, "ImageRef"},
                                     {kImageRefValue, "ImageRefValue"},
                                     {kImageRefData, "ImageRefData"},
                                     {kImageEnvelope, "ImageEnvelope"},
                                     {kImageEnvelope, "ImageEnvelopeData"},
                                     {0, nullptr}};
// These pointers pick entries of kImageBlocks by position, so reordering the list means changing
// them too. Writers need the pointer for its token; readers compare only the ID.
const LWBlockIdent *const kRefBlock = &kImageBlocks[0];
const LWBlockIdent *const kValueBlock = &kImageBlocks[1];
const LWBlockIdent *const kDataBlock = &kImageBlocks[2];
const LWBlockIdent *const kEnvelopesBlock = &kImageBlocks[3];
const LWBlockIdent *const kEnvelopeDataBlock = &kImageBlocks[4];

constexpr int32_t kImageDataVersion = 256;
constexpr int kMaxImageName = 512;

// Walks the texture's layers in host order, from 0.
template <typename Visit> void forEachLayer(LWTextureID texture, Visit visit) {
  const LWTextureFuncs *textures = paramServices().texture;
  if (!texture || !textures || !textures->firstLayer || !textures->nextLayer)
    return;
  int index = 0;
  // The index counts layers without an image too, which is what lets a stored index find its layer
  // again. A visit that returns false ends the walk.
  for (LWTLayerID layer = textures->firstLayer(texture); layer;
       layer = textures->nextLayer(texture, layer), ++index)
    if (!visit(layer, index))
      return;
}

// Every channel of every layer that has an envelope, in walk order.
std::vector<LWEnvelopeID> channelEnvelopes(LWTextureID texture) {
  std::vector<LWEnvelopeID> found;
  const ParamServices services = paramServices();
  const LWTextureFuncs *textures = services.texture;
  const LWChannelInfo *channels = services.channel;
  if (!textures || !textures->layerEnvGroup || !channels ||
      !channels->nextChannel || !channels->channelEnvelope)
    return found;
  forEachLayer(texture, [&](LWTLayerID layer, int) {
    LWChanGroupID group = textures->layerEnvGroup(layer);
    if (!group)
      return true;
    for (LWChannelID channel = channels->nextChannel(group, nullptr); channel;
         channel = channels->nextChannel(group, channel))
      if (LWEnvelopeID envelope = channels->channelEnvelope(channel))
        found.push_back(envelope);
    return true;
  });
  return found;
}

LWImageID layerImage(LWTLayerID layer) {
  const LWTextureFuncs *textures = paramServices().texture;
  LWImageID image = nullptr;
  if (textures && textures->getParam &&
      textures->getParam(layer, TXTAG_IMAGE, &image) && image)
    return image;
  return nullptr;
}

// Layers with an image: their index and image, in walk order.
std::vector<std::pair<int, LWImageID>> imageLayers(LWTextureID texture) {
  std::vector<std::pair<int, LWImageID>> found;
  forEachLayer(texture, [&](LWTLayerID layer, int index) {
    if (LWImageID image = layerImage(layer))
      found.emplace_back(index, image);
    return true;
  });
  return found;
}

bool equalIgnoringCase(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // True only if both strings ended together: "wall" against "wall2" stops at a terminator and a
  // '2', which differ.
  return *a == *b;
}

// The integer of the next "ImageRefValue" block; nothing when the next
// block is another or holds no integer.
std::optional<int> readStoredValue(const LWLoadState *l) {
  std::optional<int> value;
  if (l->findBlk(l, kImageBlocks) == kImageRefValue) {
    int32_t v = 0;
    if (l->readI4(l, &v, 1) == 1)
      value = v;
  }
  l->endBlk(l);
  return value;
}

// The image of the next "ImageRefData" block; nothing when the block is
// missing or cut short, null when it stores no image.
std::optional<LWImageID> readStoredImage(const LWLoadState *l) {
  std::optional<LWImageID> result;
  if (l->findBlk(l, kImageBlocks) == kImageRefData) {
    int32_t version = 0;
    if (l->readI4(l, &version, 1) == 1) {
      // This stores a null image in the optional and does not empty it. From here on null means
      // that no image is stored, while reset() marks a block that was cut short.
      result = nullptr;
      int16_t flag = 0;
      char name[kMaxImageName] = {};
      // With another version the rest is left unread and the result stays a null image, which
      // readImageRefs treats as a complete entry and sets on the layer.
      if (version == kImageDataVersion) {
        if (l->readI2(l, &flag, 1) != 1 ||
            l->readStr(l, name, kMaxImageName) <= 0)
          result.reset();
        name[kMaxImageName - 1] = '\0';
      }
      if (result && flag != 0) {
        // An image already in the scene under that name is reused, and the host loads the stored
        // one only when none is found. This avoids a second copy of the same image.
        LWImageID image = findImageByName(name);
        const LWImageList *images = hostServices().imageList;
        if (!image && images && images->sceneLoad)
          images->sceneLoad(l, &image);
        result = image;
      }
    }
  }
  l->endBlk(l);
  return result;
}

void setLayerImage(LWTLayerID layer, LWImageID image) {
  const LWTextureFuncs *textures = paramServices().texture;
  if (textures && textures->setParam)
    textures->setParam(layer, TXTAG_IMAGE, &image);
}

} // namespace

void writeRefValue(const LWSaveState *s, int value) {
  s->beginBlk(s, kValueBlock, 0);
  const int32_t v = value;
  s->writeI4(s, &v, 1);
  s->endBlk(s);
}

// A missing value and a stored 0 look the same here; readImageRefs calls readStoredValue directly
// for layer indices, where the difference matters.
int readRefValue(const LWLoadState *l) {
  return readStoredValue(l).value_or(0);
}

// The order is version, image flag, name, then the host's own image data. readStoredImage reads in
// the same order, with the host data last because sceneLoad takes over the stream from there.
void writeImageData(const LWSaveState *s, LWImageID image) {
  const LWImageList *images = hostServices().imageList;
  s->beginBlk(s, kDataBlock, 0);
  const int32_t version = kImageDataVersion;
  s->writeI4(s, &version, 1);
  const int16_t stored = image ? 1 : 0;
  s->writeI2(s, &stored, 1);
  const char *name =
      image && images && images->name ? images->name(image) : nullptr;
  s->writeStr(s, name ? name : "");
  if (image && images && images->sceneSave)
    images->sceneSave(s, image);
  s->endBlk(s);
}

LWImageID readImageData(const LWLoadState *l) {
  return readStoredImage(l).value_or(nullptr);
}

LWImageID findImageByName(const char *text) {
  const LWImageList *images = hostServices().imageList;
  if (!text || !images || !images->first || !images->next || !images->name)
    return nullptr;
  // When several names match, the first in the host's list wins.
  for (LWImageID image = images->first(); image; image = images->next(image)) {
    const char *name = images->name(image);
    if (name && equalIgnoringCase(name, text))
      return image;
  }
  return nullptr;
}

void writeImageEnvelopes(LWTextureID texture, const LWSaveState *s) {
  const std::vector<LWEnvelopeID> envelopes = channelEnvelopes(texture);
  const LWEnvelopeFuncs *funcs = paramServices().envelope;
  s->beginBlk(s, kEnvelopesBlock, 0);
  writeRefValue(s, int(envelopes.size()));
  for (LWEnvelopeID envelope : envelopes) {
    s->beginBlk(s, kEnvelopeDataBlock, 0);
    // Without a save function the block is still written, only empty, so the number of blocks
    // agrees with the count and later envelopes keep their places.
    if (funcs && funcs->save)
      funcs->save(envelope, s);
    s->endBlk(s);
  }
  s->endBlk(s);
}

void readImageEnvelopes(LWTextureID texture, const LWLoadState *l) {
  if (l->findBlk(l, kImageBlocks) != kImageEnvelope) {
    l->endBlk(l);
    return;
  }
  readRefValue(l); // the stored count; the walk decides
  const LWEnvelopeFuncs *funcs = paramServices().envelope;
  // Blocks are matched by place: the third envelope of the walk takes the third block. An envelope
  // whose block is not found keeps its present state.
  for (LWEnvelopeID envelope : channelEnvelopes(texture)) {
    if (l->findBlk(l, kImageBlocks) == kImageEnvelope && funcs && funcs->load)
      funcs->load(envelope, l);
    l->endBlk(l);
  }
  l->endBlk(l);
}

// Stores the count, then an index and an image block for each layer that has one. With images on
// layers 0 and 2 of three, it writes 2, then 0 and its image, then 2 and its image.
void writeImageRefs(LWTextureID texture, const LWSaveState *s) {
  const auto layers = imageLayers(texture);
  s->beginBlk(s, kRefBlock, 0);
  writeRefValue(s, int(layers.size()));
  for (const auto &[index, image] : layers) {
    writeRefValue(s, index);
    writeImageData(s, image);
  }
  s->endBlk(s);
}

void readImageRefs(LWTextureID texture, const LWLoadState *l) {
  if (l->findBlk(l, kImageBlocks) != kImageRef) {
    l->endBlk(l);
    return;
  }
  // Every entry is read before any layer changes, so that a block cut
  // short leaves the texture as it was.
  std::vector<std::pair<LWTLayerID, LWImageID>> found;
  bool complete = true;
  const int count = readRefValue(l);
  if (count > 0) {
    std::optional<int> wanted = readStoredValue(l);
    complete = wanted.has_value();
    forEachLayer(texture, [&](LWTLayerID layer, int index) {
      // Layers between stored indices are passed over, and returning complete ends the walk once a
      // read has failed. Since the walk goes forward only, the stored indices must ascend, as
      // writeImageRefs writes them.
      if (!complete || index != *wanted)
        return complete;
      const std::optional<LWImageID> image = readStoredImage(l);
      if (!image) {
        complete = false;
        return false;
      }
      found.emplace_back(layer, *image);
      // Stops before asking for another index, because after the last entry there is none and the
      // read would mark the block as cut short.
      if (int(found.size()) >= count)
        return false;
      wanted = readStoredValue(l);
      complete = wanted.has_value();
      return complete;
    });
  }
  l->endBlk(l);
  // Running out of layers does not count as incomplete: if the texture now has fewer layers than
  // at saving, the entries that found theirs are still applied. Layers that are not in the block
  // keep their image.
  if (!complete)
    return;
  for (const auto &[layer, image] : found)
    setLayerImage(layer, image);
}

} // namespace umbrafold
