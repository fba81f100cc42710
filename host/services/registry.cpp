/*
 * Keeps service tables by name behind one mutex, so offers, switches and lookups may come from
 * different threads. It stores only the table pointers and does not own what they point to.
 */
#include "host/services/registry.h"

namespace umbrafold::host {

void ServiceRegistry::offer(std::string name, void *table) {
  std::lock_guard lock(mutex_);
  // Replaces the whole entry, so a disabled name becomes enabled again.
  entries_[std::move(name)] = Entry{table, true};
}

void ServiceRegistry::disable(std::string_view name) {
  setEnabled(name, false);
}

void ServiceRegistry::enable(std::string_view name) { setEnabled(name, true); }

void ServiceRegistry::setEnabled(std::string_view name, bool enabled) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  if (it != entries_.end())
    it->second.enabled = enabled;
}

void *ServiceRegistry::lookup(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  if (it == entries_.end() || !it->second.enabled)
    return nullptr;
  return it->second.table;
}

} // namespace umbrafold::host
