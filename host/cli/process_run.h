// Running another program (Slurm's sbatch, squeue, scontrol, sacct) with an
// argument list, no shell in between, so that no argument is ever read as
// shell syntax.
#pragma once

#include <string>
#include <vector>

namespace umbrafold::host::cli {

struct ProcessResult {
  bool started = false; // false: the program was not found or not run
  int status = -1;      // its exit status; 128 + N when killed by signal N
  std::string out, err; // what it wrote to its standard output and error
};

// Runs argv[0], found on PATH, with the rest as its arguments, and waits for
// it.
ProcessResult runProcess(const std::vector<std::string> &argv);

} // namespace umbrafold::host::cli
