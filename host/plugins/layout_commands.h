// The Layout commands a module issues through LWLayoutGeneric's evaluate,
// run against the scene: "Surf_SetSurf SURFACE OBJECT" chooses the surface
// that the next commands work on (an object of that name must have it;
// objects may share a name), "Surf_AddShader SERVER" applies a new
// instance of a shader server of the module to it, "Surf_RemShader SERVER"
// removes the surface's instance of that server. A command's words are
// separated by blanks; a word in double quotes may hold blanks, and a
// backslash in it takes the next character as it is. A command that is
// unknown, malformed or names what the scene does not have is refused
// with a message and changes nothing. Applying a shader to a surface that
// already carries one of that server is done, as the module asked, with a
// warning: the surface then has two instances.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/loader/module_file.h"
#include "host/plugins/plugin_set.h"
#include "hostapi/handler.h"

namespace umbrafold::host {

// The words of a command; nothing when a quote is left open.
std::optional<std::vector<std::string>> readCommandWords(std::string_view text);

class LayoutCommands {
public:
  struct Record {
    std::string command;
    bool accepted = false;
    std::string message{}; // why it was refused
    std::string warning{}; // what an accepted command did that may surprise
  };

  // Shaders come from module; plugins receives them.
  LayoutCommands(Host &host, PluginSet &plugins,
                 std::shared_ptr<const ModuleFile> module);
  LayoutCommands(const LayoutCommands &) = delete;
  LayoutCommands &operator=(const LayoutCommands &) = delete;

  // The record handed to a LayoutGeneric activation; valid while this
  // object lives.
  LWLayoutGeneric *generic() { return &generic_; }

  // Runs one command; true when it was accepted.
  bool run(std::string_view command);
  // Every command run, in order.
  const std::vector<Record> &log() const { return log_; }

private:
  static int evaluate(void *data, const char *command);
  std::string runWords(const std::vector<std::string> &words,
                       std::string &warning);

  Host &host_;
  PluginSet &plugins_;
  std::shared_ptr<const ModuleFile> module_;
  Surface *current_ = nullptr;
  LWLayoutGeneric generic_{};
  std::vector<Record> log_;
};

} // namespace umbrafold::host
