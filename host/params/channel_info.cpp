// "Channel Info 2": the channel groups of the active host and their
// channels, one per envelope.
#include "host/host.h"
#include "host/params/envelopes.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

// A null parent walks the groups at the top, a null prev starts the walk; a module passes each
// result back as prev until it gets null.
LWChanGroupID nextGroup(LWChanGroupID parent, LWChanGroupID prev) {
  Host *host = Host::active();
  if (!host)
    return nullptr;
  return groupHandle(host->envelopes().nextGroup(groupFromHandle(parent),
                                                 groupFromHandle(prev)));
}

LWChannelID nextChannel(LWChanGroupID group, LWChannelID prev) {
  Host *host = Host::active();
  if (!host)
    return nullptr;
  return channelHandle(host->envelopes().nextChannel(
      groupFromHandle(group), envelopeFromChannel(prev)));
}

// The text belongs to the group's own string, so the pointer holds until that string changes or
// the store goes. A null handle gives null.
const char *groupName(LWChanGroupID group) {
  const ChannelGroup *g = groupFromHandle(group);
  return g ? g->name.c_str() : nullptr;
}

// As with groupName, the pointer is into the envelope's string; VariantParams::setup assigns a new
// name and can so invalidate it.
const char *channelName(LWChannelID channel) {
  const Envelope *e = envelopeFromChannel(channel);
  return e ? e->name.c_str() : nullptr;
}

LWChanGroupID groupParent(LWChanGroupID group) {
  const ChannelGroup *g = groupFromHandle(group);
  return g ? groupHandle(g->parent) : nullptr;
}

// Still answers for a destroyed envelope, since that one is only unlisted and keeps its group.
LWChanGroupID channelParent(LWChannelID channel) {
  const Envelope *e = envelopeFromChannel(channel);
  return e ? groupHandle(e->group) : nullptr;
}

int channelType(LWChannelID channel) {
  const Envelope *e = envelopeFromChannel(channel);
  return e ? e->type : 0;
}

double channelEvaluate(LWChannelID channel, LWTime time) {
  const Envelope *e = envelopeFromChannel(channel);
  return e ? e->evaluate(time) : 0.0;
}

LWEnvelopeID channelEnvelope(LWChannelID channel) {
  return envelopeHandle(envelopeFromChannel(channel));
}

} // namespace

// The initializers fill the table by position, so their order must match the fields of
// LWChannelInfo.
LWChannelInfo channelInfoService() {
  return LWChannelInfo{nextGroup,   nextChannel,     groupName,
                       channelName, groupParent,     channelParent,
                       channelType, channelEvaluate, channelEnvelope};
}

} // namespace umbrafold::host
