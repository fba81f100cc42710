/*
 * Owns the textures and keeps their layers, channel groups, envelopes and frame records in step.
 * For a gradient layer, resolvePicks fills pickedInput, newTime has the context make a record from
 * it, and cleanupLocked hands that record back before the layer is freed or gets a new one. save
 * and load share one order of fields, and load rebuilds layers through addLayer and animate.
 * mutex_ is not recursive, so methods that already hold it call cleanupLocked rather than cleanup.
 */
#include "host/textures/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/diagnostics/reader_calls.h"
#include "host/params/stored_doubles.h"
#include "host/scene/scene.h"
#include "host/services/mesh_info.h"

namespace umbrafold::host {

namespace {

// Written first by save; load refuses any other number, so a change to the order or meaning of the
// fields needs a new one.
constexpr int32_t kLayout = 1;
// Stored numbers beyond these are corrupt data, not textures.
constexpr int32_t kMaxLayers = 4096;
constexpr int32_t kMaxKeys = 1 << 20;
constexpr int kMaxStoredText = 1024;
constexpr int32_t kInvertFlag = 1, kWorldFlag = 2;
constexpr int kPickWeightMap = 4;

const char *const kSlotNames[kLayerSlots] = {"Opacity", "Value A", "Value B"};

const char *kindName(LayerKind kind) {
  switch (kind) {
  case LayerKind::Checker:
    return "Checker";
  case LayerKind::Noise:
    return "Noise";
  case LayerKind::Image:
    return "Image";
  case LayerKind::Gradient:
    return "Gradient";
  }
  return "Layer";
}

// A layer as stored, read whole before anything changes.
struct StoredLayer {
  TextureLayer settings; // without group, channels, image or frame record
  std::vector<std::pair<LayerSlot, Envelope::Keys>> animated;
};

bool readI4(const LWLoadState *l, int32_t &v) {
  return l->readI4(l, &v, 1) == 1;
}

bool readVec(const LWLoadState *l, Vec3 &v) {
  return readDouble(l, v.x) && readDouble(l, v.y) && readDouble(l, v.z);
}

bool readText(const LWLoadState *l, std::string &text) {
  char buffer[kMaxStoredText] = {};
  // The count includes the terminator, so an empty text still counts as 1 and is accepted; 0 means
  // that nothing could be read.
  if (l->readStr(l, buffer, kMaxStoredText) <= 0)
    return false;
  buffer[kMaxStoredText - 1] = '\0';
  text = buffer;
  return true;
}

bool readLayer(const LWLoadState *l, StoredLayer &out) {
  TextureLayer &s = out.settings;
  int32_t kind = 0, blend = 0, flags = 0, axis = 0, channels = 0;
  // kind, blend and axis are checked before they are cast or kept, because other code uses them as
  // table indexes.
  if (!readI4(l, kind) || !readI4(l, blend) || !readI4(l, flags) ||
      !readI4(l, axis) || kind < 0 || kind > int32_t(LayerKind::Gradient) ||
      blend < 0 || blend > int32_t(BlendMode::Difference) || axis < 0 ||
      axis > 2)
    return false;
  s.kind = LayerKind(kind);
  s.blend = BlendMode(blend);
  s.invert = flags & kInvertFlag;
  s.worldCoordinates = flags & kWorldFlag;
  s.axis = axis;
  if (!readVec(l, s.center) || !readVec(l, s.size))
    return false;
  for (double &v : s.values)
    if (!readDouble(l, v) || !std::isfinite(v))
      return false;
  if (!readI4(l, channels) || channels < 0 || channels > kLayerSlots)
    return false;
  for (int32_t i = 0; i < channels; ++i) {
    int32_t slot = 0;
    // A temporary envelope parses the keys; they go into a real channel once the whole texture has
    // been read. If a slot is stored twice, animate later replaces the first keys with the second.
    Envelope stored;
    if (!readI4(l, slot) || slot < 0 || slot >= kLayerSlots || !stored.load(l))
      return false;
    out.animated.emplace_back(LayerSlot(slot), std::move(stored.keys));
  }
  int32_t keys = 0;
  if (!readText(l, s.inputName) || !readText(l, s.itemName) ||
      !readI4(l, keys) || keys < 0 || keys > kMaxKeys)
    return false;
  for (int32_t i = 0; i < keys; ++i) {
    GradientKey k;
    // Besides refusing bad data, this keeps NaN out of the sort below, whose comparison needs
    // positions that can be ordered.
    if (!readDouble(l, k.position) || !readDouble(l, k.value) ||
        !std::isfinite(k.position) || !std::isfinite(k.value))
      return false;
    s.keys.push_back(k);
  }
  // Stable, so keys at the same position keep their stored order: positions 4, 2, 4 become 2, then
  // the two 4s as they came.
  std::stable_sort(
      s.keys.begin(), s.keys.end(),
      [](const auto &a, const auto &b) { return a.position < b.position; });
  return true;
}

void writeVec(const LWSaveState *s, const Vec3 &v) {
  writeDouble(s, v.x);
  writeDouble(s, v.y);
  writeDouble(s, v.z);
}

// The layer's animated values in the order of their channels.
std::vector<LayerSlot> channelOrder(const Envelopes &envelopes,
                                    const TextureLayer &layer) {
  std::vector<LayerSlot> order;
  // Walks the group's own list and looks up the slot of each channel. If Value B was animated
  // before Opacity and the group lists them so, the result is Value B, Opacity; a channel that
  // fills no slot is skipped.
  for (Envelope *e = envelopes.nextChannel(layer.group, nullptr); e;
       e = envelopes.nextChannel(layer.group, e))
    for (int slot = 0; slot < kLayerSlots; ++slot)
      if (layer.channels[slot] == e)
        order.push_back(LayerSlot(slot));
  return order;
}

} // namespace

Textures::~Textures() {
  // Runs without the lock, so no other thread may still be using the store. Contexts that are not
  // destroyed get their cleanup calls here, so their callbacks must still be callable.
  for (auto &t : textures_)
    cleanupLocked(*t);
}

Texture *Textures::create(int returnType, std::string name,
                          TextureContext *context, void *userData,
                          ChannelGroup *parentGroup) {
  std::lock_guard lock(mutex_);
  auto texture = std::make_unique<Texture>();
  texture->returnType = returnType;
  texture->name = std::move(name);
  texture->context = context;
  texture->userData = userData;
  // Uses texture->name because name has been moved from; a texture "Bump" gets the group
  // "Bump.Texture".
  texture->group =
      envelopes_.createGroup(parentGroup, texture->name + ".Texture");
  return textures_.emplace_back(std::move(texture)).get();
}

// Removes the channels before the group they were created in. The frame record is not handled
// here, so callers run cleanupLocked first.
void Textures::destroyLayer(TextureLayer &layer) {
  for (Envelope *&e : layer.channels)
    if (e) {
      envelopes_.destroy(e);
      e = nullptr;
    }
  if (layer.group)
    envelopes_.destroyGroup(layer.group);
}

void Textures::destroy(Texture *texture) {
  // Declared outside the locked block so that the texture outlives it: the store forgets it under
  // the lock, and its layers and groups are taken down after the lock is released.
  std::unique_ptr<Texture> doomed;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(textures_.begin(), textures_.end(),
                           [&](const auto &t) { return t.get() == texture; });
    if (it == textures_.end())
      return;
    doomed = std::move(*it);
    textures_.erase(it);
    // Must run while the layers still exist, since the context's callback is given a pointer to
    // the layer's pickedInput.
    cleanupLocked(*doomed);
  }
  for (auto &layer : doomed->layers)
    destroyLayer(*layer);
  if (doomed->group)
    envelopes_.destroyGroup(doomed->group);
}

bool Textures::owns(const Texture *texture) const {
  std::lock_guard lock(mutex_);
  return std::any_of(textures_.begin(), textures_.end(),
                     [&](const auto &t) { return t.get() == texture; });
}

TextureLayer &Textures::addLayer(Texture &texture, LayerKind kind) {
  auto layer = std::make_unique<TextureLayer>();
  layer->kind = kind;
  // The number is the layer's place from 1, so a noise layer added after two others is named
  // "Noise 3".
  layer->group = envelopes_.createGroup(
      texture.group, std::string(kindName(kind)) + " " +
                         std::to_string(texture.layers.size() + 1));
  return *texture.layers.emplace_back(std::move(layer));
}

void Textures::removeLayers(Texture &texture) {
  {
    std::lock_guard lock(mutex_);
    cleanupLocked(texture);
  }
  for (auto &layer : texture.layers)
    destroyLayer(*layer);
  texture.layers.clear();
}

void Textures::animate(TextureLayer &layer, LayerSlot slot,
                       const Envelope::Keys &keys) {
  // A reference to the slot itself, so that the assignments below change the layer.
  Envelope *&channel = layer.channels[slot];
  if (keys.empty()) {
    if (channel)
      envelopes_.destroy(channel);
    channel = nullptr;
    return;
  }
  // An existing envelope is kept and just given new keys, so its address stays the same.
  if (!channel)
    channel = envelopes_.create(layer.group, kSlotNames[slot], 0);
  channel->setKeys(keys);
}

void Textures::copyLayers(Texture &to, const Texture &from) {
  // Copying onto itself would delete the source layers in the next step.
  if (&to == &from)
    return;
  removeLayers(to);
  for (const auto &source : from.layers) {
    TextureLayer &layer = addLayer(to, source->kind);
    ChannelGroup *group = layer.group;
    // The assignment takes over every member of the source, including its group, channels and
    // frame record. Those belong to the source, so the new layer's own group is put back and the
    // rest is cleared.
    layer = TextureLayer{*source};
    layer.group = group;
    layer.channels = {};
    layer.timeData = nullptr;
    // Without this the source's record would be handed to the context's cleanup a second time.
    layer.timed = false;
    // Creates the copies in the source's channel order, so the new group lists them alike. Each
    // slot returned has an envelope, so the pointer is not null.
    for (LayerSlot slot : channelOrder(envelopes_, *source))
      animate(layer, slot, source->channels[slot]->keys);
  }
}

void Textures::setEnvGroup(Texture &texture, ChannelGroup *group) {
  std::lock_guard lock(mutex_);
  // A group must not become its own parent. A null group is accepted and leaves the texture's
  // group without a parent.
  if (texture.group && group != texture.group)
    texture.group->parent = group;
}

void Textures::cleanupLocked(Texture &texture) {
  TextureContext *context = texture.context;
  for (auto &layer : texture.layers) {
    // timed tells that the time callback was called, whatever it returned, so a null record is
    // handed back too. It also makes a second cleanup do nothing.
    if (!layer->timed)
      continue;
    const auto number = texture.contextInput(*layer);
    // If the context has been destroyed its cleanup is null, and the record is merely forgotten.
    if (context && context->cleanup && number)
      context->cleanup(&layer->pickedInput, *number, layer->timeData);
    layer->timeData = nullptr;
    layer->timed = false;
  }
}

void Textures::newTime(Texture &texture, double time, int frame) {
  std::lock_guard lock(mutex_);
  // Comes before the early return so that old records are dropped even when the context has no
  // time callback.
  cleanupLocked(texture);
  TextureContext *context = texture.context;
  if (!context || !context->time)
    return;
  for (auto &layer : texture.layers) {
    const auto number = texture.contextInput(*layer);
    if (!number)
      continue;
    // Called with mutex_ held, so the callback must not call anything that locks this store.
    layer->timeData = context->time(texture.userData, &layer->pickedInput,
                                    *number, time, frame);
    layer->timed = true;
  }
}

void Textures::cleanup(Texture &texture) {
  std::lock_guard lock(mutex_);
  cleanupLocked(texture);
}

void Textures::resolvePicks(Texture &texture, const Scene *scene) {
  for (auto &layer : texture.layers) {
    // Cleared first, so a layer that has lost its input or item name does not keep an earlier
    // pick.
    layer->itemID = LWITEM_NULL;
    layer->pickedInput = LWTxtrParamDesc{};
    const auto number = texture.contextInput(*layer);
    if (!number)
      continue;
    // A copy, because the context's inputs are shared by its textures and must not take on one
    // layer's pick. Numbers start at 1, hence the - 1.
    LWTxtrParamDesc desc = texture.context->inputs[size_t(*number - 1)].desc;
    if (!layer->itemName.empty()) {
      // Weight maps get their handle from the name alone and need no scene; other picks need a
      // scene and an item type that is not negative.
      if (desc.itemType == kPickWeightMap)
        layer->itemID = LWItemID(
            reinterpret_cast<uintptr_t>(weightMapHandle(layer->itemName)));
      else if (scene && desc.itemType >= 0)
        layer->itemID = scene->itemByName(layer->itemName, desc.itemType);
    }
    desc.itemID = layer->itemID;
    // Points into the layer's own string, so picks must be resolved again after itemName changes.
    desc.itemName = layer->itemName.empty() ? nullptr : layer->itemName.c_str();
    layer->pickedInput = desc;
  }
}

double Textures::evaluate(const Texture &texture, double below,
                          const LWMicropol &mp, double time) const {
  // Takes no lock, so evaluations can run side by side, but the layers must not change meanwhile.
  return texture.evaluate(below, mp, time, TextureEnvironment{&images_});
}

void Textures::save(const Texture &texture, const LWSaveState *s) const {
  const int32_t header[2] = {kLayout, int32_t(texture.layers.size())};
  s->writeI4(s, header, 2);
  for (const auto &layer : texture.layers) {
    const int32_t flags = (layer->invert ? kInvertFlag : 0) |
                          (layer->worldCoordinates ? kWorldFlag : 0);
    const int32_t fields[4] = {int32_t(layer->kind), int32_t(layer->blend),
                               flags, layer->axis};
    s->writeI4(s, fields, 4);
    writeVec(s, layer->center);
    writeVec(s, layer->size);
    for (double v : layer->values)
      writeDouble(s, v);
    // Channels are stored in group order rather than slot order, so that load creates them again
    // in the same order.
    const std::vector<LayerSlot> order = channelOrder(envelopes_, *layer);
    const int32_t channels = int32_t(order.size());
    s->writeI4(s, &channels, 1);
    for (LayerSlot slot : order) {
      const int32_t stored = slot;
      s->writeI4(s, &stored, 1);
      layer->channels[slot]->save(s);
    }
    s->writeStr(s, layer->inputName.c_str());
    s->writeStr(s, layer->itemName.c_str());
    const int32_t keys = int32_t(layer->keys.size());
    s->writeI4(s, &keys, 1);
    for (const GradientKey &k : layer->keys) {
      writeDouble(s, k.position);
      writeDouble(s, k.value);
    }
  }
}

bool Textures::load(Texture &texture, const LWLoadState *l) {
  countReaderCall(ReaderCall::StoredTexture);
  int32_t layout = 0, count = 0;
  if (!readI4(l, layout) || layout != kLayout || !readI4(l, count) ||
      count < 0 || count > kMaxLayers)
    return false;
  // Everything is parsed into this list first; a failure below returns before the texture is
  // touched. A count of 0 is valid and leaves the texture without layers.
  std::vector<StoredLayer> stored;
  for (int32_t i = 0; i < count; ++i)
    if (!readLayer(l, stored.emplace_back()))
      return false;
  removeLayers(texture);
  for (StoredLayer &s : stored) {
    TextureLayer &layer = addLayer(texture, s.settings.kind);
    // The stored settings carry no group, so the one addLayer made is kept across the assignment.
    ChannelGroup *group = layer.group;
    layer = std::move(s.settings);
    layer.group = group;
    for (auto &[slot, keys] : s.animated)
      animate(layer, slot, keys);
  }
  return true;
}

} // namespace umbrafold::host
