// "Surface Functions 2": the scene's surfaces, the surfaces of an object
// file, and a surface's values, images and channel group. A surface handle is
// the address of the scene's Surface (host/render/handles.h). The host has
// no surface envelopes or textures.
#include <string_view>

#include "host/render/handles.h"
#include "host/services/active_scene.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

// The surface after `after` in the active scene (null: the first); null at
// the end and for a surface of no active scene.
LWSurfaceID surfaceAfter(LWSurfaceID after) {
  const Scene *s = activeScene();
  if (!s)
    return nullptr;
  bool passed = after == nullptr;
  for (const Surface &surface : s->surfaces()) {
    if (passed)
      return surfaceHandle(surface);
    passed = surfaceHandle(surface) == after;
  }
  return nullptr;
}

LWSurfaceID first() { return surfaceAfter(nullptr); }

LWSurfaceID next(LWSurfaceID surface) {
  return surface ? surfaceAfter(surface) : nullptr;
}

LWSurfaceID *byObject(const char *fileName) {
  Host *host = Host::active();
  if (!host || !fileName)
    return nullptr;
  // The list is the host's; the table's type only lacks the const.
  return const_cast<LWSurfaceID *>(
      host->surfaceIndex().byObject(host->scene(), fileName));
}

const char *name(LWSurfaceID surface) {
  const Surface *s = surfaceFromHandle(surface);
  return s ? s->name.c_str() : nullptr;
}

// The item name of the first object whose surfaces include it.
const char *sceneObject(LWSurfaceID surface) {
  const Scene *scene = activeScene();
  const Surface *s = surfaceFromHandle(surface);
  if (!scene || !s)
    return nullptr;
  for (const Object &object : scene->objects())
    for (const std::string &surfaceName : object.surfaceNames)
      if (surfaceName == s->name)
        return object.name.c_str();
  return nullptr;
}

int getInt(LWSurfaceID surface, const char *channel) {
  const Surface *s = surfaceFromHandle(surface);
  if (!s || !channel)
    return 0;
  const std::string_view c = channel;
  if (c == "ReflectionOptions")
    return s->reflectionOptions;
  if (c == "RefractionOptions")
    return s->refractionOptions;
  return 0;
}

// The values live in a per-thread buffer, valid until the thread's next
// call: three for "Color", else one.
double *getFlt(LWSurfaceID surface, const char *channel) {
  thread_local double values[3];
  const Surface *s = surfaceFromHandle(surface);
  if (!s || !channel)
    return nullptr;
  const std::string_view c = channel;
  if (c == "Color") {
    values[0] = s->color.x;
    values[1] = s->color.y;
    values[2] = s->color.z;
    return values;
  }
  const struct {
    std::string_view channel;
    double value;
  } scalars[] = {{"Luminosity", s->luminosity},
                 {"Diffuse", s->diffuse},
                 {"Specular", s->specular},
                 {"Glossiness", s->glossiness},
                 {"Reflection", s->mirror},
                 {"Transparency", s->transparency},
                 {"RefractiveIndex", s->refractiveIndex},
                 {"ColorHighlights", s->colorHighlights},
                 {"ColorFilter", s->colorFilter}};
  for (const auto &scalar : scalars)
    if (c == scalar.channel) {
      values[0] = scalar.value;
      return values;
    }
  return nullptr;
}

LWEnvelopeID getEnv(LWSurfaceID, const char *) { return nullptr; }
LWTextureID getTex(LWSurfaceID, const char *) { return nullptr; }

LWImageID getImg(LWSurfaceID surface, const char *channel) {
  Host *host = Host::active();
  const Surface *s = surfaceFromHandle(surface);
  if (!host || !s || !channel)
    return nullptr;
  const std::string_view c = channel;
  const std::string *image = c == "ReflectionImage"   ? &s->reflectionImage
                             : c == "RefractionImage" ? &s->refractionImage
                                                      : nullptr;
  return image && !image->empty() ? host->findImage(*image) : nullptr;
}

LWChanGroupID chanGrp(LWSurfaceID surface) {
  Host *host = Host::active();
  const Surface *s = surfaceFromHandle(surface);
  if (!host || !s)
    return nullptr;
  return groupHandle(host->surfaceIndex().channelGroup(*s));
}

} // namespace

LWSurfaceFuncs surfaceFuncsService() {
  return LWSurfaceFuncs{first,  next,   byObject, name,   sceneObject, getInt,
                        getFlt, getEnv, getTex,   getImg, chanGrp};
}

} // namespace umbrafold::host
