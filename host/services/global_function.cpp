/*
 * Answers each lookup from whichever host is active at the time of the call, so the function
 * itself keeps no state.
 */
#include "host/services/global_function.h"

#include "host/host.h"

namespace umbrafold::host {

namespace {

void *lookupInActiveHost(const char *serviceName, int /*useFlags*/) {
  Host *host = Host::active();
  if (!host || !serviceName)
    return nullptr;
  return host->lookupService(serviceName);
}

} // namespace

GlobalFunc *globalFunction() { return &lookupInActiveHost; }

} // namespace umbrafold::host
