// Running the built umbrafold tool as a process, with its output (standard
// output and error together) and exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace umbrafold::testing {

struct ToolOutput {
  int status = -1;
  std::string text;
};

inline std::string shellWord(const std::string &arg) {
  std::string q = "'";
  for (char c : arg)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline ToolOutput runTool(const std::vector<std::string> &args) {
  std::string command = shellWord(UMBRAFOLD_TOOL);
  for (const std::string &a : args)
    command += " " + shellWord(a);
  command += " 2>&1";
  ToolOutput out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

} // namespace umbrafold::testing
