#include "host/settings/scene_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <variant>

#include "host/settings/light_list.h"
#include "host/textures/texture_description.h"
#include "host/settings/light_names.h"

namespace umbrafold::host {
namespace {

// How a value is shown and read.
enum class Style { Number, Integer, Switch, Choice, Percent };

struct Meaning {
  std::string_view about;
  Style style;
  std::array<std::string_view, 2> choices{};
};

// What the module's stored keys mean, for listing and for reading values.
const std::map<std::string_view, Meaning> &storedKeys() {
  static const std::map<std::string_view, Meaning> keys = {
      {"rtype", {"sampling type", Style::Choice, {"still", "animation"}}},
      {"sh_only", {"render only shadows", Style::Switch}},
      {"fpix", {"filtered pixel radius", Style::Integer}},
      {"norm_err", {"normal error factor [0-1]", Style::Number}},
      {"dist_err", {"dist-slope error factor [0-1]", Style::Number}},
      {"link_tr", {"link to transparency", Style::Switch}},
      {"trace_f", {"raytrace support", Style::Switch}},
      {"tr_type", {"refraction type", Style::Choice, {"surface", "solid"}}},
      {"tr_id", {"solid refraction group (0-31)", Style::Integer}},
  };
  return keys;
}

// The Render filter's light list setting and the shader's boost.
constexpr std::string_view kLightListKey = "llist";
constexpr std::string_view kBoostKey = "shadow";
// The channel under which the shader sets up its boost parameter.
constexpr std::string_view kBoostChannel = "shadow_boost";

using LightMember =
    std::variant<int32_t StoredLightSettings::*, double StoredLightSettings::*>;

struct LightField {
  std::string_view name;
  Meaning meaning;
  LightMember member;
};

const LightField kLightFields[] = {
    {"area_shadow",
     {"arealight shadow", Style::Switch},
     &StoredLightSettings::areaShadow},
    {"size", {"light size [m]", Style::Number}, &StoredLightSettings::size},
    {"level",
     {"shadow sampling level (n x n rays)", Style::Integer},
     &StoredLightSettings::samplingLevel},
    {"intensity",
     {"shadow intensity [%]", Style::Percent},
     &StoredLightSettings::intensity},
    {"decay", {"enable decay", Style::Switch}, &StoredLightSettings::decay},
    {"decay_distance",
     {"decay distance [m]", Style::Number},
     &StoredLightSettings::decayDistance},
    {"transparent_shadow",
     {"transparent shadow", Style::Switch},
     &StoredLightSettings::transparentShadow},
};

std::string formatNumber(double value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, end};
}

std::string formatValue(double value, Style style,
                        const std::array<std::string_view, 2> &choices) {
  switch (style) {
  case Style::Switch:
    return value != 0 ? "on" : "off";
  case Style::Choice:
    if (value == 0 || value == 1)
      return std::string(choices[size_t(value)]);
    return formatNumber(value);
  case Style::Percent:
    return formatNumber(value * 100);
  default:
    return formatNumber(value);
  }
}

std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The value text as the number to store; throws naming the key.
double parseValue(const std::string &key, std::string_view text,
                  const Meaning &m) {
  auto fail = [&](const std::string &expected) -> double {
    throw SettingError(key + ": \"" + std::string(text) + "\" is not " +
                       expected);
  };
  if (m.style == Style::Switch) {
    for (std::string_view on : {"on", "1", "yes", "true"})
      if (text == on)
        return 1;
    for (std::string_view off : {"off", "0", "no", "false"})
      if (text == off)
        return 0;
    return fail("on or off");
  }
  if (m.style == Style::Choice) {
    for (size_t i = 0; i < m.choices.size(); ++i)
      if (text == m.choices[i] || text == std::to_string(i))
        return double(i);
    return fail(std::string(m.choices[0]) + " or " + std::string(m.choices[1]));
  }
  const std::optional<double> number = parseNumber(text);
  if (!number)
    return fail("a number");
  if (m.style == Style::Integer &&
      (*number != std::floor(*number) || std::fabs(*number) > 2147483647))
    return fail("a whole number");
  return m.style == Style::Percent ? *number / 100 : *number;
}

// A single stored number of a table entry, and its replacement.
std::optional<double> storedNumber(const StoredSetting &s) {
  PayloadReader in(s.payload);
  std::optional<double> value;
  if (s.kind == kIntValues)
    value = in.int32();
  else if (s.kind == kUnsignedValues)
    value = in.uint32();
  else if (s.kind == kFloatValues)
    value = in.float32();
  else if (s.kind == kDoubleValues)
    value = in.float64();
  return value && in.atEnd() ? value : std::nullopt;
}

void storeNumber(StoredSetting &s, double value) {
  PayloadWriter out;
  if (s.kind == kIntValues)
    out.int32(int32_t(value));
  else if (s.kind == kUnsignedValues)
    out.uint32(uint32_t(value));
  else if (s.kind == kFloatValues)
    out.float32(float(value));
  else
    out.float64(value);
  s.payload = std::move(out.bytes());
}

Meaning meaningOf(const StoredSetting &s) {
  auto known = storedKeys().find(s.key);
  if (known != storedKeys().end())
    return known->second;
  const bool whole = s.kind == kIntValues || s.kind == kUnsignedValues;
  return {"", whole ? Style::Integer : Style::Number};
}

std::string shortName(const std::string &server) {
  const size_t colon = server.rfind(':');
  return colon == std::string::npos ? server : server.substr(colon + 1);
}

std::string join(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &n : names)
    text += (text.empty() ? "" : ", ") + n;
  return text.empty() ? "none" : text;
}

// A key split as "light.NAME.FIELD" or "FILTER.KEY".
struct KeyParts {
  std::string scope; // "light", "surface" or a filter name
  std::string name;  // the light or surface; empty for a filter
  std::string field;
};

std::optional<KeyParts> splitKey(const std::string &key) {
  for (std::string_view scope : {"light.", "surface."}) {
    if (key.starts_with(scope)) {
      const size_t dot = key.rfind('.');
      if (dot <= scope.size())
        return std::nullopt;
      return KeyParts{std::string(scope.substr(0, scope.size() - 1)),
                      key.substr(scope.size(), dot - scope.size()),
                      key.substr(dot + 1)};
    }
  }
  const size_t dot = key.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == key.size())
    return std::nullopt;
  return KeyParts{key.substr(0, dot), "", key.substr(dot + 1)};
}

// The table of an instance, which must have one.
SettingsTable tableOf(PluginInstance &instance) {
  std::optional<SettingsTable> table = readSettingsTable(instance);
  if (!table)
    throw SettingError("plug-in \"" + instance.serverName() +
                       "\" keeps no settings the host can read");
  return *table;
}

// Each pixel filter with the name keys use for it.
std::vector<std::pair<std::string, PluginInstance *>>
namedFilters(const PluginSet &plugins) {
  std::vector<std::pair<std::string, PluginInstance *>> named;
  std::map<std::string, int> seen;
  for (const auto &filter : plugins.pixelFilters()) {
    const std::string base = shortName(filter->serverName());
    const int n = ++seen[base];
    named.emplace_back(n == 1 ? base : base + "#" + std::to_string(n),
                       filter.get());
  }
  return named;
}

// The first filter that keeps a light list, with its table.
std::optional<std::pair<PluginInstance *, SettingsTable>>
lightListHolder(const PluginSet &plugins) {
  for (const auto &filter : plugins.pixelFilters()) {
    std::optional<SettingsTable> table = readSettingsTable(*filter);
    const StoredSetting *list = table ? table->find(kLightListKey) : nullptr;
    if (list && list->kind == kCustomValue)
      return std::pair{filter.get(), std::move(*table)};
  }
  return std::nullopt;
}

std::vector<StoredLightSettings> decodedList(const PluginInstance &holder,
                                             const StoredSetting &list) {
  auto lights = decodeLightList(list.payload);
  if (!lights)
    throw SettingError("the light list of plug-in \"" + holder.serverName() +
                       "\" is not in a form the host can read");
  return *lights;
}

double memberValue(const StoredLightSettings &e, const LightMember &m) {
  return std::visit([&](auto member) { return double(e.*member); }, m);
}

void setMember(StoredLightSettings &e, const LightMember &m, double value) {
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(e.*member)>;
        e.*member = T(value);
      },
      m);
}

VariantParam *boostOf(Host &host, const Surface &surface,
                      const PluginInstance &shader) {
  ChannelGroup *group = host.surfaceIndex().channelGroup(surface);
  for (VariantParam *p :
       host.variantParams().find(shader.serverName(), kBoostChannel))
    if (p->group && p->group->parent == group)
      return p;
  return nullptr;
}

std::string boostText(const Host &host, const VariantParam &boost) {
  std::string text = boost.state() & LWVPSF_ENV
                         ? "enveloped"
                         : formatNumber(boost.value[0] * 100);
  if (boost.state() & LWVPSF_TEX)
    text += ", textured: " + describeTexture(*boost.texture, &host.images());
  return text;
}

// The surface's first shader with a settings table.
PluginInstance *shaderOf(const PluginSet &plugins, const Surface &surface) {
  std::vector<PluginInstance *> shaders = plugins.shadersOf(surface);
  return shaders.empty() ? nullptr : shaders.front();
}

void listTable(const std::string &prefix, const SettingsTable &table,
               std::vector<SettingLine> &lines) {
  for (const StoredSetting &s : table.settings) {
    const std::optional<double> value = storedNumber(s);
    if (!value)
      continue;
    const Meaning m = meaningOf(s);
    lines.push_back({prefix + s.key, formatValue(*value, m.style, m.choices),
                     std::string(m.about)});
  }
}

// Sets one stored number of an instance's table.
PluginInstance &setStored(PluginInstance &instance, const std::string &key,
                          const std::string &field, std::string_view text,
                          const std::string &owner) {
  SettingsTable table = tableOf(instance);
  StoredSetting *s = table.find(field);
  if (!s || !storedNumber(*s)) {
    std::vector<std::string> keys;
    for (const StoredSetting &e : table.settings)
      if (storedNumber(e))
        keys.push_back(e.key);
    throw SettingError(key + ": " + owner + " has no setting \"" + field +
                       "\" (it has: " + join(keys) + ")");
  }
  storeNumber(*s, parseValue(key, text, meaningOf(*s)));
  loadSettingsTable(instance, table);
  return instance;
}

PluginInstance &setLight(Host &host, const PluginSet &plugins,
                         const std::string &key, const KeyParts &parts,
                         std::string_view text) {
  const LightField *field = nullptr;
  std::vector<std::string> fields;
  for (const LightField &f : kLightFields) {
    fields.emplace_back(f.name);
    if (f.name == parts.field)
      field = &f;
  }
  if (!field)
    throw SettingError(key + ": a light has no setting \"" + parts.field +
                       "\" (it has: " + join(fields) + ")");
  const Light *light = &lightOfKey(host.scene(), key, parts.name, parts.field);
  const double value = parseValue(key, text, field->meaning);
  if (field->member == LightMember(&StoredLightSettings::samplingLevel) &&
      value < 1)
    throw SettingError(key + ": the sampling level is at least 1");
  if (field->meaning.style == Style::Number && value < 0)
    throw SettingError(key + ": a distance is not negative");

  auto holder = lightListHolder(plugins);
  if (!holder)
    throw SettingError(key + ": the scene has no pixel filter that keeps "
                             "area-shadow settings of lights");
  auto &[filter, table] = *holder;
  StoredSetting &stored = *table.find(kLightListKey);
  std::vector<StoredLightSettings> lights = decodedList(*filter, stored);
  auto entry = std::find_if(lights.begin(), lights.end(),
                            [&](auto &e) { return e.light == light->id; });
  if (entry == lights.end())
    entry = lights.insert(lights.end(), StoredLightSettings{light->id});
  setMember(*entry, field->member, value);
  stored.payload = encodeLightList(lights);
  loadSettingsTable(*filter, table);
  return *filter;
}

PluginInstance &setSurface(Host &host, const PluginSet &plugins,
                           const std::string &key, const KeyParts &parts,
                           std::string_view text) {
  const Surface *surface = host.scene().surface(parts.name);
  PluginInstance *shader = surface ? shaderOf(plugins, *surface) : nullptr;
  if (!shader) {
    std::vector<std::string> names;
    for (const Surface &s : host.scene().surfaces())
      if (shaderOf(plugins, s))
        names.push_back(s.name);
    throw SettingError(key + ": the scene has no surface \"" + parts.name +
                       "\" with a shader (surfaces with one: " + join(names) +
                       ")");
  }
  if (parts.field == kBoostKey) {
    VariantParam *boost = boostOf(host, *surface, *shader);
    if (!boost)
      throw SettingError(key + ": the shader of surface \"" + parts.name +
                         "\" has no shadow boost");
    const double value =
        parseValue(key, text, {"shadow boost", Style::Percent});
    host.variantParams().setState(*boost, 0);
    boost->value = {value, value, value};
    return *shader;
  }
  return setStored(*shader, key, parts.field, text,
                   "the shader of surface \"" + parts.name + "\"");
}

} // namespace

std::vector<SettingLine> SceneSettings::list() const {
  std::vector<SettingLine> lines;
  for (const auto &[name, filter] : namedFilters(plugins_))
    if (auto table = readSettingsTable(*filter))
      listTable(name + ".", *table, lines);

  if (auto holder = lightListHolder(plugins_)) {
    const auto &[filter, table] = *holder;
    for (const StoredLightSettings &e :
         decodedList(*filter, *table.find(kLightListKey))) {
      const Light *light = host_.scene().light(e.light);
      if (!light)
        continue; // pruned by the filter when it next saves
      for (const LightField &f : kLightFields)
        lines.push_back({"light." + lightKeyName(host_.scene(), *light) + "." +
                             std::string(f.name),
                         formatValue(memberValue(e, f.member), f.meaning.style,
                                     f.meaning.choices),
                         std::string(f.meaning.about)});
    }
  }

  for (const Surface &surface : host_.scene().surfaces()) {
    PluginInstance *shader = shaderOf(plugins_, surface);
    if (!shader)
      continue;
    const std::string prefix = "surface." + surface.name + ".";
    if (VariantParam *boost = boostOf(host_, surface, *shader))
      lines.push_back({prefix + std::string(kBoostKey),
                       boostText(host_, *boost), "shadow boost [%]"});
    if (auto table = readSettingsTable(*shader))
      listTable(prefix, *table, lines);
  }
  return lines;
}

bool SceneSettings::has(std::string_view key) const {
  for (const SettingLine &line : list())
    if (line.key == key)
      return true;
  return false;
}

PluginInstance &SceneSettings::set(std::string_view assignment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos)
    throw SettingError("\"" + std::string(assignment) +
                       "\": expected KEY=VALUE");
  const std::string key(assignment.substr(0, equals));
  const std::string_view text = assignment.substr(equals + 1);
  const std::optional<KeyParts> parts = splitKey(key);
  if (!parts)
    throw SettingError(key + ": not a setting name (FILTER.KEY, "
                             "light.NAME.FIELD or surface.NAME.KEY)");

  if (parts->scope == "light")
    return setLight(host_, plugins_, key, *parts, text);
  if (parts->scope == "surface")
    return setSurface(host_, plugins_, key, *parts, text);

  std::vector<std::string> names;
  for (const auto &[name, filter] : namedFilters(plugins_)) {
    if (name == parts->scope)
      return setStored(*filter, key, parts->field, text,
                       "pixel filter " + name);
    names.push_back(name);
  }
  throw SettingError(key + ": the scene has no pixel filter \"" + parts->scope +
                     "\" (it has: " + join(names) + ")");
}

} // namespace umbrafold::host
