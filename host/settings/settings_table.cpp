/*
 * Moves a plug-in instance's settings between its save and load callbacks and a table that can be
 * edited, and unpacks and packs the big-endian values inside an entry. Both directions share one
 * layout: the version, then a block holding the entry count and one nested block per entry.
 * Payloads pass through as plain bytes, so an entry whose kind means nothing to the caller still
 * goes back to the instance intact.
 */
#include "host/settings/settings_table.h"

#include <bit>

#include "host/io/block_state.h"

namespace umbrafold::host {
namespace {

const LWBlockIdent kTableBlock[] = {
    {LWID_('P', 'D', 'L', 'B'), "PluginDataLib"}, {0, nullptr}};
const LWBlockIdent kEntryBlock[] = {
    {LWID_('P', 'D', 'P', 'R'), "PluginDataParam"}, {0, nullptr}};

constexpr int kKeyCapacity = 512;

std::string who(const PluginInstance &instance) {
  return "plug-in \"" + instance.serverName() + "\"";
}

// One entry block's content: key, kind, then every byte left.
std::optional<StoredSetting> readEntry(const LWLoadState *l) {
  char key[kKeyCapacity] = {};
  StoredSetting entry;
  // Key and kind must both arrive; if either fails, readSettingsTable gives up on the whole table
  // rather than skipping the entry.
  if (l->readStr(l, key, kKeyCapacity) <= 0 ||
      l->readU4(l, &entry.kind, 1) != 1)
    return std::nullopt;
  entry.key = key;
  uint8_t chunk[256];
  // No payload length is stored, so a full chunk means there may be more and a short one ends the
  // loop: 600 bytes come as 256, 256 and 88. The max keeps a negative result from forming a
  // backward range.
  for (int got = sizeof chunk; got == int(sizeof chunk);) {
    got = l->readU1(l, chunk, sizeof chunk);
    entry.payload.insert(entry.payload.end(), chunk, chunk + std::max(got, 0));
  }
  return entry;
}

} // namespace

StoredSetting *SettingsTable::find(std::string_view key) {
  for (StoredSetting &s : settings)
    if (s.key == key)
      return &s;
  return nullptr;
}

const StoredSetting *SettingsTable::find(std::string_view key) const {
  return const_cast<SettingsTable *>(this)->find(key);
}

std::optional<SettingsTable> readSettingsTable(PluginInstance &instance) {
  SaveState out(IoMode::Binary);
  if (LWError error = instance.save(*out.api()))
    throw SettingError(who(instance) +
                       " could not save its settings: " + error);
  LoadState in(IoMode::Binary, out.bytes());
  const LWLoadState *l = in.api();
  SettingsTable table;
  int32_t count = 0;
  // The order of these reads is the file layout: the version stands before the table block, the
  // count is the first thing inside it.
  if (l->readI4(l, &table.version, 1) != 1 || l->findBlk(l, kTableBlock) == 0 ||
      l->readI4(l, &count, 1) != 1)
    return std::nullopt;
  for (int32_t i = 0; i < count; ++i) {
    const bool found = l->findBlk(l, kEntryBlock) != 0;
    std::optional<StoredSetting> entry = found ? readEntry(l) : std::nullopt;
    // Leaves the entry's block before the next search, which has to start from the table's block
    // again.
    l->endBlk(l);
    if (!entry)
      return std::nullopt;
    table.settings.push_back(std::move(*entry));
  }
  return table;
}

void loadSettingsTable(PluginInstance &instance, const SettingsTable &table) {
  SaveState out(IoMode::Binary);
  const LWSaveState *s = out.api();
  s->writeI4(s, &table.version, 1);
  s->beginBlk(s, kTableBlock, 0);
  const int32_t count = int32_t(table.settings.size());
  s->writeI4(s, &count, 1);
  for (const StoredSetting &entry : table.settings) {
    s->beginBlk(s, kEntryBlock, 0);
    s->writeStr(s, entry.key.c_str());
    s->writeU4(s, &entry.kind, 1);
    // An entry without payload is just key and kind; readEntry turns it back into an empty
    // payload.
    if (!entry.payload.empty())
      s->writeU1(s, entry.payload.data(), int(entry.payload.size()));
    s->endBlk(s);
  }
  s->endBlk(s);
  LoadState in(IoMode::Binary, out.bytes());
  if (LWError error = instance.load(*in.api()))
    throw SettingError(who(instance) + " refused its settings: " + error);
}

std::optional<uint64_t> PayloadReader::bits(size_t size) {
  // The position moves only after this check, so it never passes the end, the subtraction can't
  // wrap, and a failed read consumes nothing.
  if (bytes_.size() - pos_ < size)
    return std::nullopt;
  uint64_t value = 0;
  // The first byte ends up highest: 00 00 01 02 gives 258.
  for (size_t i = 0; i < size; ++i)
    value = (value << 8) | bytes_[pos_++];
  return value;
}

std::optional<int32_t> PayloadReader::int32() {
  auto b = bits(4);
  return b ? std::optional(std::bit_cast<int32_t>(uint32_t(*b))) : std::nullopt;
}
std::optional<uint32_t> PayloadReader::uint32() {
  auto b = bits(4);
  return b ? std::optional(uint32_t(*b)) : std::nullopt;
}
std::optional<float> PayloadReader::float32() {
  auto b = bits(4);
  return b ? std::optional(std::bit_cast<float>(uint32_t(*b))) : std::nullopt;
}
std::optional<double> PayloadReader::float64() {
  auto b = bits(8);
  return b ? std::optional(std::bit_cast<double>(*b)) : std::nullopt;
}

void PayloadWriter::bits(uint64_t value, size_t size) {
  // Highest byte first, the mirror of PayloadReader::bits: four bytes use shifts of 24, 16, 8 and
  // 0, so 258 becomes 00 00 01 02.
  for (size_t i = size; i-- > 0;)
    bytes_.push_back(uint8_t(value >> (8 * i)));
}

void PayloadWriter::int32(int32_t value) {
  bits(std::bit_cast<uint32_t>(value), 4);
}
void PayloadWriter::uint32(uint32_t value) { bits(value, 4); }
void PayloadWriter::float32(float value) {
  bits(std::bit_cast<uint32_t>(value), 4);
}
void PayloadWriter::float64(double value) {
  bits(std::bit_cast<uint64_t>(value), 8);
}

} // namespace umbrafold::host
