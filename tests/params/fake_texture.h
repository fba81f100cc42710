// Stand-in textures and images on top of FakeParamHost: textures as lists
// of layers, each with its image (parameter tag 9) and channels (each
// channel is its own envelope), and an image list whose sceneSave stores
// the image's file name and whose sceneLoad "loads" a new image of it.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "tests/shader/fake_param_host.h"

namespace umbrafold::testing {

// A layer's address serves as its handle, and also as the handle of its channel group.
struct FakeTextureLayer {
  LWImageID image = nullptr;
  std::vector<LWEnvelopeID> channels;
};

// Deques are used here and below because handles are element addresses: push_back on a deque
// leaves existing elements where they are, while a vector could move them.
struct FakeTexture {
  std::deque<FakeTextureLayer> layers;
};

struct FakeImage {
  std::string name, file;
};

// Fills the host's function tables with lambdas that capture nothing, as plain function pointers
// require. Those that need the image list reach it through active(), so only one instance may be
// in use at a time.
class FakeTextures {
public:
  std::deque<FakeTexture> textures;
  std::deque<FakeImage> images;
  int sceneLoads = 0;

  explicit FakeTextures(FakeParamHost &host) {
    active() = this;
    // The host lists this service as missing until it is erased here; the code under test could
    // not obtain the texture functions otherwise.
    host.missing.erase(LWTEXTUREFUNCS_GLOBAL);
    LWTextureFuncs &t = host.textureFuncs();
    t.firstLayer = [](LWTextureID id) -> LWTLayerID {
      auto &layers = texture(id).layers;
      return layers.empty() ? nullptr : handle(&layers.front());
    };
    t.nextLayer = [](LWTextureID id, LWTLayerID after) -> LWTLayerID {
      auto &layers = texture(id).layers;
      // Stops before the last layer, so the last one, an unknown handle and an empty list all end
      // in null. Writing i + 1 < size() avoids the wrap-around of size() - 1 on an empty list.
      for (size_t i = 0; i + 1 < layers.size(); ++i)
        if (handle(&layers[i]) == after)
          return handle(&layers[i + 1]);
      return nullptr;
    };
    // A layer without channels reports no group at all rather than an empty one.
    t.layerEnvGroup = [](LWTLayerID layer) -> LWChanGroupID {
      return layerOf(layer).channels.empty()
                 ? nullptr
                 : reinterpret_cast<LWChanGroupID>(layer);
    };
    t.getParam = [](LWTLayerID layer, unsigned tag, void *data) {
      if (tag != TXTAG_IMAGE)
        return 0;
      *static_cast<LWImageID *>(data) = layerOf(layer).image;
      return 1;
    };
    t.setParam = [](LWTLayerID layer, unsigned tag, void *data) {
      if (tag != TXTAG_IMAGE)
        return 0;
      layerOf(layer).image = *static_cast<LWImageID *>(data);
      return 1;
    };
    LWChannelInfo &c = host.channelInfo();
    c.nextChannel = [](LWChanGroupID group, LWChannelID after) -> LWChannelID {
      auto &channels = layerOf(reinterpret_cast<LWTLayerID>(group)).channels;
      size_t next = 0;
      // Starts at 0 for a null handle, otherwise one past the match. With two channels, asking
      // after the second gives 1 + 1 = 2, which is out of range and ends the walk; an unknown
      // channel ends it too. The search stops at the first match, so an envelope may appear only
      // once in a layer.
      if (after)
        next = size_t(std::find(channels.begin(), channels.end(),
                                reinterpret_cast<LWEnvelopeID>(after)) -
                      channels.begin()) +
               1;
      return next < channels.size()
                 ? reinterpret_cast<LWChannelID>(channels[next])
                 : nullptr;
    };
    c.channelEnvelope = [](LWChannelID channel) {
      return reinterpret_cast<LWEnvelopeID>(channel);
    };
    LWImageList &i = host.imageList();
    i.first = []() -> LWImageID {
      auto &list = active()->images;
      return list.empty() ? nullptr : image(&list.front());
    };
    i.next = [](LWImageID after) -> LWImageID {
      auto &list = active()->images;
      for (size_t k = 0; k + 1 < list.size(); ++k)
        if (image(&list[k]) == after)
          return image(&list[k + 1]);
      return nullptr;
    };
    i.name = [](LWImageID id) { return imageOf(id).name.c_str(); };
    // Only the file name is written; the image's own name is not kept.
    i.sceneSave = [](const LWSaveState *s, LWImageID id) -> LWError {
      s->writeStr(s, imageOf(id).file.c_str());
      return nullptr;
    };
    i.sceneLoad = [](const LWLoadState *l, LWImageID *id) -> LWError {
      // The ID is cleared before reading, so a failed load leaves null behind and is not counted
      // in sceneLoads. A successful one makes a new image named "from " plus the file, which tells
      // it apart from the saved one.
      char file[256] = {};
      *id = nullptr;
      if (l->readStr(l, file, sizeof file) <= 0)
        return "nothing stored";
      ++active()->sceneLoads;
      *id = active()->newImage("from " + std::string(file), file);
      return nullptr;
    };
  }
  // The image callbacks stay in the host's table but need active(), so they must not be called
  // after this.
  ~FakeTextures() { active() = nullptr; }
  FakeTextures(const FakeTextures &) = delete;
  FakeTextures &operator=(const FakeTextures &) = delete;

  // Copies the layers into the stored texture; handles must be taken from there, not from the
  // argument.
  LWTextureID newTexture(std::vector<FakeTextureLayer> layers) {
    textures.push_back({{layers.begin(), layers.end()}});
    return reinterpret_cast<LWTextureID>(&textures.back());
  }
  LWImageID newImage(std::string name, std::string file) {
    images.push_back({std::move(name), std::move(file)});
    return image(&images.back());
  }
  static FakeTexture &texture(LWTextureID id) {
    return *reinterpret_cast<FakeTexture *>(id);
  }
  static const FakeImage &imageOf(LWImageID id) {
    return *reinterpret_cast<FakeImage *>(id);
  }

private:
  static FakeTextures *&active() {
    static FakeTextures *textures = nullptr;
    return textures;
  }
  static LWTLayerID handle(FakeTextureLayer *layer) {
    return reinterpret_cast<LWTLayerID>(layer);
  }
  static FakeTextureLayer &layerOf(LWTLayerID id) {
    return *reinterpret_cast<FakeTextureLayer *>(id);
  }
  static LWImageID image(FakeImage *i) {
    return reinterpret_cast<LWImageID>(i);
  }
};

} // namespace umbrafold::testing
