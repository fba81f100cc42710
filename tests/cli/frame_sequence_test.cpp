// A sequence of frames as a person renders it: each frame's "wrote" line
// as it lands, Ctrl-C or a termination that keeps the finished frames and
// leaves nothing half-written, and a second run that renders only what is
// missing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../support/source_dir.h"
#include "../support/tool_run.h"
#include "host/images/image_file.h"

extern char **environ;

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::runTool;
using umbrafold::testing::sourceDir;
using umbrafold::testing::TestFolder;

// The tool running with its output going into a file.
class RunningTool {
public:
  RunningTool(const std::vector<std::string> &args, const std::string &log)
      : log_(log) {
    std::vector<std::string> all{UMBRAFOLD_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ))
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningTool() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  std::string output() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Waits until the output holds text; false after a minute without.
  bool waitFor(const std::string &text) const {
    for (int i = 0; i < 6000; ++i) {
      if (output().find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void signal(int number) const { ::kill(pid_, number); }
  // The exit status; -1 for a signal.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  std::string log_;
  pid_t pid_ = -1;
};

std::vector<std::string> filesIn(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A long sequence stopped after its first frame by each signal: the
// frames written are whole and named, nothing else is in the folder, and
// the command printed renders the rest.
TEST(FrameSequence, AStoppedSequenceKeepsItsFramesAndResumes) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    TestFolder dir("umbrafold-sequence");
    const fs::path frames = dir.path / "frames";
    const std::string out = (frames / "f.png").string();
    const std::vector<std::string> args = {
        "render",     (sourceDir() / "scenes/study.scene").string(),
        "--frames",   "1-400",
        "--size",     "64x48",
        "--threads",  "1",
        "--progress", "none",
        "-o",         out};
    RunningTool tool(args, dir.file("log.txt"));
    ASSERT_TRUE(tool.started());
    // The first frame's line comes as it lands, not at the end.
    ASSERT_TRUE(tool.waitFor("wrote " + (frames / "f-0001.png").string()))
        << tool.output();
    tool.signal(signal);
    EXPECT_EQ(tool.wait(), 128 + signal) << tool.output();
    const std::string log = tool.output();
    EXPECT_NE(log.find("frames done: 1"), std::string::npos) << log;
    EXPECT_NE(log.find("the rest: umbrafold render "), std::string::npos)
        << log;
    EXPECT_NE(log.find(" --skip-existing"), std::string::npos) << log;

    // Only whole frames, each named by a "wrote" line.
    const std::vector<std::string> names = filesIn(frames);
    ASSERT_FALSE(names.empty());
    ASSERT_LT(names.size(), 400u);
    for (const std::string &name : names) {
      EXPECT_NE(log.find("wrote " + (frames / name).string() + "\n"),
                std::string::npos)
          << name;
      EXPECT_EQ(loadImageFile((frames / name).string()).width, 64) << name;
    }
    if (signal == SIGTERM)
      continue;

    // Resuming a short range: frames on disk are kept, a damaged one and
    // the missing ones are rendered.
    { std::ofstream((frames / "f-0002.png").string()) << "not a png"; }
    const auto resumed =
        runTool({"render", (sourceDir() / "scenes/study.scene").string(),
                 "--frames", "1-3", "--size", "64x48", "--progress", "none",
                 "-o", out, "--skip-existing"});
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_NE(resumed.output.find("kept " + (frames / "f-0001.png").string()),
              std::string::npos)
        << resumed.output;
    EXPECT_NE(resumed.output.find("wrote " + (frames / "f-0002.png").string()),
              std::string::npos)
        << resumed.output;
    EXPECT_NE(resumed.output.find("wrote " + (frames / "f-0003.png").string()),
              std::string::npos)
        << resumed.output;
    EXPECT_EQ(loadImageFile((frames / "f-0002.png").string()).width, 64);
  }
}

} // namespace
} // namespace umbrafold::host
