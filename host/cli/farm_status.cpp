/*
 * Turns the text output of three Slurm commands into one map from task index to state, and looks
 * up the batch script of a job. taskStates runs squeue, sacct and scontrol in that order and hands
 * each output to its own add function. Those insert with try_emplace, so the first source that
 * names a task wins and the order of the calls decides which state is shown. The add functions
 * work on text alone, start no process and skip lines that do not name a single task.
 */
#include "host/cli/farm_status.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/cli/process_run.h"

namespace umbrafold::host::cli {

namespace {

// Empty fields in the middle are kept, but a separator at the end adds no empty part: "3|PENDING|"
// gives two parts. Callers therefore check the size before they read a later field.
std::vector<std::string> split(const std::string &line, char by) {
  std::vector<std::string> parts;
  std::istringstream in(line);
  for (std::string part; std::getline(in, part, by);)
    parts.push_back(part);
  return parts;
}

// The task index of "12_3"; -1 for the array's other records ("12_[4-9]",
// a job step "12_3.batch").
int taskOf(const std::string &id) {
  const size_t underscore = id.find('_');
  if (underscore == std::string::npos)
    return -1;
  const std::string index = id.substr(underscore + 1);
  // The whole rest after the underscore has to be digits, which turns away "3.batch" and "[4-9]"
  // and keeps stoi from throwing on text that is no number.
  if (index.empty() ||
      index.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(index);
}

// The value of " KEY=" in a line of scontrol -o (values hold no blanks,
// except the last fields, which this does not read).
std::string field(const std::string &line, const std::string &key) {
  // The blank before the key keeps it from matching the tail of a longer one, as JobId would in
  // ArrayJobId=. The first field of a line has no blank before it and is tested separately.
  size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) {
    if (!line.starts_with(key + "="))
      return "";
    at = 0;
  } else
    ++at;
  const size_t begin = at + key.size() + 1;
  // For the last field find gives npos; the length is then still larger than what remains, and
  // substr stops at the end of the line.
  return line.substr(begin, line.find(' ', begin) - begin);
}

// Slurm's placeholders for a missing node become the empty string that TaskState uses for unknown.
std::string nodeOf(const std::string &node) {
  return node == "(null)" || node == "None assigned" ? "" : node;
}

} // namespace

std::string taskCategory(const std::string &slurmState) {
  // Cuts off what Slurm appends to the word: "CANCELLED by 0" and "CANCELLED+" both become
  // CANCELLED. A word without such an ending stays whole.
  const std::string state =
      slurmState.substr(0, slurmState.find_first_of(" +"));
  if (state == "PENDING" || state == "REQUEUED" || state == "REQUEUE_HOLD" ||
      state == "RESV_DEL_HOLD")
    return "pending";
  if (state == "RUNNING" || state == "CONFIGURING" || state == "COMPLETING" ||
      state == "SUSPENDED" || state == "STAGE_OUT" || state == "RESIZING" ||
      state == "SIGNALING" || state == "STOPPED")
    return "running";
  if (state == "COMPLETED")
    return "done";
  if (state == "CANCELLED")
    return "cancelled";
  // An empty or unlisted state ends here too, so a new state word shows as failed until it is
  // added above.
  return "failed"; // FAILED, TIMEOUT, NODE_FAIL, OUT_OF_MEMORY, BOOT_FAIL...
}

void addSqueueTasks(const std::string &text, std::map<int, TaskState> &tasks) {
  for (const std::string &line : split(text, '\n')) {
    const auto f = split(line, '|');
    if (f.size() < 2 || f[0].empty() ||
        f[0].find_first_not_of("0123456789") != std::string::npos)
      continue;
    // The detail stays empty for a queued or running task. The node may be missing from the line,
    // as a trailing separator yields no part.
    tasks.try_emplace(
        std::stoi(f[0]),
        TaskState{taskCategory(f[1]), "", f.size() > 2 ? nodeOf(f[2]) : ""});
  }
}

void addSacctTasks(const std::string &text, std::map<int, TaskState> &tasks) {
  for (const std::string &line : split(text, '\n')) {
    const auto f = split(line, '|');
    if (f.size() < 3 || taskOf(f[0]) < 0)
      continue;
    tasks.try_emplace(taskOf(f[0]),
                      TaskState{taskCategory(f[1]), f[1] + ", exit " + f[2],
                                f.size() > 3 ? nodeOf(f[3]) : ""});
  }
}

void addScontrolTasks(const std::string &text,
                      std::map<int, TaskState> &tasks) {
  for (const std::string &line : split(text, '\n')) {
    // A line without the key gives an empty index and is skipped like a range.
    const std::string index = field(line, "ArrayTaskId");
    if (index.empty() ||
        index.find_first_not_of("0123456789") != std::string::npos)
      continue; // pending ranges like 4-9 are squeue's to tell
    const std::string state = field(line, "JobState");
    tasks.try_emplace(std::stoi(index),
                      TaskState{taskCategory(state),
                                state + ", exit " + field(line, "ExitCode"),
                                nodeOf(field(line, "BatchHost"))});
  }
}

std::map<int, TaskState> taskStates(const std::string &jobId) {
  std::map<int, TaskState> tasks;
  const ProcessResult queue =
      runProcess({"squeue", "-h", "-r", "-j", jobId, "-o", "%K|%T|%N"});
  if (!queue.started)
    throw std::runtime_error("cannot run squeue: is Slurm installed?");
  // A squeue that runs but reports an error is no failure here: the map stays empty and the other
  // two sources may still know the tasks. Only a squeue that cannot be started throws.
  if (queue.status == 0)
    addSqueueTasks(queue.out, tasks);
  const ProcessResult accounting =
      runProcess({"sacct", "-n", "-P", "-X", "-j", jobId, "-o",
                  "JobID,State,ExitCode,NodeList"});
  if (accounting.started && accounting.status == 0)
    addSacctTasks(accounting.out, tasks);
  const ProcessResult controller =
      runProcess({"scontrol", "-o", "show", "job", jobId});
  if (controller.started && controller.status == 0)
    addScontrolTasks(controller.out, tasks);
  return tasks;
}

std::string jobScriptPath(const std::string &jobId) {
  // Not one line per job (-o): there Command= is the only field of its
  // line, so a path with blanks comes whole.
  const ProcessResult r = runProcess({"scontrol", "show", "job", jobId});
  if (!r.started)
    throw std::runtime_error("cannot run scontrol: is Slurm installed?");
  // The exit status is not looked at; the presence of a Command= line decides. When there is none,
  // the first line of scontrol's error output goes into the exception.
  for (const std::string &line : split(r.out, '\n')) {
    const size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, 8, "Command=") == 0)
      return line.substr(at + 8);
  }
  throw std::runtime_error(
      "Slurm does not know job " + jobId +
      " (any more): give its script with --script OUT.farm.sh" +
      (r.err.empty() ? "" : " (" + r.err.substr(0, r.err.find('\n')) + ")"));
}

} // namespace umbrafold::host::cli
