/*
 * Turns script text into a list of EditActions without carrying any out. readEditScript() loads
 * the file and hands its text to parseEditScript(), which passes each line that is neither blank
 * nor a comment to parseLine(). The first bad line throws, so a caller gets either the whole
 * script or nothing. Whether a target, item or frame exists is not checked here.
 */
#include "host/editor/edit_script.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace umbrafold::host::editor {

namespace {

// The casts matter: std::isspace is undefined for a negative char, which bytes beyond ASCII can
// be.
std::string trimmed(const std::string &s) {
  size_t begin = 0, end = s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(s[begin])))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1])))
    --end;
  return s.substr(begin, end - begin);
}

// The number must fill the whole text: "12x", "+3", an empty text and a value too large for long
// all throw, while "-3" passes.
long wholeNumber(const std::string &text, const std::string &where,
                 const char *what) {
  long value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw EditScriptError(where + ": expected " + what + ", not \"" + text +
                          "\"");
  return value;
}

// Expects a trimmed line that is not empty. "do set size=0.5" splits at the first blank into the
// verb "do" and the argument "set size=0.5", whose own blank is kept.
EditAction parseLine(const std::string &line, const std::string &where) {
  const size_t blank = line.find_first_of(" \t");
  const std::string verb = line.substr(0, blank);
  const std::string arg =
      blank == std::string::npos ? "" : trimmed(line.substr(blank));
  using K = EditAction::Kind;
  EditAction a;
  a.where = where;
  auto needArg = [&](const char *what) {
    if (arg.empty())
      throw EditScriptError(where + ": " + verb + " needs " + what);
  };
  auto noArg = [&] {
    if (!arg.empty())
      throw EditScriptError(where + ": " + verb + " takes nothing after it");
  };
  if (verb == "open") {
    needArg("a target (Render, NoiseReduction, surface.NAME)");
    a.kind = K::Open;
    a.text = arg;
  } else if (verb == "do") {
    needArg("a panel action");
    a.kind = K::Do;
    // The panel's parser does not know the script's line, so its error is thrown again with the
    // place in front.
    try {
      a.panelAction = parsePanelAction(arg);
    } catch (const PanelScriptError &e) {
      throw EditScriptError(where + ": " + e.what());
    }
  } else if (verb == "close") {
    noArg();
    a.kind = K::Close;
  } else if (verb == "select") {
    a.kind = K::Select;
    // Empty names are dropped: "a, b," gives a and b, and no argument gives an empty list.
    std::stringstream names(arg);
    for (std::string name; std::getline(names, name, ',');)
      if (!trimmed(name).empty())
        a.names.push_back(trimmed(name));
  } else if (verb == "frame") {
    a.kind = K::Frame;
    a.number = wholeNumber(arg, where, "a frame number");
  } else if (verb == "show") {
    a.kind = K::Show;
    if (arg == "picture")
      a.mode = PictureMode::Picture;
    else if (arg == "shadows")
      a.mode = PictureMode::ShadowsOnly;
    else if (arg == "light-factor")
      a.mode = PictureMode::LightFactor;
    else
      throw EditScriptError(where + ": show picture, shadows or " +
                            "light-factor, not \"" + arg + "\"");
  } else if (verb == "wait") {
    if (arg.empty()) {
      a.kind = K::Wait;
    } else if (arg.rfind("tiles", 0) == 0) {
      // For "wait tiles 12", what follows the five letters of "tiles" is trimmed to "12"; without
      // a number, wholeNumber() throws on the empty text.
      a.kind = K::WaitTiles;
      a.number = wholeNumber(trimmed(arg.substr(5)), where, "a tile count");
    } else {
      throw EditScriptError(where + ": wait, or wait tiles N");
    }
  } else if (verb == "undo" || verb == "redo") {
    noArg();
    a.kind = verb == "undo" ? K::Undo : K::Redo;
  } else if (verb == "shader-util") {
    a.kind = K::ShaderUtil;
    if (arg != "" && arg != "apply" && arg != "remove")
      throw EditScriptError(where + ": shader-util apply or remove, not \"" +
                            arg + "\"");
    a.text = arg.empty() ? "apply" : arg;
  } else if (verb == "save") {
    a.kind = K::Save;
    // May stay empty; the file is then chosen when the action is played.
    a.text = arg;
  } else {
    throw EditScriptError(where + ": unknown action \"" + verb +
                          "\" (open, do, close, select, frame, show, wait, "
                          "shader-util, undo, redo, save)");
  }
  return a;
}

} // namespace

std::vector<EditAction> parseEditScript(const std::string &text,
                                        const std::string &name) {
  std::vector<EditAction> actions;
  std::stringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Skipped lines count too, so the number in messages matches the file.
    ++number;
    // Also takes off the carriage return left by Windows line ends, as the file is read in binary
    // mode.
    line = trimmed(line);
    if (line.empty() || line[0] == '#')
      continue;
    actions.push_back(parseLine(line, name + ":" + std::to_string(number)));
  }
  return actions;
}

std::vector<EditAction> readEditScript(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw EditScriptError("cannot read the script " + path);
  std::stringstream text;
  text << in.rdbuf();
  return parseEditScript(text.str(), path);
}

} // namespace umbrafold::host::editor
