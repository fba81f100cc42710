// The settings a plug-in instance keeps as a settings table: its data
// version, then one entry per setting with a key, a kind of value and the
// value's bytes. The host reads them by asking the instance to save into a
// binary state, and changes them by handing an edited table back to the
// instance's load callback, so the instance itself decides what it accepts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugins/plugin_instance.h"
#include "hostapi/types.h"

namespace umbrafold::host {

// A setting that cannot be read, found or changed; what() says which and
// why.
class SettingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Kinds of value as a table stores them. The payload is the values in the
// host's binary form: big-endian, doubles as their eight bytes.
inline constexpr uint32_t kIntValues = LWID_('P', 'I', 'N', 'T');
inline constexpr uint32_t kUnsignedValues = LWID_('P', 'U', 'N', 'T');
inline constexpr uint32_t kFloatValues = LWID_('P', 'F', 'L', 'T');
inline constexpr uint32_t kDoubleValues = LWID_('P', 'D', 'B', 'L');
inline constexpr uint32_t kTextValue = LWID_('P', 'S', 'T', 'R');
// The instance's own layout (a light list, for one).
inline constexpr uint32_t kCustomValue = LWID_('P', 'U', 'S', 'R');
// Values that store themselves (envelope-capable parameters).
inline constexpr uint32_t kParameterValues = LWID_('P', 'V', 'P', 'R');

struct StoredSetting {
  std::string key;
  uint32_t kind = 0;
  std::vector<uint8_t> payload;
};

struct SettingsTable {
  int32_t version = 0;
  std::vector<StoredSetting> settings;

  StoredSetting *find(std::string_view key);
  const StoredSetting *find(std::string_view key) const;
};

// The instance's table; nothing when what it stores is not a version
// followed by a table. Throws SettingError when the instance reports an
// error while saving.
std::optional<SettingsTable> readSettingsTable(PluginInstance &instance);

// Hands the table to the instance's load callback. Throws SettingError when
// the instance reports an error.
void loadSettingsTable(PluginInstance &instance, const SettingsTable &table);

// Values of a payload, in order; each read gives nothing once the payload
// has too few bytes left.
class PayloadReader {
public:
  explicit PayloadReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::optional<int32_t> int32();
  std::optional<uint32_t> uint32();
  std::optional<float> float32();
  std::optional<double> float64();
  bool atEnd() const { return pos_ == bytes_.size(); }

private:
  std::optional<uint64_t> bits(size_t size);
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

class PayloadWriter {
public:
  void int32(int32_t value);
  void uint32(uint32_t value);
  void float32(float value);
  void float64(double value);
  std::vector<uint8_t> &bytes() { return bytes_; }

private:
  void bits(uint64_t value, size_t size);
  std::vector<uint8_t> bytes_;
};

} // namespace umbrafold::host
