// "Animation Envelopes": envelopes and channel groups of the active host.
// Functions on an envelope handle work on the envelope itself; making and
// destroying need an active host. The host has no envelope editor.
#include "host/host.h"
#include "host/params/envelopes.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

// Null without an active host; the four functions that make or destroy test for it, the others
// reach the envelope straight through its handle.
Envelopes *activeEnvelopes() {
  Host *host = Host::active();
  return host ? &host->envelopes() : nullptr;
}

LWEnvelopeID create(LWChanGroupID group, const char *name, int type) {
  Envelopes *store = activeEnvelopes();
  if (!store)
    return nullptr;
  // The store takes a std::string, which must not be built from a null pointer, so a null name
  // becomes an empty one.
  return envelopeHandle(
      store->create(groupFromHandle(group), name ? name : "", type));
}

void destroy(LWEnvelopeID envelope) {
  if (Envelopes *store = activeEnvelopes())
    store->destroy(envelopeFromHandle(envelope));
}

LWChanGroupID createGroup(LWChanGroupID parent, const char *name) {
  Envelopes *store = activeEnvelopes();
  if (!store)
    return nullptr;
  return groupHandle(
      store->createGroup(groupFromHandle(parent), name ? name : ""));
}

// Unlists the groups beneath it as well, but not their envelopes: a module that wants those gone
// destroys them itself.
void destroyGroup(LWChanGroupID group) {
  if (Envelopes *store = activeEnvelopes())
    store->destroyGroup(groupFromHandle(group));
}

// Replaces the keys only; the target keeps its name, type and group. Copying an envelope onto
// itself is skipped, so its age does not grow without a change.
LWError copy(LWEnvelopeID to, LWEnvelopeID from) {
  Envelope *target = envelopeFromHandle(to);
  const Envelope *source = envelopeFromHandle(from);
  if (target && source && target != source)
    target->setKeys(source->keys);
  return nullptr;
}

LWError load(LWEnvelopeID envelope, const LWLoadState *l) {
  if (Envelope *e = envelopeFromHandle(envelope); e && l)
    e->load(l);
  return nullptr;
}

LWError save(LWEnvelopeID envelope, const LWSaveState *s) {
  if (const Envelope *e = envelopeFromHandle(envelope); e && s)
    e->save(s);
  return nullptr;
}

double evaluate(LWEnvelopeID envelope, LWTime time) {
  const Envelope *e = envelopeFromHandle(envelope);
  return e ? e->evaluate(time) : 0.0;
}

int edit(LWChanGroupID, LWEnvelopeID, int, void *) { return 0; }

// A caller that remembers the number can tell by a different one that the keys have changed since.
int envAge(LWEnvelopeID envelope) {
  const Envelope *e = envelopeFromHandle(envelope);
  return e ? e->age : 0;
}

// The result is the address of the key inside the envelope, which destroyKey expects back. It
// holds until that key is removed or copy or load replaces the whole set.
void *createKey(LWEnvelopeID envelope, LWTime time, double value) {
  Envelope *e = envelopeFromHandle(envelope);
  return e ? e->setKey(time, value) : nullptr;
}

void destroyKey(LWEnvelopeID envelope, void *key) {
  if (Envelope *e = envelopeFromHandle(envelope))
    e->removeKey(key);
}

} // namespace

// Filled by position: the order here must match the fields of LWEnvelopeFuncs.
LWEnvelopeFuncs envelopeFuncsService() {
  return LWEnvelopeFuncs{create, destroy, createGroup, destroyGroup,
                         copy,   load,    save,        evaluate,
                         edit,   envAge,  createKey,   destroyKey};
}

} // namespace umbrafold::host
