// The Slurm batch script of a farm job: a readable bash script that a user
// can adapt and submit again. Every path and argument in it is quoted, so
// that names with blanks, quotes or dollar signs stay names and nothing the
// scene holds becomes shell code.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/cli/farm_job.h"

namespace umbrafold::host::cli {

// A value the script cannot hold safely (a control character in a path, a
// partition name or time limit with characters Slurm does not use).
class BatchScriptError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// text as one bash word: in single quotes, each quote in it as '\''.
std::string shellQuote(const std::string &text);

// The script. Run as task i of an array, it renders job.tasks[i]; for a band
// job, run with the argument "assemble", it stacks the bands into the
// output. Throws BatchScriptError for a value it cannot hold.
std::string batchScript(const FarmJob &job);

// The sbatch argument lists that submit the script at scriptPath: the array
// of tasks, then (band jobs) the assembly, which the caller makes depend on
// the array by adding --dependency=afterok:ID.
std::vector<std::string> arraySubmission(const FarmJob &job,
                                         const std::string &scriptPath);
std::vector<std::string> assemblySubmission(const std::string &scriptPath);

// What status needs of a job, read back from its script: the kind, the
// output, the frame or numbering, and the tasks. Throws BatchScriptError
// when the text is no farm script.
FarmJob readBatchScript(const std::string &text);

} // namespace umbrafold::host::cli
