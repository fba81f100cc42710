// The state of a farm job's array tasks as Slurm tells it: squeue for the
// tasks still queued or running, sacct for those that ended, and, on a
// cluster that keeps no accounting, scontrol for the ended tasks the
// controller still remembers.
#pragma once

#include <map>
#include <string>

namespace umbrafold::host::cli {

struct TaskState {
  // "pending", "running", "done", "failed" or "cancelled"
  std::string category;
  std::string detail; // Slurm's own state and exit code, when telling
  std::string node;   // where it runs or ran, when known
};

// Slurm's state word (RUNNING, COMPLETED, CANCELLED+, "CANCELLED by 0", ...)
// as one of the categories.
std::string taskCategory(const std::string &slurmState);

// Each known task of the array, by its index, from the text of
//   squeue -h -r -j JOB -o %K|%T|%N
//   sacct -n -P -X -j JOB -o JobID,State,ExitCode,NodeList
//   scontrol -o show job JOB
// (a later source adds only the tasks the earlier ones did not know).
void addSqueueTasks(const std::string &text, std::map<int, TaskState> &tasks);
void addSacctTasks(const std::string &text, std::map<int, TaskState> &tasks);
void addScontrolTasks(const std::string &text, std::map<int, TaskState> &tasks);

// Asks Slurm. Throws std::runtime_error when squeue cannot be run.
std::map<int, TaskState> taskStates(const std::string &jobId);

// The batch script of a job the controller knows ("Command=" of scontrol
// show job). Throws std::runtime_error naming the job when it is unknown.
std::string jobScriptPath(const std::string &jobId);

} // namespace umbrafold::host::cli
