// Per-light area-shadow settings of the Render filter.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "hostapi/io.h"
#include "hostapi/types.h"

namespace umbrafold {

struct LightSettings {
  LWItemID light = LWITEM_NULL;
  int areaShadow = 0;         // "arealight shadow"
  double size = 1.0;          // "light size [m] : ", metres
  int samplingLevel = 6;      // "shadow sampleing level : ", n x n rays
  double intensity = 1.0;     // "shadow intensity : ", a fraction
  int decay = 0;              // "enable decay"
  double decayDistance = 1.0; // "decay distance [m] : ", metres
  int transparentShadow = 0;  // "transparent shadow"
  bool present = false;       // pruning mark; neither stored nor copied
};

// The filter's owned, ordered list of entries. Lookups may run on several
// render threads while one of them appends an entry for a new light; entries
// are never moved, so a found entry stays valid until the list is pruned,
// replaced or destroyed, which happens outside rendering.
class LightSettingsList {
public:
  LightSettingsList() = default;
  LightSettingsList(const LightSettingsList &other); // deep copy
  LightSettingsList &operator=(const LightSettingsList &) = delete;
  virtual ~LightSettingsList() = default;

  // The first entry of that light, appended with the defaults when missing.
  LightSettings &find(LWItemID light);
  size_t size() const;
  LightSettings &at(size_t i) { return *entries_[i]; }
  const LightSettings &at(size_t i) const { return *entries_[i]; }

  // Changes (to a value never seen before, by any list) whenever entries
  // are added or removed: a found entry stays valid while it holds.
  uint64_t version() const { return version_.load(std::memory_order_acquire); }

  void append(const LightSettings &entry);
  void clear();
  // Deletes unmarked entries, keeping the order of the rest.
  void removeUnmarked();

private:
  // Process-unique values, a new one for every change of the list's
  // entries, so that a thread's remembered lookups (light_settings.cpp) can
  // never be taken for those of another list or of another state.
  static uint64_t newVersion();
  void changed() { version_.store(newVersion(), std::memory_order_release); }

  mutable std::shared_mutex lock_;
  std::vector<std::unique_ptr<LightSettings>> entries_;
  std::atomic<uint64_t> version_{newVersion()};
};

LightSettings &findLightSettings(LightSettingsList &list, LWItemID light);

// Makes the list match the scene's lights: every light gets an entry, entries
// of lights no longer in the scene go.
void pruneLightSettings(LightSettingsList &list);

// The "llist" payload.
void writeLightSettings(const LWSaveState *save, const LightSettingsList &list);
void readLightSettings(const LWLoadState *load, LightSettingsList &list);

} // namespace umbrafold
