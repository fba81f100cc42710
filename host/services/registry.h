// The host's named services: the tables that its global function hands out.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace umbrafold::host {

class ServiceRegistry {
public:
  // Offers table under name, enabled; replaces an earlier offer of that name.
  void offer(std::string name, void *table);
  // Switches one service off or on again, so that tests can drive a module's
  // paths for a missing service. Unknown names are ignored.
  void disable(std::string_view name);
  void enable(std::string_view name);
  // The table offered under name; null when unknown or disabled.
  void *lookup(std::string_view name) const;

private:
  struct Entry {
    void *table = nullptr;
    bool enabled = true;
  };
  void setEnabled(std::string_view name, bool enabled);

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

} // namespace umbrafold::host
