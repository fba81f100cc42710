// "Texture Functions 3": texture contexts (for the process), and the
// textures and layers of the active host. Functions on a layer work on the
// layer itself; those on a texture need the host that made it to be active.
//
// Layer parameters by tag: TXTAG_IMAGE (9), the image of an image layer
// (LWImageID). Other layers have none.
#include "host/host.h"
#include "host/services/service_tables.h"
#include "host/textures/textures.h"

namespace umbrafold::host {

namespace {

// Null when no host is active, so the callers must test it.
Textures *activeTextures() {
  Host *host = Host::active();
  return host ? &host->textures() : nullptr;
}

// The texture, when the active host made it.
Texture *ownTexture(LWTextureID id) {
  // The handle is only compared with the addresses in the active host's store, so a texture of
  // another host, or one already destroyed, is refused without being read.
  Textures *textures = activeTextures();
  Texture *texture = textureFromHandle(id);
  return textures && texture && textures->owns(texture) ? texture : nullptr;
}

LWTxtrContextID contextCreate(LWTxtrEvalFunc *evaluate, LWTxtrTimeFunc *time,
                              LWTxtrCleanupFunc *cleanup) {
  return contextHandle(createTextureContext(evaluate, time, cleanup));
}

void contextDestroy(LWTxtrContextID context) {
  destroyTextureContext(contextFromHandle(context));
}

// The description comes by value and its name is copied into the context, so the caller's string
// need not outlive the call.
void contextAddParam(LWTxtrContextID context, LWTxtrParamDesc input) {
  addTextureContextInput(contextFromHandle(context), input);
}

// A null, unknown or destroyed context does not stop the texture from being made; it is then made
// with no context. Its channel group starts without a parent, and setEnvGroup can place it under
// one later.
LWTextureID create(int returnType, const char *name, LWTxtrContextID context,
                   void *userData) {
  Textures *textures = activeTextures();
  if (!textures)
    return nullptr;
  TextureContext *c = contextFromHandle(context);
  return textureHandle(textures->create(returnType, name ? name : "",
                                        textureContextAlive(c) ? c : nullptr,
                                        userData, nullptr));
}

void destroy(LWTextureID texture) {
  if (Textures *textures = activeTextures())
    textures->destroy(textureFromHandle(texture));
}

// Reads the texture directly, without asking for the active host, so a handle that is not null
// must belong to a living texture.
LWTLayerID firstLayer(LWTextureID id) {
  const Texture *texture = textureFromHandle(id);
  return texture && !texture->layers.empty()
             ? layerHandle(texture->layers.front().get())
             : nullptr;
}

LWTLayerID nextLayer(LWTextureID id, LWTLayerID after) {
  const Texture *texture = textureFromHandle(id);
  if (!texture)
    return nullptr;
  const auto &layers = texture->layers;
  // Written as i + 1 < size so that an empty list does not wrap below zero. With layers A, B and
  // C, B gives C, while C or an unknown layer falls through to null.
  for (size_t i = 0; i + 1 < layers.size(); ++i)
    if (layerHandle(layers[i].get()) == after)
      return layerHandle(layers[i + 1].get());
  return nullptr;
}

LWChanGroupID layerEnvGroup(LWTLayerID id) {
  const TextureLayer *layer = layerFromHandle(id);
  return layer ? groupHandle(layer->group) : nullptr;
}

// Returns 1 when the value was delivered and 0 when not, in which case data is left untouched. For
// the image tag, data must point to an LWImageID.
int getParam(LWTLayerID id, unsigned tag, void *data) {
  const TextureLayer *layer = layerFromHandle(id);
  if (!layer || !data || tag != TXTAG_IMAGE || layer->kind != LayerKind::Image)
    return 0;
  *static_cast<LWImageID *>(data) = layer->image;
  return 1;
}

int setParam(LWTLayerID id, unsigned tag, void *data) {
  TextureLayer *layer = layerFromHandle(id);
  if (!layer || !data || tag != TXTAG_IMAGE || layer->kind != LayerKind::Image)
    return 0;
  // data is read as a pointer to the image ID, not as the ID itself.
  layer->image = *static_cast<LWImageID *>(data);
  return 1;
}

void newtime(LWTextureID id, LWTime time, LWFrame frame) {
  Texture *texture = ownTexture(id);
  if (!texture)
    return;
  // Cannot be null here: ownTexture finds a texture only through an active host.
  Host &host = *Host::active();
  // Picks are resolved before newTime because the context's time callback receives the pickedInput
  // that this fills in. Doing it at each new time makes the picks follow the scene as it is then.
  host.textures().resolvePicks(*texture, &host.scene());
  host.textures().newTime(*texture, time, frame);
}

void cleanup(LWTextureID id) {
  if (Texture *texture = ownTexture(id))
    activeTextures()->cleanup(*texture);
}

void setEnvGroup(LWTextureID id, LWChanGroupID group) {
  if (Texture *texture = ownTexture(id))
    activeTextures()->setEnvGroup(*texture, groupFromHandle(group));
}

} // namespace

LWTextureFuncs textureFuncsService() {
  // The entries are matched by position, so their order must follow the members of LWTextureFuncs.
  return LWTextureFuncs{
      contextCreate, contextDestroy, contextAddParam, create,   destroy,
      firstLayer,    nextLayer,      layerEnvGroup,   getParam, setParam,
      newtime,       cleanup,        setEnvGroup};
}

} // namespace umbrafold::host
