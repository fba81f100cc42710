// The host's textures: made for variant parameters, each with a channel
// group of its own under the parameter's, and its layers' groups under
// that. Handles are the addresses of the objects.
//
// Textures and layers are made, changed and destroyed while the scene is
// edited, under the store's lock; newTime and cleanup run between frames;
// render threads only evaluate.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/params/envelopes.h"
#include "host/textures/texture.h"
#include "hostapi/io.h"

namespace umbrafold::host {

class Scene;

class Textures {
public:
  Textures(Envelopes &envelopes, const ImageList &images)
      : envelopes_(envelopes), images_(images) {}
  ~Textures();

  Texture *create(int returnType, std::string name, TextureContext *context,
                  void *userData, ChannelGroup *parentGroup);
  // Frees a texture of this store (cleaning up its frame records) and
  // unlists its channel groups; other pointers are ignored.
  void destroy(Texture *texture);
  bool owns(const Texture *texture) const;

  // Appends a layer of that kind, with a channel group of its own.
  TextureLayer &addLayer(Texture &texture, LayerKind kind);
  void removeLayers(Texture &texture);
  // Animates one of a layer's values with keys (replacing any it had), or
  // makes it constant again with no keys.
  void animate(TextureLayer &layer, LayerSlot slot, const Envelope::Keys &keys);
  // Copies every layer of from (images, keys, picks, animated values) into
  // to, replacing to's layers.
  void copyLayers(Texture &to, const Texture &from);
  // Moves the texture's group under group (the module's event 7 answer).
  void setEnvGroup(Texture &texture, ChannelGroup *group);

  // The context's record of the frame for every gradient layer that reads a
  // context input, made after the previous frame's is freed; and the
  // freeing alone.
  void newTime(Texture &texture, double time, int frame);
  void cleanup(Texture &texture);
  // Sets the item ID of each gradient layer's pick from its name, in scene
  // (weight maps by their handle), and what evaluation passes the context.
  void resolvePicks(Texture &texture, const Scene *scene);

  // The value of the texture at a spot, over below.
  double evaluate(const Texture &texture, double below, const LWMicropol &mp,
                  double time) const;

  // The layers as the host stores them with the parameter: layout version,
  // layer count, then per layer its kind, settings, values, animated
  // values (in channel order, with their keys), gradient input, pick and
  // keys. Images are not stored here (the owner of the parameter stores
  // them). Loading reads everything before it changes anything: data that
  // cannot be read whole leaves the texture as it was.
  void save(const Texture &texture, const LWSaveState *s) const;
  bool load(Texture &texture, const LWLoadState *l);

private:
  void destroyLayer(TextureLayer &layer);
  void cleanupLocked(Texture &texture);

  Envelopes &envelopes_;
  const ImageList &images_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Texture>> textures_;
};

inline LWTextureID textureHandle(Texture *t) {
  return reinterpret_cast<LWTextureID>(t);
}
inline Texture *textureFromHandle(LWTextureID id) {
  return reinterpret_cast<Texture *>(id);
}
inline LWTLayerID layerHandle(TextureLayer *l) {
  return reinterpret_cast<LWTLayerID>(l);
}
inline TextureLayer *layerFromHandle(LWTLayerID id) {
  return reinterpret_cast<TextureLayer *>(id);
}

} // namespace umbrafold::host
