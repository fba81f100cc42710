// Reading a command's arguments: options with values, and the messages for
// arguments that make no sense.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/cli/module_path.h"

namespace umbrafold::host::cli {

using Args = std::vector<std::string>;

// Arguments that make no sense; the command prints the message and its
// usage and exits with status 2.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ArgReader {
public:
  explicit ArgReader(const Args &args) : args_(args) {}
  bool done() const { return next_ >= args_.size(); }
  const std::string &next() { return args_[next_++]; }
  // The value that follows an option; throws UsageError when there is none.
  const std::string &value(const std::string &option, const char *what);
  // An integer value of at least min.
  int intValue(const std::string &option, int min);

private:
  const Args &args_;
  size_t next_ = 0;
};

// What the commands that work on a scene share: the scene file (none: the
// built-in demo scene) and the module file.
struct SceneArguments {
  std::optional<std::string> scene;
  std::string module = defaultModulePath();

  // Takes a, which in just returned, as one of these: --module FILE or the
  // scene. Throws UsageError for an unknown option or a second scene.
  void take(const std::string &a, ArgReader &in);
};

// The whole text as an integer, or nothing.
std::optional<int> parseInt(const std::string &text);
// "A-B" (the first number may be negative) with A <= B, or nothing.
std::optional<std::pair<int, int>> parseRange(const std::string &text);
// A comma-separated list of integers of at least min, like "1,2,4".
std::vector<int> parseIntList(const std::string &option,
                              const std::string &text, int min);

bool wantsHelp(const Args &args);

} // namespace umbrafold::host::cli
