// "LW Light Info 3": the scene's ambient light and each light's settings.
// Asked about an item that is no light, the functions answer zero (type -1).
#include "host/services/active_scene.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

// Ambient colour times intensity.
void ambient(LWTime /*time*/, LWDVector color) {
  const Scene *s = activeScene();
  store(s ? s->ambientColor * s->ambientIntensity : Vec3{}, color);
}

int type(LWItemID light) {
  const Light *l = activeLight(light);
  return l ? l->lightType : -1;
}

// Colour times intensity.
void color(LWItemID light, LWTime /*time*/, LWDVector out) {
  const Light *l = activeLight(light);
  store(l ? l->color * l->intensity : Vec3{}, out);
}

int shadowType(LWItemID light) {
  const Light *l = activeLight(light);
  return l ? l->shadowType : LWLSHAD_OFF;
}

void coneAngles(LWItemID light, LWTime /*time*/, double *radius, double *edge) {
  const Light *l = activeLight(light);
  if (radius)
    *radius = l ? l->coneAngle : 0.0;
  if (edge)
    *edge = l ? l->edgeAngle : 0.0;
}

unsigned int flags(LWItemID light) {
  const Light *l = activeLight(light);
  return l ? l->flags : 0u;
}

double range(LWItemID light, LWTime /*time*/) {
  const Light *l = activeLight(light);
  return l ? l->range : 0.0;
}

int falloff(LWItemID light) {
  const Light *l = activeLight(light);
  return l ? l->falloff : LWLFALL_OFF;
}

// The image named as the light's projection image, through the host's image
// lookup; null for none.
LWImageID projImage(LWItemID light) {
  Host *host = Host::active();
  const Light *l = activeLight(light);
  if (!host || !l || l->projectionImage.empty())
    return nullptr;
  return host->findImage(l->projectionImage);
}

void shadowColor(LWItemID light, LWTime /*time*/, LWDVector out) {
  const Light *l = activeLight(light);
  store(l ? l->shadowColor : Vec3{}, out);
}

} // namespace

LWLightInfo lightInfoService() {
  return LWLightInfo{ambient, type,  color,   shadowType, coneAngles,
                     flags,   range, falloff, projImage,  shadowColor};
}

} // namespace umbrafold::host
