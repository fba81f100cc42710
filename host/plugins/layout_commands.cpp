/*
 * Splits a module's command text into words, carries the command out on the scene and logs the
 * outcome. A call from a module enters through the static callback, which gets the object back
 * from its data pointer and hands the text to run, then runWords. Results travel as text: an empty
 * message means the command was done. The chosen surface is kept between commands, so a successful
 * Surf_SetSurf has to come before shaders can be added or removed.
 */
#include "host/plugins/layout_commands.h"

#include <algorithm>
#include <cctype>

#include "host/diagnostics/reader_calls.h"

namespace umbrafold::host {

// A quote counts only at the start of a word: "My Skin" in quotes is one word and "" is an empty
// one, while ab"c keeps its quote as an ordinary character. Blank text gives an empty list, which
// differs from the missing result for bad quoting.
std::optional<std::vector<std::string>>
readCommandWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  // isspace is undefined for negative values, which a plain char above 127 can have, hence the
  // cast.
  auto blank = [&](size_t k) {
    return std::isspace(static_cast<unsigned char>(text[k])) != 0;
  };
  while (true) {
    while (i < text.size() && blank(i))
      ++i;
    if (i == text.size())
      return words;
    std::string word;
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i == text.size())
          return std::nullopt; // the quote is never closed
        if (text[i] == '"')
          break;
        // A backslash that ends the text is kept as a character; the next turn then finds the end
        // and reports the open quote.
        if (text[i] == '\\' && i + 1 < text.size())
          ++i;
        word += text[i];
      }
      ++i;
      if (i < text.size() && !blank(i))
        return std::nullopt; // a closing quote runs into the next word
    } else {
      while (i < text.size() && !blank(i))
        word += text[i++];
    }
    words.push_back(std::move(word));
  }
}

LayoutCommands::LayoutCommands(Host &host, PluginSet &plugins,
                               std::shared_ptr<const ModuleFile> module)
    : host_(host), plugins_(plugins), module_(std::move(module)) {
  // The table carries this object's address, so the object must stay where it is while a module
  // holds the table.
  generic_.evaluate = evaluate;
  generic_.data = this;
  generic_.commandArguments = nullptr;
}

int LayoutCommands::evaluate(void *data, const char *command) {
  if (!data || !command)
    return 0;
  return static_cast<LayoutCommands *>(data)->run(command) ? 1 : 0;
}

bool LayoutCommands::run(std::string_view command) {
  countReaderCall(ReaderCall::LayoutCommand);
  Record record{std::string(command)};
  const auto words = readCommandWords(command);
  if (!words)
    record.message = "a quoted word is not closed";
  else if (words->empty())
    record.message = "empty command";
  else
    record.message = runWords(*words, record.warning);
  // Must be read before the record is moved into the log.
  record.accepted = record.message.empty();
  log_.push_back(std::move(record));
  return log_.back().accepted;
}

// Runs the command; an empty text when it was done, else why not.
std::string LayoutCommands::runWords(const std::vector<std::string> &words,
                                     std::string &warning) {
  const std::string &verb = words[0];
  auto arguments = [&](size_t n) { return words.size() == n + 1; };
  if (verb == "Surf_SetSurf") {
    // A refused choice leaves no surface chosen, so that what follows
    // cannot reach the surface chosen before.
    current_ = nullptr;
    if (!arguments(2))
      return "Surf_SetSurf takes a surface and an object";
    // Objects may share a name; the command names the surface of any one
    // of them (surfaces are the scene's, by name).
    bool named = false, hasSurface = false;
    // The search goes on after the first object of that name, because a later one may be the one
    // with the surface.
    for (const Object &object : host_.scene().objects()) {
      if (object.name != words[2])
        continue;
      named = true;
      const auto &names = object.surfaceNames;
      hasSurface = hasSurface || std::find(names.begin(), names.end(),
                                           words[1]) != names.end();
    }
    if (!named)
      return "the scene has no object \"" + words[2] + "\"";
    if (!hasSurface)
      return "object \"" + words[2] + "\" has no surface \"" + words[1] + "\"";
    // Objects hold surface names only, so the scene may still lack the surface itself.
    current_ = host_.scene().surface(words[1]);
    return current_ ? "" : "the scene has no surface \"" + words[1] + "\"";
  }
  if (verb == "Surf_AddShader" || verb == "Surf_RemShader") {
    if (!arguments(1))
      return verb + " takes one shader name";
    if (!current_)
      return "no surface chosen (Surf_SetSurf)";
    if (verb == "Surf_RemShader")
      return plugins_.removeShader(*current_, words[1])
                 ? ""
                 : "surface \"" + current_->name + "\" has no shader \"" +
                       words[1] + "\"";
    if (!module_ || !module_->hasServer(LWSHADER_HCLASS, words[1]))
      return "no shader \"" + words[1] + "\" is loaded";
    // Counted before the new instance is added: with one already there, the warning speaks of
    // instance 2.
    size_t already = 0;
    for (PluginInstance *shader : plugins_.shadersOf(*current_))
      already += shader->serverName() == words[1] ? 1 : 0;
    if (already > 0)
      warning = "surface \"" + current_->name + "\" already carries \"" +
                words[1] + "\": this adds instance " +
                std::to_string(already + 1) +
                ", and the last one decides "
                "the render";
    // The failure becomes the refusal text, so that a PluginError does not travel through the
    // module code that issued the command.
    try {
      plugins_.addShader(module_, words[1], *current_);
    } catch (const PluginError &e) {
      return e.what();
    }
    return "";
  }
  return "unknown command \"" + verb + "\"";
}

} // namespace umbrafold::host
