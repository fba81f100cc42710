#include "render/light_settings.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "module/host_services.h"
#include "params/plugin_data.h"

namespace umbrafold {

LightSettingsList::LightSettingsList(const LightSettingsList &other) {
  std::shared_lock guard(other.lock_);
  entries_.reserve(other.entries_.size());
  for (const auto &e : other.entries_) {
    auto copy = std::make_unique<LightSettings>(*e);
    copy->present = false;
    entries_.push_back(std::move(copy));
  }
}

namespace {

std::atomic<uint64_t> lastVersion{0};

// The entries a thread found in one list at one version. The render
// threads look up every light for every pixel; they then take the list's
// lock only once per light and change of the list.
struct FoundEntries {
  const LightSettingsList *list = nullptr;
  uint64_t version = 0;
  std::vector<std::pair<LWItemID, LightSettings *>> entries;

  LightSettings *find(const LightSettingsList *l, uint64_t v,
                      LWItemID light) const {
    if (list != l || version != v)
      return nullptr;
    for (const auto &[id, entry] : entries)
      if (id == light)
        return entry;
    return nullptr;
  }
  void remember(const LightSettingsList *l, uint64_t v, LWItemID light,
                LightSettings *entry) {
    if (list != l || version != v) {
      list = l;
      version = v;
      entries.clear();
    }
    entries.emplace_back(light, entry);
  }
};

thread_local FoundEntries found;

} // namespace

uint64_t LightSettingsList::newVersion() {
  return lastVersion.fetch_add(1, std::memory_order_relaxed) + 1;
}

LightSettings &LightSettingsList::find(LWItemID light) {
  if (LightSettings *e =
          found.find(this, version_.load(std::memory_order_acquire), light))
    return *e;
  {
    std::shared_lock guard(lock_);
    for (const auto &e : entries_)
      if (e->light == light) {
        found.remember(this, version_.load(std::memory_order_relaxed), light,
                       e.get());
        return *e;
      }
  }
  std::unique_lock guard(lock_);
  // Another thread may have appended it between the two locks.
  for (const auto &e : entries_)
    if (e->light == light)
      return *e;
  auto entry = std::make_unique<LightSettings>();
  entry->light = light;
  entries_.push_back(std::move(entry));
  changed();
  return *entries_.back();
}

size_t LightSettingsList::size() const {
  std::shared_lock guard(lock_);
  return entries_.size();
}

void LightSettingsList::append(const LightSettings &entry) {
  std::unique_lock guard(lock_);
  entries_.push_back(std::make_unique<LightSettings>(entry));
  changed();
}

void LightSettingsList::clear() {
  std::unique_lock guard(lock_);
  entries_.clear();
  changed();
}

void LightSettingsList::removeUnmarked() {
  std::unique_lock guard(lock_);
  std::erase_if(entries_, [](const auto &e) { return !e->present; });
  changed();
}

LightSettings &findLightSettings(LightSettingsList &list, LWItemID light) {
  return list.find(light);
}

void pruneLightSettings(LightSettingsList &list) {
  const LWItemInfo *items = hostServices().itemInfo;
  // Without the scene's lights there is nothing to match: keep the list.
  if (!items)
    return;
  auto eachLight = [items](auto &&fn) {
    for (LWItemID id = items->first(LWI_LIGHT, LWITEM_NULL); id != LWITEM_NULL;
         id = items->next(id))
      fn(id);
  };
  eachLight([&](LWItemID id) { findLightSettings(list, id); });
  for (size_t i = 0; i < list.size(); ++i)
    list.at(i).present = false;
  eachLight([&](LWItemID id) { findLightSettings(list, id).present = true; });
  list.removeUnmarked();
}

void writeLightSettings(const LWSaveState *save,
                        const LightSettingsList &list) {
  const int32_t count = int32_t(list.size());
  save->writeI4(save, &count, 1);
  for (size_t i = 0; i < list.size(); ++i) {
    const LightSettings &e = list.at(i);
    const int32_t id = int32_t(e.light);
    save->writeI4(save, &id, 1);
    save->writeI4(save, &e.areaShadow, 1);
    writeDoubles(save, &e.size, 1);
    save->writeI4(save, &e.samplingLevel, 1);
    writeDoubles(save, &e.intensity, 1);
    save->writeI4(save, &e.decay, 1);
    writeDoubles(save, &e.decayDistance, 1);
    save->writeI4(save, &e.transparentShadow, 1);
  }
}

namespace {

// One stored entry; false when the data ran out before its last field.
bool readEntry(const LWLoadState *load, LightSettings &e) {
  int32_t id = 0;
  if (load->readI4(load, &id, 1) != 1)
    return false;
  e.light = LWItemID(id);
  return load->readI4(load, &e.areaShadow, 1) == 1 &&
         readDoubles(load, &e.size, 1) == 1 &&
         load->readI4(load, &e.samplingLevel, 1) == 1 &&
         readDoubles(load, &e.intensity, 1) == 1 &&
         load->readI4(load, &e.decay, 1) == 1 &&
         readDoubles(load, &e.decayDistance, 1) == 1 &&
         load->readI4(load, &e.transparentShadow, 1) == 1;
}

} // namespace

void readLightSettings(const LWLoadState *load, LightSettingsList &list) {
  list.clear();
  int32_t count = 0;
  if (load->readI4(load, &count, 1) != 1)
    return;
  // The stored count is only an upper bound: reading stops where the data
  // ends, so a corrupt count can neither allocate nor loop without end.
  for (int32_t i = 0; i < count; ++i) {
    LightSettings e;
    if (!readEntry(load, e))
      return;
    list.append(e);
  }
}

} // namespace umbrafold
