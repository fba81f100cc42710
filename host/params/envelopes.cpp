/*
 * Evaluates, edits and stores keyframed envelopes, and keeps the lists of groups and envelopes
 * that handles point to. Envelope works on its own sorted map of keys without a lock and raises
 * age with each change, while Envelopes takes its mutex in every method. Destroying clears the
 * listed flag and frees nothing, so the walks pass over the entry. A load gathers its keys aside
 * and hands them to setKeys only once all are read.
 */
#include "host/params/envelopes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "host/params/stored_doubles.h"

namespace umbrafold::host {

namespace {

bool finite(double time, double value) {
  return std::isfinite(time) && std::isfinite(value);
}

// The listed entry after prev (null: the first) that matches; null at the
// end. prev need not match.
template <class T, class Match>
T *nextListed(const std::vector<std::unique_ptr<T>> &all, const T *prev,
              Match matches) {
  // An unlisted prev still marks its place, so a caller can destroy an entry and walk on from it.
  // A prev that is not in the list at all gives null.
  bool passed = prev == nullptr;
  for (const auto &entry : all) {
    if (passed && entry->listed && matches(*entry))
      return entry.get();
    passed = passed || entry.get() == prev;
  }
  return nullptr;
}

} // namespace

// ---- Envelope ---------------------------------------------------------------

double Envelope::evaluate(double time) const {
  if (keys.empty())
    return 0.0;
  // This finds the first key strictly after time, so at a key's own time that key is the one
  // before and t is 0. With keys 0 -> 10 and 4 -> 30, time 1 gives t = 0.25 and the value 15.
  // Times in the map are distinct, so the division below is never by zero.
  auto after = keys.upper_bound(time);
  if (after == keys.begin())
    return after->second;
  if (after == keys.end())
    return std::prev(after)->second;
  auto before = std::prev(after);
  const double t = (time - before->first) / (after->first - before->first);
  return before->second + (after->second - before->second) * t;
}

Envelope::Key *Envelope::setKey(double time, double value) {
  // A NaN time would break the ordering the map relies on.
  if (!finite(time, value))
    return nullptr;
  ++age;
  // Map entries stay where they are while others come and go, and setting a time again reuses its
  // entry, so the address serves as the key's handle.
  return &*keys.insert_or_assign(time, value).first;
}

bool Envelope::removeKey(const void *key) {
  // Searches by address and never reads through key, so a pointer from elsewhere finds nothing.
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (&*it == key) {
      keys.erase(it);
      ++age;
      return true;
    }
  return false;
}

// Replaces the whole set, so key pointers handed out by setKey earlier no longer hold.
void Envelope::setKeys(Keys newKeys) {
  keys = std::move(newKeys);
  ++age;
}

void Envelope::save(const LWSaveState *s) const {
  const int32_t count = static_cast<int32_t>(keys.size());
  s->writeI4(s, &count, 1);
  for (const auto &[time, value] : keys) {
    writeDouble(s, time);
    writeDouble(s, value);
  }
}

bool Envelope::load(const LWLoadState *l) {
  int32_t count = 0;
  if (l->readI4(l, &count, 1) != 1 || count < 0)
    return false;
  Keys loaded;
  // One key at a time: a corrupt count ends with the data, not in a huge
  // allocation.
  for (int32_t i = 0; i < count; ++i) {
    double time = 0, value = 0;
    if (!readDouble(l, time) || !readDouble(l, value) || !finite(time, value))
      return false;
    // If a time occurs twice, the later value wins and the envelope ends up with fewer keys than
    // count.
    loaded.insert_or_assign(time, value);
  }
  setKeys(std::move(loaded));
  return true;
}

Envelope::Keys keysOf(std::span<const EnvelopeKey> keys) {
  Envelope::Keys result;
  for (const EnvelopeKey &k : keys)
    if (finite(k.time, k.value))
      result.insert_or_assign(k.time, k.value);
  return result;
}

// ---- Envelopes
// ----------------------------------------------------------------

ChannelGroup *Envelopes::createGroup(ChannelGroup *parent, std::string name) {
  std::lock_guard lock(mutex_);
  auto group = std::make_unique<ChannelGroup>();
  group->name = std::move(name);
  group->parent = parent;
  return groups_.emplace_back(std::move(group)).get();
}

void Envelopes::destroyGroup(ChannelGroup *group) {
  std::lock_guard lock(mutex_);
  // A group is made after its parent, so one pass in order meets every
  // group under the destroyed one after its parent.
  std::vector<const ChannelGroup *> doomed;
  // The list starts empty, so a group that is not in this store dooms nothing.
  auto isDoomed = [&](const ChannelGroup *g) {
    return std::find(doomed.begin(), doomed.end(), g) != doomed.end();
  };
  for (const auto &g : groups_)
    if (g.get() == group || (g->parent && isDoomed(g->parent))) {
      doomed.push_back(g.get());
      g->listed = false;
    }
}

Envelope *Envelopes::create(ChannelGroup *group, std::string name, int type) {
  std::lock_guard lock(mutex_);
  auto envelope = std::make_unique<Envelope>();
  envelope->name = std::move(name);
  envelope->type = type;
  envelope->group = group;
  return envelopes_.emplace_back(std::move(envelope)).get();
}

void Envelopes::destroy(Envelope *envelope) {
  std::lock_guard lock(mutex_);
  for (const auto &e : envelopes_)
    if (e.get() == envelope)
      e->listed = false;
}

bool Envelopes::owns(const Envelope *envelope) const {
  std::lock_guard lock(mutex_);
  // Only addresses are compared, so any pointer may be asked about; a destroyed envelope counts as
  // not owned.
  for (const auto &e : envelopes_)
    if (e.get() == envelope)
      return e->listed;
  return false;
}

ChannelGroup *Envelopes::nextGroup(const ChannelGroup *parent,
                                   const ChannelGroup *prev) const {
  std::lock_guard lock(mutex_);
  return nextListed(groups_, prev,
                    [&](const ChannelGroup &g) { return g.parent == parent; });
}

Envelope *Envelopes::nextChannel(const ChannelGroup *group,
                                 const Envelope *prev) const {
  std::lock_guard lock(mutex_);
  return nextListed(envelopes_, prev,
                    [&](const Envelope &e) { return e.group == group; });
}

} // namespace umbrafold::host
