/*
 * Makes, evaluates, edits and stores parameters whose three components are each a constant or an
 * envelope, with an optional texture on top. Envelopes come and go through envelopeOf and
 * makeConstant, and textures are made through textureOf, so setState, copy, load and animate all
 * share those paths. Evaluation first takes the envelope or constant of each component, then runs
 * the texture over it. The mutex guards the list of parameters, not their contents. Setup should
 * come before envelopes or a texture are made, as they take their names and group from it.
 */
#include "host/params/variant_params.h"

#include <algorithm>

#include "host/diagnostics/reader_calls.h"
#include "host/params/stored_doubles.h"

namespace umbrafold::host {

namespace {

// Saved data carries these numbers, so a change of layout needs a new version and a branch in load
// for the old one.
constexpr int32_t kLayoutVersion = 2;
constexpr int32_t kLayoutWithoutTexture = 1;
// Bits of the stored texture flags: a texture that is on gives 3, one that is kept but off gives
// 1.
constexpr int32_t kHasTexture = 1, kTextureOn = 2;

// The channel of component k: the parameter's name for the first, with
// ".Y" or ".Z" for the others.
std::string componentName(const VariantParam &parm, int k) {
  static const char *const suffixes[] = {"", ".Y", ".Z"};
  return parm.channelName + suffixes[k];
}

// Reads into a copy first, so that a failure at the second or third component leaves value as it
// was.
bool readValue(const LWLoadState *l, std::array<double, 3> &value) {
  std::array<double, 3> read{};
  for (double &v : read)
    if (!readDouble(l, v))
      return false;
  value = read;
  return true;
}

} // namespace

// One enveloped component is enough for LWVPSF_ENV; the others may still be constant.
int VariantParam::state() const {
  const bool enveloped =
      std::any_of(envelopes.begin(), envelopes.end(),
                  [](const Envelope *e) { return e != nullptr; });
  return (enveloped ? LWVPSF_ENV : 0) | (texture && textureOn ? LWVPSF_TEX : 0);
}

void VariantParam::getValue(double time, double result[3]) const {
  for (int k = 0; k < 3; ++k)
    result[k] = envelopes[k] ? envelopes[k]->evaluate(time) : value[k];
}

VariantParam *VariantParams::create(int envType, int texType) {
  std::lock_guard lock(mutex_);
  auto parm = std::make_unique<VariantParam>();
  parm->envType = envType;
  parm->texType = texType;
  return params_.emplace_back(std::move(parm)).get();
}

void VariantParams::destroy(VariantParam *parm) {
  // Outlives the locked block, so the envelopes and the texture are given back after mutex_ is
  // released and the parameter itself is freed last.
  std::unique_ptr<VariantParam> doomed;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(params_.begin(), params_.end(),
                           [&](const auto &p) { return p.get() == parm; });
    if (it == params_.end())
      return;
    doomed = std::move(*it);
    params_.erase(it);
  }
  // The store only unlists these envelopes, so channel handles that modules still hold stay
  // readable.
  for (Envelope *e : doomed->envelopes)
    if (e)
      envelopes_.destroy(e);
  if (doomed->texture)
    textures_.destroy(doomed->texture);
}

bool VariantParams::owns(const VariantParam *parm) const {
  std::lock_guard lock(mutex_);
  return std::any_of(params_.begin(), params_.end(),
                     [&](const auto &p) { return p.get() == parm; });
}

std::vector<VariantParam *>
VariantParams::find(std::string_view pluginName,
                    std::string_view channelName) const {
  // The lock covers the search only; a pointer in the result is good until its parameter is
  // destroyed.
  std::lock_guard lock(mutex_);
  std::vector<VariantParam *> found;
  for (const auto &p : params_)
    if (p->pluginName == pluginName && p->channelName == channelName)
      found.push_back(p.get());
  return found;
}

void VariantParams::setup(VariantParam &parm, const char *channelName,
                          ChannelGroup *group, TextureContext *context,
                          LWVP_EventFunc *eventFunc, const char *pluginName,
                          void *userData) {
  parm.textureContext = context;
  // A texture made before this call would otherwise keep the earlier context.
  if (parm.texture)
    parm.texture->context = context;
  parm.channelName = channelName ? channelName : "";
  parm.pluginName = pluginName ? pluginName : "";
  parm.group = group;
  parm.eventFunc = eventFunc;
  parm.userData = userData;
  // Runs after channelName is set, since componentName builds on it: for a channel "Size" the
  // envelopes become "Size", "Size.Y" and "Size.Z".
  for (int k = 0; k < 3; ++k)
    if (Envelope *e = parm.envelopes[k]) {
      e->group = group;
      e->name = componentName(parm, k);
    }
}

Envelope &VariantParams::envelopeOf(VariantParam &parm, int component) {
  // A reference to the slot, so that a new envelope is stored in the parameter as well as
  // returned. component must be 0 to 2.
  Envelope *&e = parm.envelopes[component];
  if (!e)
    e = envelopes_.create(parm.group, componentName(parm, component),
                          parm.envType);
  return *e;
}

// Leaves parm.value alone: the component goes back to its stored constant, not to what the
// envelope last gave.
void VariantParams::makeConstant(VariantParam &parm, int component) {
  Envelope *&e = parm.envelopes[component];
  if (e)
    envelopes_.destroy(e);
  e = nullptr;
}

void VariantParams::copy(VariantParam &to, const VariantParam &from) {
  if (&to == &from)
    return;
  to.value = from.value;
  for (int k = 0; k < 3; ++k) {
    // Each parameter keeps its own envelopes and only the keys are copied, so later edits to one
    // do not show in the other.
    if (from.envelopes[k])
      envelopeOf(to, k).setKeys(from.envelopes[k]->keys);
    else
      makeConstant(to, k);
  }
  if (from.texture) {
    // Null when the target was made without a texture type; the source's texture is then left out
    // and textureOn ends up false.
    if (Texture *texture = textureOf(to))
      textures_.copyLayers(*texture, *from.texture);
  } else if (to.texture) {
    // The target keeps its texture object, emptied, so pointers to it stay good.
    textures_.removeLayers(*to.texture);
  }
  to.textureOn = to.texture && from.textureOn;
}

Texture *VariantParams::textureOf(VariantParam &parm) {
  if (parm.texture || parm.texType == -1)
    return parm.texture;
  // The texture is stored before the event goes out, so a callback that asks for it gets this one
  // and does not set off the making of another.
  parm.texture = textures_.create(parm.texType, parm.channelName,
                                  parm.textureContext, &parm, parm.group);
  sendEvent(parmHandle(&parm), LWVPEC_ENVGROUP, nullptr);
  return parm.texture;
}

void VariantParams::getValue(const VariantParam &parm, double time,
                             const LWMicropol *mp, double result[3]) const {
  parm.getValue(time, result);
  // Without a spot there is nowhere to evaluate a texture, so the caller gets the plain value.
  if (!mp || !(parm.state() & LWVPSF_TEX))
    return;
  // The components mostly agree: the texture runs once per distinct value.
  const double below[3] = {result[0], result[1], result[2]};
  // Compares the values from before the texture, as result is overwritten on the way. For 1, 1, 2
  // the texture runs for the first and third component, and the second takes over the first's
  // result.
  for (int k = 0; k < 3; ++k)
    result[k] = k > 0 && below[k] == below[k - 1]
                    ? result[k - 1]
                    : textures_.evaluate(*parm.texture, below[k], *mp, time);
}

void VariantParams::setState(VariantParam &parm, int state) {
  // Taken before anything changes. A parameter with even one envelope keeps its components as they
  // are when LWVPSF_ENV is set again, so existing keys are not lost.
  const bool enveloped = parm.state() & LWVPSF_ENV;
  if (!(state & LWVPSF_ENV)) {
    for (int k = 0; k < 3; ++k)
      makeConstant(parm, k);
  } else if (!enveloped) {
    // A single key at time 0 holds at all times, so the value stays the same until more keys are
    // added.
    for (int k = 0; k < 3; ++k)
      envelopeOf(parm, k).setKeys({{0.0, parm.value[k]}});
  }
  // textureOf is reached only when LWVPSF_TEX is set, so turning the texture off never makes one.
  parm.textureOn = (state & LWVPSF_TEX) && textureOf(parm);
}

void VariantParams::save(const VariantParam &parm, const LWSaveState *s) const {
  // With the first and third component enveloped the mask is 1 + 4 = 5, and two key lists follow
  // the values, in component order.
  int32_t mask = 0;
  for (int k = 0; k < 3; ++k)
    if (parm.envelopes[k])
      mask |= 1 << k;
  const int32_t header[2] = {kLayoutVersion, mask};
  s->writeI4(s, header, 2);
  // The constants are written for enveloped components too, so they are there again when an
  // envelope is removed.
  for (double v : parm.value)
    writeDouble(s, v);
  for (const Envelope *e : parm.envelopes)
    if (e)
      e->save(s);
  const int32_t flags = (parm.texture ? kHasTexture : 0) |
                        (parm.texture && parm.textureOn ? kTextureOn : 0);
  s->writeI4(s, &flags, 1);
  if (parm.texture)
    textures_.save(*parm.texture, s);
}

// Reads in the order save writes; the two must change together.
void VariantParams::load(VariantParam &parm, const LWLoadState *l) {
  countReaderCall(ReaderCall::StoredParam);
  int32_t header[2] = {0, 0};
  if (l->readI4(l, header, 2) != 2 ||
      (header[0] != kLayoutVersion && header[0] != kLayoutWithoutTexture))
    return;
  if (!readValue(l, parm.value))
    return;
  const int32_t mask = header[1];
  for (int k = 0; k < 3; ++k) {
    if (!(mask & (1 << k))) {
      makeConstant(parm, k);
      continue;
    }
    // Loaded aside, so the parameter's own envelope, along with its name and group, stays in place
    // and only its keys are replaced.
    Envelope stored;
    if (stored.load(l))
      envelopeOf(parm, k).setKeys(std::move(stored.keys));
  }
  int32_t flags = 0;
  // Layout 1 ends after the keys. The parameter's present texture and its on state are then left
  // alone.
  if (header[0] == kLayoutWithoutTexture || l->readI4(l, &flags, 1) != 1)
    return;
  if (!(flags & kHasTexture)) {
    if (parm.texture)
      textures_.removeLayers(*parm.texture);
    // The stored parameter had no texture, so one the parameter already has is emptied and
    // switched off, but not destroyed.
    parm.textureOn = false;
    return;
  }
  Texture *texture = textureOf(parm);
  if (texture && textures_.load(*texture, l))
    parm.textureOn = flags & kTextureOn;
}

void VariantParams::animate(VariantParam &parm, int component,
                            std::span<const EnvelopeKey> keys) {
  if (component == kAllComponents) {
    // Each component gets its own copy of the keys, so they can be edited apart afterwards.
    for (int k = 0; k < 3; ++k)
      envelopeOf(parm, k).setKeys(keysOf(keys));
  } else if (component >= 0 && component < 3) {
    envelopeOf(parm, component).setKeys(keysOf(keys));
  }
}

void VariantParams::animate(LWVParmID parm, int component,
                            std::span<const EnvelopeKey> keys) {
  if (VariantParam *p = parmFromHandle(parm))
    animate(*p, component, keys);
}

// The callback gets the handle and the userData given at setup, and its answer is passed on
// unchanged.
int VariantParams::sendEvent(LWVParmID parm, int eventCode, void *eventData) {
  const VariantParam *p = parmFromHandle(parm);
  if (!p || !p->eventFunc)
    return 0;
  return p->eventFunc(parm, p->userData, eventCode, eventData);
}

std::optional<std::array<double, 6>>
VariantParams::boundingBox(LWVParmID parm) {
  const VariantParam *p = parmFromHandle(parm);
  if (!p || !p->eventFunc)
    return std::nullopt;
  // Starts as zeros, so a callback that writes nothing yields a box of zeros, not an empty result.
  std::array<double, 6> box{};
  sendEvent(parm, LWVPEC_BBOX, box.data());
  return box;
}

} // namespace umbrafold::host
