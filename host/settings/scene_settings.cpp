/*
 * Lists and changes the settings of pixel filters, lights and surface shaders by working the
 * modules' own panels. Reading goes from an opened panel through its controls to PanelSetting and
 * on to SettingLine, with filters opened as copies. Changing goes the other way: set splits the
 * key, one of setLight, setSurface and setFilter finds the control and checks the text, and edit
 * plays the action on the real instance. Key names are built for listing and resolved for setting,
 * so both sides must change together.
 */
#include "host/settings/scene_settings.h"

#include <cctype>
#include <cmath>
#include <map>
#include <optional>

#include "host/diagnostics/reader_calls.h"
#include "host/panels/instance_panels.h"
#include "host/panels/panel_script.h"
#include "host/panels/value_text.h"
#include "host/settings/light_names.h"

namespace umbrafold::host {
namespace {

// How a value is shown and read.
enum class Style { Number, Integer, Switch, Choice, Percent };

struct Meaning {
  std::string_view about;
  Style style;
};

// Each row holds the module's label, the key, the description and whether the setting belongs to a
// light. The label is what settingOf matches against the panel, so it keeps the module's spelling,
// "sampleing" included; only the description may be worded freely.
const ControlName kControlNames[] = {
    {"sampling type", "rtype", "sampling type", false},
    {"render only shadows", "sh_only", "render only shadows", false},
    {"adaptive sampling", "adaptive",
     "adaptive sampling: no shadow rays where nothing can block the light",
     false},
    {"arealight shadow", "area_shadow", "arealight shadow", true},
    {"light size [m]", "size", "light size [m]", true},
    {"shadow sampleing level", "level", "shadow sampling level (n x n rays)",
     true},
    {"shadow intensity", "intensity", "shadow intensity [%]", true},
    {"enable decay", "decay", "enable decay", true},
    {"decay distance [m]", "decay_distance", "decay distance [m]", true},
    {"transparent shadow", "transparent_shadow", "transparent shadow", true},
    {"filtered pixel radius", "fpix", "filtered pixel radius", false},
    {"normal error factor [0-1]", "norm_err", "normal error factor [0-1]",
     false},
    {"dist-slope error factor [0-1]", "dist_err",
     "dist-slope error factor [0-1]", false},
};

// What the shader form's data names mean.
const std::map<std::string_view, std::string_view> kFormAbout = {
    {"shadow", "shadow boost [%]"},
    {"link_tr", "link to transparency"},
    {"trace_f", "raytrace support"},
    {"tr_type", "refraction type"},
    {"tr_id", "solid refraction group (0-31)"},
};

// One setting as a panel shows it, with its command-line key.
struct PanelSetting {
  std::string key;
  std::string about;
  bool perLight = false;
  // Points into the controls of the PanelView that the setting was made from, so that view has to
  // stay alive and unchanged while the setting is in use.
  const ControlView *control = nullptr;
};

// Kinds without a case of their own are read and shown as plain numbers, which is how the
// distances get their style.
Style styleOf(const ControlView &c) {
  switch (c.kind) {
  case ControlKind::Switch:
    return Style::Switch;
  case ControlKind::Choice:
    return Style::Choice;
  case ControlKind::Integer:
    return Style::Integer;
  case ControlKind::Percent:
    return Style::Percent;
  default:
    return Style::Number;
  }
}

// The kinds named here have no value that could be listed or typed; the item list among them only
// selects which light the other controls show.
bool holdsValue(const ControlView &c) {
  return c.kind != ControlKind::Area && c.kind != ControlKind::Item &&
         c.kind != ControlKind::Other;
}

std::string lowered(std::string text) {
  for (char &ch : text)
    ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// A key made of a label: "normal error factor [0-1] : " gives
// "normal_error_factor_0_1".
std::string keyOfLabel(const std::string &label) {
  std::string key;
  for (char ch : lowered(label)) {
    // A run of other characters gives one underscore: in "factor [0-1]" the blank adds it and the
    // bracket finds it already there. None is added at the start.
    if (std::isalnum(static_cast<unsigned char>(ch)))
      key += ch;
    else if (!key.empty() && key.back() != '_')
      key += '_';
  }
  // The end of a label such as "] : " leaves one underscore behind, which is dropped here.
  while (!key.empty() && key.back() == '_')
    key.pop_back();
  return key;
}

// Tries the control's data name first, then the known labels, then a key made from the label
// itself. A control that falls through to the last case has no description and counts as a setting
// of its owner, not of a light, so a per-light control needs a row in the names to be found under
// "light.".
PanelSetting settingOf(const ControlView &c,
                       std::span<const ControlName> names) {
  if (!c.dataName.empty()) {
    auto about = kFormAbout.find(c.dataName);
    return {c.dataName,
            std::string(about == kFormAbout.end() ? "" : about->second), false,
            &c};
  }
  for (const ControlName &n : names)
    if (labelMatches(n.label, c.label))
      return {std::string(n.key), std::string(n.about), n.perLight, &c};
  return {keyOfLabel(c.label), "", false, &c};
}

// Choices are lowered to match the words that parseValue names in its error. Switches and
// percentages keep the panel's own text, because "enveloped" could not be given as a number.
std::string shownValue(const ControlView &c) {
  if (c.kind == ControlKind::Choice)
    return lowered(c.text);
  if (c.kind == ControlKind::Percent) // the number in percent, or "enveloped"
    return c.texture.empty() ? c.text : c.text + ", textured: " + c.texture;
  if (c.kind == ControlKind::Switch)
    return c.text;
  return numberText(c.number);
}

// An empty list becomes "none", so that the error messages built from it still read as a sentence.
std::string join(const std::vector<std::string> &names,
                 const char *separator = ", ") {
  std::string text;
  for (const std::string &n : names)
    text += (text.empty() ? "" : separator) + n;
  return text.empty() ? "none" : text;
}

// The value text as the number the panel is to be given; throws naming the
// key. Percentages stay in percent.
double parseValue(const std::string &key, std::string_view text, Style style,
                  const std::vector<std::string> &choices) {
  // Declared to return double although it always throws, so that it can stand as the other branch
  // of the conditional expressions below.
  auto fail = [&](const std::string &expected) -> double {
    throw SettingError(key + ": \"" + std::string(text) + "\" is not " +
                       expected);
  };
  if (style == Style::Switch) {
    const std::optional<int> v = parseSwitchText(text);
    return v ? *v : fail("on or off");
  }
  // The result is the number that stands for the choice, not its word; panelText later types that
  // number.
  if (style == Style::Choice) {
    const std::optional<int> v = parseChoiceText(text, choices);
    std::vector<std::string> names;
    for (const std::string &c : choices)
      names.push_back(lowered(c));
    return v ? *v : fail(join(names, " or "));
  }
  const std::optional<double> number =
      style == Style::Percent ? parsePercentText(text) : parseNumberText(text);
  if (!number)
    return fail("a number");
  // Checked after the general number test, so text that is no number at all gets the first message
  // and a number with a fraction gets this one.
  if (style == Style::Integer && !parseIntegerText(text))
    return fail("a whole number");
  return *number;
}

// The value as typed into the panel.
std::string panelText(double value, Style style) {
  if (style == Style::Switch)
    return switchText(int(value));
  // Both go in without a fraction. For a choice this is the number that parseChoiceText returned.
  if (style == Style::Choice || style == Style::Integer)
    return std::to_string(int(value));
  return numberText(value);
}

// "Mav_Umbrafold:NoiseReduction" gives "NoiseReduction"; a name without a colon is kept whole.
std::string shortName(const std::string &server) {
  const size_t colon = server.rfind(':');
  return colon == std::string::npos ? server : server.substr(colon + 1);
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
      // The last dot ends the name, so a surface name may hold dots itself:
      // "surface.Wall.v2.shadow" gives the name "Wall.v2" and the field "shadow".
      const size_t dot = key.rfind('.');
      // Refuses a key with no name between the dots. In "light.size" the only dot is at 5, before
      // the 6 characters of the scope end, and in "light..size" the last dot is at 6.
      if (dot <= scope.size())
        return std::nullopt;
      return KeyParts{std::string(scope.substr(0, scope.size() - 1)),
                      key.substr(scope.size(), dot - scope.size()),
                      key.substr(dot + 1)};
    }
  }
  // A filter key is split at its first dot instead, and needs text on both sides of it.
  const size_t dot = key.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == key.size())
    return std::nullopt;
  return KeyParts{key.substr(0, dot), "", key.substr(dot + 1)};
}

// The panel's action that picks the light in its item list, by the light's
// ID: whatever its name holds (nothing, blanks at its ends, a line break),
// no text is read back to find it.
PanelAction pickLight(const Light &light) {
  // For item number 3 the value is "#3" and the text "pick the light of ID 3".
  PanelAction pick;
  pick.kind = PanelAction::Kind::Pick;
  pick.value = "#" + std::to_string(Scene::itemNumber(light.id));
  pick.text = "pick the light of ID " + pick.value.substr(1);
  return pick;
}

PanelAction closing(PanelAction::Kind kind) {
  PanelAction close;
  close.kind = kind;
  close.text = kind == PanelAction::Kind::Ok ? "ok" : "cancel";
  return close;
}

// The panel of a filter as it shows after actions, opened on a copy of the
// instance: a classic panel may store what it shows however it closes.
PanelView lookAtFilter(Host &host, PluginInstance &filter,
                       PanelScript actions) {
  std::unique_ptr<PluginInstance> copy = PluginInstance::create(
      filter.module(), PluginKind::PixelFilter, filter.serverName(), nullptr,
      host.globalFunction());
  copy->copyFrom(filter);
  // The script is passed by value, so the closing action does not end up in the caller's copy.
  actions.push_back(closing(PanelAction::Kind::Cancel));
  return openInstancePanel(host, *copy, actions);
}

// Every tab of a shader's form, one view each.
std::vector<PanelView> lookAtShader(Host &host, PluginInstance &shader) {
  // Opened without actions, this view stands for the first tab and also tells which other tabs
  // there are, so the loop starts at 1.
  std::vector<PanelView> views{openInstancePanel(host, shader, {})};
  // Copied, because push_back may move the views and would leave a reference to the first one's
  // tabs dangling.
  const std::vector<std::string> tabs = views.front().tabs;
  for (size_t i = 1; i < tabs.size(); ++i) {
    PanelAction tab;
    tab.kind = PanelAction::Kind::Tab;
    tab.label = tabs[i];
    tab.text = "tab " + tabs[i];
    views.push_back(openInstancePanel(host, shader, {tab}));
  }
  return views;
}

std::vector<PanelSetting> settingsOf(const PanelView &view,
                                     std::span<const ControlName> names) {
  std::vector<PanelSetting> settings;
  for (const ControlView &c : view.controls)
    if (holdsValue(c))
      settings.push_back(settingOf(c, names));
  return settings;
}

// Having such a control is also how lightListHolder recognises a filter that keeps settings of
// lights. The pointer is into the view.
const ControlView *itemList(const PanelView &view) {
  for (const ControlView &c : view.controls)
    if (c.kind == ControlKind::Item)
      return &c;
  return nullptr;
}

// The first filter whose panel lists lights, with that panel's view.
std::optional<std::pair<PluginInstance *, PanelView>>
lightListHolder(Host &host, const PluginSet &plugins) {
  // Opens the panels in the scene's order and stops at the first match, so when several filters
  // list lights, all "light." keys go to the first of them. The filter stays owned by the plugin
  // set.
  for (const auto &filter : plugins.pixelFilters()) {
    PanelView view = lookAtFilter(host, *filter, {});
    if (itemList(view))
      return std::pair{filter.get(), std::move(view)};
  }
  return std::nullopt;
}

// Null when the surface carries no more than index shaders, which with the default index means
// none at all.
PluginInstance *shaderOf(const PluginSet &plugins, const Surface &surface,
                         size_t index = 0) {
  std::vector<PluginInstance *> shaders = plugins.shadersOf(surface);
  return index < shaders.size() ? shaders[index] : nullptr;
}

// A surface's name in keys, with the shader instance it names: "Floor" for
// the first, "Floor#2" for the second the surface carries.
std::optional<std::pair<const Surface *, size_t>>
surfaceOfKeyName(const Scene &scene, const std::string &name) {
  // The full name is tried first, so a surface that is really called "Floor#2" wins over the
  // second shader of "Floor".
  if (const Surface *surface = scene.surface(name))
    return std::pair{surface, size_t(0)};
  const size_t hash = name.rfind('#');
  if (hash == std::string::npos || hash == 0)
    return std::nullopt;
  const std::optional<int> n = parseIntegerText(name.substr(hash + 1));
  const Surface *surface = scene.surface(name.substr(0, hash));
  // The number counts from 2, since the first shader goes by the bare name: "Floor#2" gives index
  // 1, and "Floor#1" is refused.
  if (!surface || !n || *n < 2)
    return std::nullopt;
  return std::pair{surface, size_t(*n - 1)};
}

// Why the command line would refuse value for the setting; empty when it
// takes it.
std::string refusal(const PanelSetting &s, double value) {
  // Used both ways: the setters throw the reason before touching the panel, and addLines stores it
  // with a listed value, so a value already in the scene that could not be typed back is marked.
  // Percentages have their own style and are not held to the distance rule.
  if (s.key == "level" && value < 1)
    return "the sampling level is at least 1";
  if (s.perLight && styleOf(*s.control) == Style::Number && value < 0)
    return "a distance is not negative";
  return "";
}

// One panel can show settings of the filter and of the picked light together. perLight chooses
// which of the two go out under this prefix, so that neither kind is listed under the other's
// name.
void addLines(const std::string &prefix, const PanelView &view, bool perLight,
              std::span<const ControlName> names,
              std::vector<SettingLine> &lines) {
  for (const PanelSetting &s : settingsOf(view, names))
    if (s.perLight == perLight)
      lines.push_back({prefix + s.key, shownValue(*s.control), s.about,
                       refusal(s, s.control->number)});
}

// Plays actions on the instance's own panel, confirmed.
PluginInstance &edit(Host &host, PluginInstance &instance,
                     const std::string &key, PanelScript script) {
  // Added before the loop below, so the closing action gets the same flag as the others.
  script.push_back(closing(PanelAction::Kind::Ok));
  try {
    for (PanelAction &a : script)
      a.evenGreyedOut = true;
    const PanelView view = openInstancePanel(host, instance, script);
    // A panel that ends any other way has not taken the change, so this is reported instead of
    // returning as if it had worked.
    if (!view.confirmed)
      throw SettingError(key + ": the panel was not confirmed");
  } catch (const PanelScriptError &e) {
    // Turns the script's own error into a SettingError that names the key, the kind of error the
    // setters raise elsewhere.
    throw SettingError(key + ": " + e.what());
  }
  return instance;
}

// The setting of that field among settings; throws listing the fields.
const PanelSetting &fieldOf(const std::vector<PanelSetting> &settings,
                            const std::string &key, const std::string &field,
                            const std::string &owner) {
  // Gathered while searching, for the message that lists what could have been typed. On a match
  // the returned reference points into settings, so the caller must keep that vector.
  std::vector<std::string> keys;
  for (const PanelSetting &s : settings) {
    if (s.key == field)
      return s;
    keys.push_back(s.key);
  }
  throw SettingError(key + ": " + owner + " has no setting \"" + field +
                     "\" (it has: " + join(keys) + ")");
}

// The action that sets the control, by the module's own label for it.
PanelAction setAction(const PanelSetting &s, double value) {
  // Prefers the data name, as settingOf does. A control with the data name "shadow" gets an action
  // that begins "set shadow=". The short key from the names table would mean nothing to the panel.
  const std::string label =
      s.control->dataName.empty() ? s.control->label : s.control->dataName;
  return parsePanelAction("set " + label + "=" +
                          panelText(value, styleOf(*s.control)));
}

PluginInstance &setLight(Host &host, const PluginSet &plugins,
                         std::span<const ControlName> names,
                         const std::string &key, const KeyParts &parts,
                         std::string_view text) {
  // This view was taken before any light was picked. That is enough here, because only the
  // controls' names, kinds and choices are used from it, never their values. The holder must stay
  // in scope, as fields points into its view.
  auto holder = lightListHolder(host, plugins);
  std::vector<PanelSetting> fields;
  if (holder)
    for (const PanelSetting &s : settingsOf(holder->second, names))
      if (s.perLight)
        fields.push_back(s);
  // The field is checked before the light, the light before the filter.
  const PanelSetting *found =
      holder ? &fieldOf(fields, key, parts.field, "a light") : nullptr;
  // Looked up even when no filter was found, so a wrong light name is reported first.
  const Light *light = &lightOfKey(host.scene(), key, parts.name, parts.field);
  if (!found)
    throw SettingError(key + ": the scene has no pixel filter that keeps "
                             "area-shadow settings of lights");
  const PanelSetting &field = *found;
  const Style style = styleOf(*field.control);
  const double value = parseValue(key, text, style, field.control->choices);
  // Settled before edit runs, so a refused value leaves the filter as it was.
  if (const std::string why = refusal(field, value); !why.empty())
    throw SettingError(key + ": " + why);
  // The pick has to come first: the per-light controls belong to whichever light is selected in
  // the list.
  return edit(host, *holder->first, key,
              {pickLight(*light), setAction(field, value)});
}

PluginInstance &setSurface(Host &host, const PluginSet &plugins,
                           std::span<const ControlName> names,
                           const std::string &key, const KeyParts &parts,
                           std::string_view text) {
  const auto named = surfaceOfKeyName(host.scene(), parts.name);
  PluginInstance *shader =
      named ? shaderOf(plugins, *named->first, named->second) : nullptr;
  // An unknown surface, a surface without a shader and a number beyond its last shader all end
  // here, and the message lists the surfaces that do have one.
  if (!shader) {
    std::vector<std::string> names;
    for (const Surface &s : host.scene().surfaces())
      if (shaderOf(plugins, s))
        names.push_back(s.name);
    throw SettingError(key + ": the scene has no surface \"" + parts.name +
                       "\" with a shader (surfaces with one: " + join(names) +
                       ")");
  }
  // The fields of all tabs are searched as one list, so a key does not say which tab its control
  // is on. The views are kept because the settings point into them.
  const std::vector<PanelView> views = lookAtShader(host, *shader);
  std::vector<PanelSetting> settings;
  for (const PanelView &view : views)
    for (const PanelSetting &s : settingsOf(view, names))
      settings.push_back(s);
  const PanelSetting &field =
      fieldOf(settings, key, parts.field,
              "the shader of surface \"" + parts.name + "\"");
  const double value =
      parseValue(key, text, styleOf(*field.control), field.control->choices);
  return edit(host, *shader, key, {setAction(field, value)});
}

PluginInstance &setFilter(Host &host, PluginInstance &filter,
                          std::span<const ControlName> names,
                          const std::string &name, const std::string &key,
                          const KeyParts &parts, std::string_view text) {
  std::vector<PanelSetting> settings;
  const PanelView view = lookAtFilter(host, filter, {});
  // Settings of lights are left out, so asking for one under the filter's name fails with the list
  // of the filter's own keys.
  for (const PanelSetting &s : settingsOf(view, names))
    if (!s.perLight)
      settings.push_back(s);
  const PanelSetting &field =
      fieldOf(settings, key, parts.field, "pixel filter " + name);
  const double value =
      parseValue(key, text, styleOf(*field.control), field.control->choices);
  return edit(host, filter, key, {setAction(field, value)});
}

// The value of a light's setting as a number of its kind; throws naming
// the key when the panel does not show it or shows something else.
double lightValue(const std::vector<PanelSetting> &settings,
                  const std::string &light, std::string_view field,
                  const std::string &filter) {
  // Rebuilt in the form a user would type, so that the message names a key that can be looked up
  // in the list.
  const std::string key = "light." + light + "." + std::string(field);
  for (const PanelSetting &s : settings) {
    if (!s.perLight || s.key != field)
      continue;
    const double value = s.control->number;
    // Integers and switches must be whole: 6 passes, while 6.5 throws, as does a value that is not
    // finite in any kind of control.
    const bool counted = s.control->kind == ControlKind::Integer ||
                         s.control->kind == ControlKind::Switch;
    if (!std::isfinite(value) || (counted && value != std::floor(value)))
      throw SettingError(key + ": the panel of " + filter + " shows \"" +
                         s.control->text + "\", which the host cannot read");
    return value;
  }
  throw SettingError(key + ": the panel of " + filter +
                     " shows no such setting of a light (no control with a "
                     "label the host knows for it), so the host cannot read "
                     "it");
}

} // namespace

std::span<const ControlName> moduleControlNames() { return kControlNames; }

// The counterpart of surfaceOfKeyName: index 0 gives "Floor" and index 1 gives "Floor#2".
std::string surfaceKeyName(const std::string &surface, size_t index) {
  return index == 0 ? surface : surface + "#" + std::to_string(index + 1);
}

std::vector<std::pair<std::string, PluginInstance *>>
namedPixelFilters(const PluginSet &plugins) {
  std::vector<std::pair<std::string, PluginInstance *>> named;
  std::map<std::string, int> seen;
  for (const auto &filter : plugins.pixelFilters()) {
    const std::string base = shortName(filter->serverName());
    // Counted per short name: two NoiseReduction filters become "NoiseReduction" and
    // "NoiseReduction#2". The numbers follow the scene's order, so they shift when an earlier
    // filter of that name is removed.
    const int n = ++seen[base];
    named.emplace_back(n == 1 ? base : base + "#" + std::to_string(n),
                       filter.get());
  }
  return named;
}

std::vector<SettingLine> SceneSettings::list() const {
  std::vector<SettingLine> lines;
  for (const auto &[name, filter] : namedPixelFilters(plugins_))
    addLines(name + ".", lookAtFilter(host_, *filter, {}), false, names_,
             lines);

  // The panel is opened again for each light with that light picked, since one view shows the
  // values of one light only. Without a filter that lists lights there are no "light." lines.
  if (auto holder = lightListHolder(host_, plugins_)) {
    for (const Light &light : host_.scene().lights()) {
      const std::string name = lightKeyName(host_.scene(), light);
      addLines("light." + name + ".",
               lookAtFilter(host_, *holder->first, {pickLight(light)}), true,
               names_, lines);
    }
  }

  for (const Surface &surface : host_.scene().surfaces()) {
    const std::vector<PluginInstance *> shaders = plugins_.shadersOf(surface);
    for (size_t i = 0; i < shaders.size(); ++i)
      for (const PanelView &view : lookAtShader(host_, *shaders[i]))
        addLines("surface." + surfaceKeyName(surface.name, i) + ".", view,
                 false, names_, lines);
  }
  return lines;
}

// Builds the full list on each call, opening the panels again, so a caller with many keys to test
// does better to call list once.
bool SceneSettings::has(std::string_view key) const {
  for (const SettingLine &line : list())
    if (line.key == key)
      return true;
  return false;
}

PluginInstance &SceneSettings::set(std::string_view assignment) {
  countReaderCall(ReaderCall::SettingAssignment);
  // Only the first "=" separates, so the value may contain more of them while the key cannot.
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
    return setLight(host_, plugins_, names_, key, *parts, text);
  if (parts->scope == "surface")
    return setSurface(host_, plugins_, names_, key, *parts, text);

  // Reached only by keys outside the two reserved scopes. The names are the ones that list uses,
  // "#2" endings included.
  std::vector<std::string> names;
  for (const auto &[name, filter] : namedPixelFilters(plugins_)) {
    if (name == parts->scope)
      return setFilter(host_, *filter, names_, name, key, *parts, text);
    names.push_back(name);
  }
  throw SettingError(key + ": the scene has no pixel filter \"" + parts->scope +
                     "\" (it has: " + join(names) + ")");
}

std::vector<LightShadowSettings> SceneSettings::lightShadows() const {
  std::vector<LightShadowSettings> lights;
  auto holder = lightListHolder(host_, plugins_);
  // An empty result can mean that no filter keeps such settings, not just that the scene has no
  // lights.
  if (!holder)
    return lights;
  const std::string filter = holder->first->serverName();
  for (const Light &light : host_.scene().lights()) {
    LightShadowSettings l;
    // The key name, not the plain name, so that it can be put back into a "light." key even when
    // two lights share a name.
    l.light = lightKeyName(host_.scene(), light);
    // The settings point into the view, which must outlive them.
    const PanelView view =
        lookAtFilter(host_, *holder->first, {pickLight(light)});
    const std::vector<PanelSetting> settings = settingsOf(view, names_);
    l.areaShadow = lightValue(settings, l.light, "area_shadow", filter) != 0;
    l.size = lightValue(settings, l.light, "size", filter);
    // For an integer control lightValue has already refused fractions, so the cast drops nothing.
    l.level = int(lightValue(settings, l.light, "level", filter));
    lights.push_back(std::move(l));
  }
  return lights;
}

void SceneSettings::setSamplingLevel(int level) {
  // All lights are read before the first one is set. With level 4, a light known by its ID 3 gets
  // "light.#3.level=4". A level below 1 throws at the first light, before anything has changed; a
  // failure at a later light leaves the earlier ones set.
  for (const LightShadowSettings &l : lightShadows())
    set("light." + l.light + ".level=" + std::to_string(level));
}

} // namespace umbrafold::host
