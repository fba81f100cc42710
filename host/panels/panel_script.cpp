/*
 * Turns lines of text into panel actions, and the values in them into numbers, switch states and
 * choice indexes. parsePanelAction splits a line into a verb and its argument and throws
 * PanelScriptError when they do not fit. The value parsers return nullopt instead, leaving the
 * error to the caller, and work apart from the action parser because a set action keeps its value
 * as plain text. Numbers must use up their whole text, so trailing characters are refused.
 */
#include "host/panels/panel_script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <tuple>

#include "hostapi/panels.h"

namespace umbrafold::host {

namespace {

// The casts to unsigned char matter: isspace is undefined for negative char values, which bytes
// above 127 can be.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

// A label without its closing colon and the blanks around it.
std::string_view bareLabel(std::string_view label) {
  // Trimmed before and after the colon is removed: " light size [m] : " becomes "light size [m]".
  // One colon at most is dropped.
  label = trim(label);
  if (!label.empty() && label.back() == ':')
    label.remove_suffix(1);
  return trim(label);
}

[[noreturn]] void fail(std::string_view text, const std::string &why) {
  throw PanelScriptError("panel action \"" + std::string(text) + "\": " + why);
}

// Reads "12, 34" as 12 and 34. The split is at the first comma, so "1,2,3" fails on its second
// part, "2,3".
std::pair<int, int> position(std::string_view action, std::string_view arg) {
  const size_t comma = arg.find(',');
  auto number = [&](std::string_view s) {
    s = trim(s);
    int v = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error != std::errc() || end != s.data() + s.size() || s.empty())
      fail(action, "expected a position X,Y");
    return v;
  };
  if (comma == std::string_view::npos)
    fail(action, "expected a position X,Y");
  return {number(arg.substr(0, comma)), number(arg.substr(comma + 1))};
}

// The order of the tests decides the meaning: names come first, then a single character stands for
// its own code, then a number. So "5" gives 53, the code of the character, while "13" and "0x0D"
// both give 13.
int keyCode(std::string_view action, std::string_view arg) {
  const struct {
    std::string_view name;
    int code;
  } named[] = {{"ctrl", LWDK_CTRL}, {"shift", LWDK_SHIFT}, {"alt", LWDK_ALT}};
  for (const auto &n : named)
    if (sameTextIgnoringCase(arg, n.name))
      return n.code;
  if (arg.size() == 1)
    return static_cast<unsigned char>(arg[0]);
  int code = 0;
  int base = 10;
  if (arg.starts_with("0x") || arg.starts_with("0X")) {
    // from_chars does not accept the 0x prefix itself, even in base 16.
    arg.remove_prefix(2);
    base = 16;
  }
  auto [end, error] =
      std::from_chars(arg.data(), arg.data() + arg.size(), code, base);
  if (error != std::errc() || end != arg.data() + arg.size() || arg.empty())
    fail(action, "expected a key: ctrl, shift, alt, a character or a code");
  return code;
}

} // namespace

bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool labelMatches(std::string_view label, std::string_view controlLabel) {
  const std::string_view bare = bareLabel(controlLabel);
  // A control without a label can't be addressed by one, not even by an empty text.
  if (bare.empty())
    return false;
  label = bareLabel(label);
  if (sameTextIgnoringCase(label, bare))
    return true;
  // The label without its unit: "light size" for "light size [m] : ".
  const size_t unit = bare.rfind(" [");
  return unit != std::string_view::npos && bare.back() == ']' &&
         sameTextIgnoringCase(label, trim(bare.substr(0, unit)));
}

std::optional<double> parseNumberText(std::string_view text) {
  text = trim(text);
  double value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", which the isfinite test turns away.
  if (error != std::errc() || end != text.data() + text.size() ||
      text.empty() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The sign is optional and the number is not divided: "50 %" and "50" both give 50. The blank left
// before the sign is trimmed by parseNumberText.
std::optional<double> parsePercentText(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.back() == '%')
    text.remove_suffix(1);
  return parseNumberText(text);
}

std::optional<int> parseSwitchText(std::string_view text) {
  text = trim(text);
  for (std::string_view on : {"on", "1", "yes", "true"})
    if (sameTextIgnoringCase(text, on))
      return 1;
  for (std::string_view off : {"off", "0", "no", "false"})
    if (sameTextIgnoringCase(text, off))
      return 0;
  return std::nullopt;
}

// Item names win over indexes, which count from 0. With the items "2", "4" and "8", the text "2"
// gives index 0 by name, while "1" matches no name and gives index 1.
std::optional<int> parseChoiceText(std::string_view text,
                                   const std::vector<std::string> &items) {
  text = trim(text);
  for (size_t i = 0; i < items.size(); ++i)
    if (sameTextIgnoringCase(text, items[i]))
      return int(i);
  int index = -1;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), index);
  if (error == std::errc() && end == text.data() + text.size() && index >= 0 &&
      size_t(index) < items.size())
    return index;
  return std::nullopt;
}

// Verbs are case-sensitive. The views point into the caller's text, so what the action keeps is
// copied into strings.
PanelAction parsePanelAction(std::string_view text) {
  const std::string_view t = trim(text);
  const size_t blank = t.find_first_of(" \t");
  const std::string_view verb = t.substr(0, blank);
  const std::string_view arg = blank == std::string_view::npos
                                   ? std::string_view()
                                   : trim(t.substr(blank));
  using K = PanelAction::Kind;
  PanelAction a;
  a.text = std::string(t);
  auto needArg = [&](const char *what) {
    if (arg.empty())
      fail(t, std::string("expected ") + what);
  };
  if (verb == "set") {
    // Split at the first "=", so a value may contain more of them: "set Name = a=b" has the label
    // "Name" and the value "a=b". The value may be empty, the label may not.
    const size_t eq = arg.find('=');
    if (eq == std::string_view::npos || bareLabel(arg.substr(0, eq)).empty())
      fail(t, "expected set LABEL=VALUE");
    a.kind = K::Set;
    a.label = std::string(bareLabel(arg.substr(0, eq)));
    a.value = std::string(trim(arg.substr(eq + 1)));
  } else if (verb == "pick") {
    needArg("an item name");
    a.kind = K::Pick;
    a.value = std::string(arg);
  } else if (verb == "click" || verb == "dclick" || verb == "move") {
    a.kind = verb == "click"    ? K::Click
             : verb == "dclick" ? K::DoubleClick
                                : K::Move;
    std::tie(a.x, a.y) = position(t, arg);
  } else if (verb == "keydown" || verb == "keyup" || verb == "key") {
    needArg("a key");
    a.kind = verb == "key" ? K::Key : verb == "keydown" ? K::KeyDown : K::KeyUp;
    a.key = keyCode(t, arg);
  } else if (verb == "wait") {
    const std::optional<double> ms = parseNumberText(arg);
    // The upper limit is 24 hours; together with the whole-number test it makes the conversion to
    // uint32_t exact.
    if (!ms || *ms < 0 || *ms > 86400000 || *ms != std::floor(*ms))
      fail(t, "expected a whole number of milliseconds");
    a.kind = K::Wait;
    a.milliseconds = uint32_t(*ms);
  } else if (verb == "tab") {
    needArg("a tab name");
    a.kind = K::Tab;
    // Kept as typed, without the colon handling that set labels get.
    a.label = std::string(arg);
  } else if (verb == "ok" && arg.empty()) {
    a.kind = K::Ok;
  } else if (verb == "cancel" && arg.empty()) {
    a.kind = K::Cancel;
  } else {
    fail(t, "unknown action (set, pick, click, dclick, move, keydown, keyup, "
            "key, wait, tab, ok, cancel)");
  }
  return a;
}

// All lines are parsed before the script is returned, so a bad line anywhere throws before the
// first action can be played.
PanelScript parsePanelScript(const std::vector<std::string> &texts) {
  PanelScript script;
  for (const std::string &text : texts)
    script.push_back(parsePanelAction(text));
  return script;
}

} // namespace umbrafold::host
