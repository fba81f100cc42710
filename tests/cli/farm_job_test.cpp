// The farm's plan and batch script: how frames and rows are cut into array
// tasks, that the script hands every path and option over unchanged however
// it is spelt, and that Slurm's answers are read into task states.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/tool_run.h"
#include "host/cli/batch_script.h"
#include "host/cli/farm_job.h"
#include "host/cli/farm_status.h"

namespace umbrafold::host::cli {
namespace {

using umbrafold::testing::runProgram;
using umbrafold::testing::TestFolder;

// A task holds its first and last frame, both inclusive. The chunk is an upper limit: five frames
// by 2 end in {5, 5}, and no frames give no tasks.
TEST(FarmPlan, FramesAreCutIntoChunksOfConsecutiveFrames) {
  struct Case {
    std::vector<int> frames;
    int chunk;
    std::vector<FarmTask> tasks;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6}, 2, {{1, 2}, {3, 4}, {5, 6}}},
      {{1, 2, 3, 4, 5}, 2, {{1, 2}, {3, 4}, {5, 5}}},
      {{1, 2, 3}, 1, {{1, 1}, {2, 2}, {3, 3}}},
      {{1, 2, 5, 6, 7}, 10, {{1, 2}, {5, 7}}}, // a gap starts a task
      {{-2, -1, 0}, 2, {{-2, -1}, {0, 0}}},
      {{}, 3, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(chunkFrames(c.frames, c.chunk), c.tasks) << c.chunk;
}

// Bands are inclusive, start at row 0 and leave no gap. When the height does not divide, sizes
// differ: 10 rows in 3 bands start at 0, 3 and 6, and the last takes four rows.
TEST(FarmPlan, RowsAreCutIntoBandsThatCoverTheFrameOnce) {
  struct Case {
    int height, bands;
    std::vector<FarmTask> rows;
  } cases[] = {
      {48, 4, {{0, 11}, {12, 23}, {24, 35}, {36, 47}}},
      {10, 3, {{0, 2}, {3, 5}, {6, 9}}},
      {5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {7, 1, {{0, 6}}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(splitRows(c.height, c.bands), c.rows) << c.height;
}

// The image's extension is dropped before each suffix is added, so shot.png shares the stem "shot"
// with its script, logs and bands. A band's name carries its inclusive rows.
TEST(FarmPlan, TheJobsFilesLieBesideTheOutput) {
  EXPECT_EQ(farmScriptPath("/r/out/shot.png"), "/r/out/shot.farm.sh");
  EXPECT_EQ(farmLogFolder("/r/out/shot.png"), "/r/out/shot.farm-logs");
  EXPECT_EQ(bandPath("/r/out/shot.png", {12, 23}),
            "/r/out/shot.farm-bands/rows-12-23.png");
}

// Single quotes stop the shell from expanding anything, so only the apostrophe needs treatment. An
// empty string must become '' or the argument would vanish from the command.
TEST(FarmScript, ShellQuoteKeepsEveryCharacter) {
  EXPECT_EQ(shellQuote("a b"), "'a b'");
  EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(shellQuote("$(x)`y`"), "'$(x)`y`'");
  EXPECT_EQ(shellQuote(""), "''");
}

// The script run as a task, as Slurm would run it, with a stand-in for the
// tool that records the arguments it was given: each must arrive as written,
// whatever quotes, blanks and dollar signs the names hold.
class FarmScriptRun : public ::testing::Test {
protected:
  TestFolder folder{"umbrafold-farm-script"};
  // A folder whose name would run a command if the script let the shell
  // read it.
  std::string odd() const {
    return (folder.path / "it's a $(touch pwned) `x` $HOME \"q\"").string();
  }

  FarmJob job() {
    std::filesystem::create_directories(odd());
    const std::string tool = odd() + "/tool";
    {
      // The inner block closes the stream, so the script is fully written and no longer open for
      // writing when it is run.
      std::ofstream out(tool);
      // Writes one argument per line and replaces the file on each call, so only the last call's
      // arguments remain. None of the names used here may hold a line break.
      out << "#!/bin/bash\nprintf '%s\\n' \"$@\" >\"$ARGS_FILE\"\n";
    }
    ::chmod(tool.c_str(), 0755);
    FarmJob j;
    j.tool = tool;
    j.module = odd() + "/Mav.p";
    j.scene = odd() + "/scene; rm -rf x.scene";
    j.output = odd() + "/frame $1.png";
    j.numbered = true;
    // Tasks are picked by zero-based array index: task 1 is frames 3-4.
    j.tasks = {{1, 2}, {3, 4}};
    j.cpus = 3;
    j.renderOptions = {"--set", "Render.rtype=animation; echo hi", "--size",
                       "64x48"};
    return j;
  }

  std::vector<std::string> runTask(const std::string &script,
                                   const std::string &task,
                                   const std::string &arg = "") {
    const std::string path = folder.write("job.sh", script);
    const std::string args = folder.file("args");
    // A band job calls this twice; without the removal, a run that never reached the tool would
    // return the previous run's arguments.
    std::filesystem::remove(args);
    // With no arg the script gets no parameter at all, not an empty one.
    const auto run =
        runProgram("bash",
                   arg.empty() ? std::vector<std::string>{path}
                               : std::vector<std::string>{path, arg},
                   "ARGS_FILE=" + umbrafold::testing::shellQuoted(args) +
                       " SLURM_ARRAY_TASK_ID=" + task +
                       " SLURM_ARRAY_JOB_ID=77" + " SLURM_CPUS_PER_TASK=3 ");
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines;
    std::ifstream in(args);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
};

TEST_F(FarmScriptRun, AFrameTaskRendersItsChunkWithTheNamesAsWritten) {
  const FarmJob j = job();
  const auto args = runTask(batchScript(j), "1");
  const std::vector<std::string> expected = {
      "render",    j.scene,    "--module",
      j.module,    "--frames", "3-4",
      "-o",        j.output,   "--numbered",
      "--threads", "3",        "--progress",
      "plain",     "--set",    "Render.rtype=animation; echo hi",
      "--size",    "64x48"};
  EXPECT_EQ(args, expected);
  EXPECT_FALSE(std::filesystem::exists(folder.path / "pwned"));
  // The log names the frames, the node and the time.
  std::ifstream log(farmLogFolder(j.output) + "/77-1.log");
  const std::string text{std::istreambuf_iterator<char>(log), {}};
  EXPECT_NE(text.find("frames 3-4 on "), std::string::npos) << text;
  EXPECT_NE(text.find(": started (job 77, task 1, 3 threads)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(": done"), std::string::npos) << text;
}

// Rendering goes by tasks and assembling by allBands. They differ in a resumed job, where the
// bands already rendered need no task but still belong in the frame.
TEST_F(FarmScriptRun, ABandJobRendersRowsAndAssemblesEveryBand) {
  FarmJob j = job();
  j.kind = FarmKind::Bands;
  j.frame = 5;
  j.allBands = {{0, 23}, {24, 47}};
  j.tasks = {{24, 47}}; // a resumed job: one band left
  const std::string script = batchScript(j);
  // Index 0 counts within the remaining tasks, so it renders rows 24-47 although that is the
  // frame's second band.
  EXPECT_EQ(runTask(script, "0"),
            (std::vector<std::string>{
                "render", j.scene, "--module", j.module, "--frame", "5",
                "--rows", "24-47", "-o", bandPath(j.output, {24, 47}),
                "--threads", "3", "--progress", "plain", "--set",
                "Render.rtype=animation; echo hi", "--size", "64x48"}));
  // Assembling is no array task, hence the empty task id. Band 0-23 must be listed although no
  // task here renders it.
  EXPECT_EQ(runTask(script, "", "assemble"),
            (std::vector<std::string>{"farm", "assemble", j.output,
                                      bandPath(j.output, {0, 23}),
                                      bandPath(j.output, {24, 47})}));
}

// batchScript and readBatchScript have to change together: the script text is all that is passed
// between them. A script that does not describe a job throws instead of giving a default one.
TEST_F(FarmScriptRun, StatusReadsTheJobBackFromItsScript) {
  const FarmJob j = job();
  const FarmJob read = readBatchScript(batchScript(j));
  EXPECT_EQ(read.kind, FarmKind::Frames);
  EXPECT_EQ(read.output, j.output);
  EXPECT_EQ(read.scene, j.scene);
  EXPECT_TRUE(read.numbered);
  EXPECT_EQ(read.tasks, j.tasks);
  EXPECT_THROW(readBatchScript("#!/bin/bash\necho hi\n"), BatchScriptError);
}

TEST(FarmScript, ValuesItCannotHoldSafelyAreRefused) {
  FarmJob base;
  base.tool = "/t/umbrafold";
  base.module = "/t/Mav.p";
  base.scene = "/t/a.scene";
  base.output = "/t/out.png";
  base.tasks = {{1, 1}};
  // The untouched base must pass first, so that each throw below comes from the one field its case
  // changes.
  EXPECT_NO_THROW(batchScript(base));
  struct Case {
    const char *what;
    void (*change)(FarmJob &);
  } cases[] = {
      {"relative scene", [](FarmJob &j) { j.scene = "a.scene"; }},
      {"line break in output",
       [](FarmJob &j) { j.output = "/t/a\necho x.png"; }},
      {"partition with blank", [](FarmJob &j) { j.partition = "a b"; }},
      {"partition with $", [](FarmJob &j) { j.partition = "$(x)"; }},
      {"time with ;", [](FarmJob &j) { j.timeLimit = "10;x"; }},
      {"no tasks", [](FarmJob &j) { j.tasks.clear(); }},
  };
  for (const Case &c : cases) {
    // Each case changes a fresh copy, so no bad value carries over to the next.
    FarmJob j = base;
    c.change(j);
    EXPECT_THROW(batchScript(j), BatchScriptError) << c.what;
  }
}

// A state may have something after its word, as in "CANCELLED by 0" or "CANCELLED+", and must
// still be recognised. "COMPLETING" counts as running, not done.
TEST(FarmStatus, SlurmStatesFallIntoTheFiveCategories) {
  const std::pair<const char *, const char *> cases[] = {
      {"PENDING", "pending"},
      {"RUNNING", "running"},
      {"COMPLETING", "running"},
      {"COMPLETED", "done"},
      {"CANCELLED by 0", "cancelled"},
      {"CANCELLED+", "cancelled"},
      {"FAILED", "failed"},
      {"TIMEOUT", "failed"},
      {"NODE_FAIL", "failed"},
      {"OUT_OF_MEMORY", "failed"},
  };
  for (const auto &[state, category] : cases)
    EXPECT_EQ(taskCategory(state), category) << state;
}

// All three readers fill the same map and the first to know a task wins, so the order of the calls
// decides the result.
TEST(FarmStatus, EachSourceAddsOnlyTheTasksBeforeItDidNotKnow) {
  std::map<int, TaskState> tasks;
  addSqueueTasks("0|RUNNING|node1\n3|PENDING|\n", tasks);
  // Task 0 is COMPLETED here but stays running, as squeue already reported it; only task 1 is new.
  addSacctTasks("12_0|COMPLETED|0:0|node1\n12_1|FAILED|1:0|node2\n"
                "12_[3-4]|PENDING|0:0|None assigned\n",
                tasks);
  // Tasks are keyed by ArrayTaskId, not by JobId, and the node is read from BatchHost. The Command
  // value holds a blank, so splitting at blanks leaves a piece without "=".
  addScontrolTasks(
      "JobId=15 ArrayJobId=12 ArrayTaskId=2 JobName=x JobState=CANCELLED "
      "Reason=None ExitCode=0:15 BatchHost=node3 Command=/a b/c.sh\n"
      "JobId=16 ArrayJobId=12 ArrayTaskId=3-4 JobState=PENDING\n",
      tasks);
  // Tasks 0 to 3. The pending ranges 3-4 must not add a task 4, and task 3 is known from squeue
  // alone.
  ASSERT_EQ(tasks.size(), 4u);
  EXPECT_EQ(tasks[0].category, "running"); // squeue first
  EXPECT_EQ(tasks[0].node, "node1");
  EXPECT_EQ(tasks[1].category, "failed");
  // The detail joins the state and the exit code from sacct's second and third columns.
  EXPECT_EQ(tasks[1].detail, "FAILED, exit 1:0");
  EXPECT_EQ(tasks[2].category, "cancelled");
  EXPECT_EQ(tasks[2].node, "node3");
  EXPECT_EQ(tasks[3].category, "pending");
}

} // namespace
} // namespace umbrafold::host::cli
