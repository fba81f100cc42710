// The host's animation channels: keyframed envelopes in named channel groups.
//
// Each envelope is one channel of its group; groups nest under a parent
// group (null: at the top). Handles are the addresses of the objects.
//
// Groups and envelopes are made and destroyed while the scene is edited,
// under the store's lock. A destroyed one is no longer listed, but its memory
// lives as long as the store, so that a handle someone still holds never
// dangles. Keys change only while no frame renders, so render threads
// evaluate envelopes without a lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "hostapi/io.h"
#include "hostapi/types.h"

namespace umbrafold::host {

struct ChannelGroup {
  std::string name;
  ChannelGroup *parent = nullptr;
  bool listed = true; // false once destroyed
};

struct EnvelopeKey {
  double time = 0;
  double value = 0;
};

// A value over time: linear between keys, held before the first key and
// after the last one; 0 without keys.
struct Envelope {
  using Keys = std::map<double, double>; // time -> value
  using Key = Keys::value_type;

  std::string name;
  int type = 0; // the envelope type it was made with (LWVP_*)
  ChannelGroup *group = nullptr;
  Keys keys;
  int age = 0; // grows with every change of the keys
  bool listed = true;

  double evaluate(double time) const;
  // Adds a key, or sets the value of the key at that time. Null, and no
  // change, for a time or value that is not finite.
  Key *setKey(double time, double value);
  // Removes the key that setKey returned; false for an unknown key.
  bool removeKey(const void *key);
  void setKeys(Keys newKeys);

  // Stored as an I4 count, then time and value of each key. A load that
  // cannot read every key (or finds one that is not finite) changes nothing
  // and returns false.
  void save(const LWSaveState *s) const;
  bool load(const LWLoadState *l);
};

class Envelopes {
public:
  ChannelGroup *createGroup(ChannelGroup *parent, std::string name);
  // Unlists the group and every group under it. Their envelopes stay.
  void destroyGroup(ChannelGroup *group);
  Envelope *create(ChannelGroup *group, std::string name, int type);
  // Unlists an envelope of this store; others are ignored.
  void destroy(Envelope *envelope);
  bool owns(const Envelope *envelope) const;

  // Listed groups under parent, and listed envelopes of group, in the order
  // they were made: the first after prev (null: the first of all); null at
  // the end.
  ChannelGroup *nextGroup(const ChannelGroup *parent,
                          const ChannelGroup *prev) const;
  Envelope *nextChannel(const ChannelGroup *group, const Envelope *prev) const;

private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<ChannelGroup>> groups_;
  std::vector<std::unique_ptr<Envelope>> envelopes_;
};

// Handles as modules see them. An envelope's channel is the envelope itself.
inline LWEnvelopeID envelopeHandle(Envelope *e) {
  return reinterpret_cast<LWEnvelopeID>(e);
}
inline Envelope *envelopeFromHandle(LWEnvelopeID id) {
  return reinterpret_cast<Envelope *>(id);
}
inline LWChannelID channelHandle(Envelope *e) {
  return reinterpret_cast<LWChannelID>(e);
}
inline Envelope *envelopeFromChannel(LWChannelID id) {
  return reinterpret_cast<Envelope *>(id);
}
inline LWChanGroupID groupHandle(ChannelGroup *g) {
  return reinterpret_cast<LWChanGroupID>(g);
}
inline ChannelGroup *groupFromHandle(LWChanGroupID id) {
  return reinterpret_cast<ChannelGroup *>(id);
}

// Keys from a list (later keys at the same time win); non-finite ones are
// left out.
Envelope::Keys keysOf(std::span<const EnvelopeKey> keys);

} // namespace umbrafold::host
