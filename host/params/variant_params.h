// Variant parameters: values a module lets the user type in or animate.
//
// A parameter holds a constant value of three components and, per component,
// optionally an envelope that replaces the constant; the envelopes live in
// the group given at setup. A parameter made with a texture type may also
// have a texture (host/textures), made on first use with the texture
// context given at setup; while it is on, the value at a spot is the
// texture's, evaluated over the parameter's own value. The host reaches the
// module's event callback, stored at setup, with sendEvent (for instance
// boundingBox, event 2; event 7 follows the making of a texture, so that the
// module can place the texture's channels).
//
// Parameters are made, changed and destroyed while the scene is edited;
// render threads only read them (getValue), so that needs no lock.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/params/envelopes.h"
#include "host/textures/textures.h"
#include "hostapi/params.h"

namespace umbrafold::host {

struct VariantParam {
  int envType = LWVP_FLOAT;
  int texType = -1;
  std::string channelName;
  std::string pluginName;
  ChannelGroup *group = nullptr;
  LWVP_EventFunc *eventFunc = nullptr;
  void *userData = nullptr;
  std::array<double, 3> value{};
  std::array<Envelope *, 3> envelopes{}; // null: the component is constant
  TextureContext *textureContext = nullptr;
  Texture *texture = nullptr; // owned by the host's Textures
  bool textureOn = false;

  // LWVPSF_ENV when a component is enveloped, LWVPSF_TEX while the texture
  // is on.
  int state() const;
  // Each component at time: its envelope's value, else the constant.
  void getValue(double time, double result[3]) const;
};

class VariantParams {
public:
  // Envelopes are made in, and given back to, envelopes; textures likewise.
  VariantParams(Envelopes &envelopes, Textures &textures)
      : envelopes_(envelopes), textures_(textures) {}

  // Every component, for animate.
  static constexpr int kAllComponents = -1;

  VariantParam *create(int envType, int texType);
  // Frees a parameter of this store and gives back its envelopes; other
  // pointers are ignored.
  void destroy(VariantParam *parm);
  bool owns(const VariantParam *parm) const;
  // The parameters set up under a plug-in's channel name, in the order they
  // were made: how the host tells one instance's parameter from another's
  // (their groups differ).
  std::vector<VariantParam *> find(std::string_view pluginName,
                                   std::string_view channelName) const;

  // Names the parameter, stores its event callback and texture context, and
  // moves its envelopes into group.
  void setup(VariantParam &parm, const char *channelName, ChannelGroup *group,
             TextureContext *context, LWVP_EventFunc *eventFunc,
             const char *pluginName, void *userData);
  // Copies the value, the keys of every envelope and the texture's layers;
  // components constant in from become constant in to.
  void copy(VariantParam &to, const VariantParam &from);
  // Without LWVPSF_ENV every component becomes constant; with it, a
  // parameter without envelopes gets one per component holding its value.
  // LWVPSF_TEX turns the texture on (made, empty, when there is none yet);
  // without it the texture is kept but off.
  void setState(VariantParam &parm, int state);
  // The parameter's texture, made (and event 7 sent) when it has none; null
  // for a parameter made without a texture type.
  Texture *textureOf(VariantParam &parm);
  Textures &textures() { return textures_; }

  // The value at time; with a spot and the texture on, the texture's value
  // over each component.
  void getValue(const VariantParam &parm, double time, const LWMicropol *mp,
                double result[3]) const;

  // Stored as: I4 layout version 2, I4 mask of the enveloped components
  // (bit k: component k), the three values, then the keys of each enveloped
  // component, then I4 texture flags (1: it has a texture, 2: it is on) and
  // the texture's layers (Textures::save). Loading applies what it can read
  // completely and keeps the rest: no version or mask, nothing; no value,
  // the envelopes stay too; a component whose keys cannot be read keeps its
  // own; a texture that cannot be read whole stays as it was. Layout 1
  // (without texture) still loads.
  void save(const VariantParam &parm, const LWSaveState *s) const;
  void load(VariantParam &parm, const LWLoadState *l);

  // Animates one component (0 to 2) or kAllComponents with keys, replacing
  // the keys it had. Ignores other component numbers.
  void animate(VariantParam &parm, int component,
               std::span<const EnvelopeKey> keys);
  void animate(LWVParmID parm, int component,
               std::span<const EnvelopeKey> keys);

  // Calls the parameter's event callback; 0 when it has none.
  int sendEvent(LWVParmID parm, int eventCode, void *eventData);
  // Asks the module for the box of the parameter's geometry (event 2):
  // x min, x max, y min, y max, z min, z max. Nothing without a callback.
  std::optional<std::array<double, 6>> boundingBox(LWVParmID parm);

private:
  Envelope &envelopeOf(VariantParam &parm, int component);
  void makeConstant(VariantParam &parm, int component);

  Envelopes &envelopes_;
  Textures &textures_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<VariantParam>> params_;
};

inline LWVParmID parmHandle(VariantParam *p) {
  return reinterpret_cast<LWVParmID>(p);
}
inline VariantParam *parmFromHandle(LWVParmID id) {
  return reinterpret_cast<VariantParam *>(id);
}

} // namespace umbrafold::host
