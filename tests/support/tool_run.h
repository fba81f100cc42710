// Running the umbrafold tool as a person does: a process with arguments,
// its output and exit status; and a fresh folder for the files of a test.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace umbrafold::testing {

struct ToolRun {
  int status = -1;    // the exit status; -1 for a signal
  std::string output; // standard output and error
};

inline std::string shellQuoted(const std::string &arg) {
  std::string q = "'";
  for (char c : arg)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs program with args; prefix goes before it on the command line (an
// environment setting, a wrapper, a change of folder).
inline ToolRun runProgram(const std::string &program,
                          const std::vector<std::string> &args,
                          const std::string &prefix = "") {
  std::string command = prefix + shellQuoted(program);
  for (const std::string &a : args)
    command += " " + shellQuoted(a);
  command += " 2>&1";
  ToolRun run;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs the built tool with args.
inline ToolRun runTool(const std::vector<std::string> &args,
                       const std::string &prefix = "") {
  return runProgram(UMBRAFOLD_TOOL, args, prefix);
}

// text with the first from in it replaced by to; a test failure when text
// holds no from.
inline std::string replaced(std::string text, const std::string &from,
                            const std::string &to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A folder of its own for the running test, removed afterwards.
class TestFolder {
public:
  explicit TestFolder(const std::string &prefix) {
    path = std::filesystem::temp_directory_path() /
           (prefix + "-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TestFolder() { std::filesystem::remove_all(path); }
  TestFolder(const TestFolder &) = delete;
  TestFolder &operator=(const TestFolder &) = delete;

  std::string write(const std::string &name, const std::string &content) const {
    std::ofstream(path / name, std::ios::binary) << content;
    return (path / name).string();
  }
  std::string file(const std::string &name) const {
    return (path / name).string();
  }
  std::string read(const std::string &name) const {
    std::ifstream in(path / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path path;
};

} // namespace umbrafold::testing
