/*
 * Turns each name into a single word, joins the words after the command's verb and checks the
 * length of the finished text, so that added quotes and backslashes count toward the limit too.
 */
#include "util/layout_command.h"

namespace umbrafold {

namespace {

// A backslash alone does not call for quotes: a\b stays as it is, while "a \b" needs them for its
// blank and has its backslash doubled.
bool needsQuotes(std::string_view name) {
  return name.empty() ||
         name.find_first_of(" \t\r\n\v\f\"") != std::string_view::npos;
}

std::optional<std::string> fitting(std::string text) {
  if (text.size() > kMaxCommandLength)
    return std::nullopt;
  return text;
}

} // namespace

std::string commandWord(std::string_view name) {
  if (!needsQuotes(name))
    return std::string(name);
  std::string word = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\')
      word += '\\';
    word += c;
  }
  return word + '"';
}

std::optional<std::string> setSurfaceCommand(std::string_view surface,
                                             std::string_view object) {
  return fitting("Surf_SetSurf " + commandWord(surface) + " " +
                 commandWord(object));
}

std::optional<std::string> shaderCommand(bool add, std::string_view server) {
  return fitting(std::string(add ? "Surf_AddShader " : "Surf_RemShader ") +
                 commandWord(server));
}

} // namespace umbrafold
