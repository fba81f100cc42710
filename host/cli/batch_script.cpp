/*
 * Writes a farm job as a bash script for Slurm and reads such a script back. batchScript checks
 * the job's values first, then writes a comment header with the job's facts, the #SBATCH lines,
 * the quoted variables and the code that renders one task. The first and last arrays hold the
 * tasks, and the array index Slurm gives a run picks one. readBatchScript finds the header and
 * array lines by their exact prefixes, so the writer and the reader must change together.
 */
#include "host/cli/batch_script.h"

#include <algorithm>
#include <sstream>

namespace umbrafold::host::cli {

namespace {

// The bytes are taken as unsigned, since those of UTF-8 names would be negative in a signed char
// and count as below 0x20.
bool hasControl(const std::string &text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

void checkPath(const char *what, const std::string &path) {
  // A leading slash also keeps a path from being read as an option by the commands that get it.
  if (path.empty() || path[0] != '/')
    throw BatchScriptError(std::string(what) + " \"" + path +
                           "\" is no absolute path");
  // The header holds paths unquoted in comments, where a line break would end the comment and make
  // the rest of the path shell code.
  if (hasControl(path))
    throw BatchScriptError(std::string(what) + " \"" + path +
                           "\" holds a control character (a line break?)");
}

// Slurm's own words: letters, digits and a few marks, nothing a shell or
// sbatch's option reader would take apart.
void checkWord(const char *what, const std::string &word,
               const std::string &marks) {
  // These words stand unquoted in #SBATCH lines. An empty word passes, and batchScript then leaves
  // its line out.
  for (const unsigned char c : word)
    if (!std::isalnum(c) && marks.find(char(c)) == std::string::npos)
      throw BatchScriptError(std::string(what) + " \"" + word +
                             "\" may hold only letters, digits and \"" + marks +
                             "\"");
}

// Tasks 1-10 and 11-20 give "1 11" for the first numbers and "10 20" for the last, so one index
// picks both ends of a task.
std::string numbers(const std::vector<FarmTask> &tasks, bool last) {
  std::string list;
  for (const FarmTask &t : tasks)
    list += (list.empty() ? "" : " ") + std::to_string(last ? t.last : t.first);
  return list;
}

// A name for the job in Slurm's lists, from the output's name.
std::string jobName(const FarmJob &job) {
  std::string stem = "umbrafold-";
  // Without a slash, npos + 1 wraps to 0 and the whole output is taken as the name.
  const size_t slash = job.output.find_last_of('/');
  for (const unsigned char c : job.output.substr(slash + 1))
    stem += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? char(c) : '_';
  // The limit includes the ten characters of the prefix, which leaves 54 for the output's name.
  return stem.substr(0, 64);
}

std::string quotedWords(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &w : words)
    text += (text.empty() ? "" : " ") + shellQuote(w);
  return text;
}

} // namespace

// Bash expands nothing inside single quotes, so just the quote itself needs care: it's becomes
// 'it'\''s'. Empty text becomes '', which is still a word.
std::string shellQuote(const std::string &text) {
  std::string quoted = "'";
  for (const char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> arraySubmission(const FarmJob &job,
                                         const std::string &scriptPath) {
  // Array indices are inclusive, so 3 tasks give 0-2. The job must have a task, or size() - 1
  // would wrap; batchScript checks that before it calls this.
  return {"sbatch", "--parsable",
          "--array=0-" + std::to_string(job.tasks.size() - 1), scriptPath};
}

std::vector<std::string> assemblySubmission(const std::string &scriptPath) {
  // The word after the script's path reaches the script as $1 and selects its assembly branch. The
  // CPU count given here overrides the one in the script's #SBATCH line.
  return {"sbatch", "--parsable", "--cpus-per-task=1", scriptPath, "assemble"};
}

std::string batchScript(const FarmJob &job) {
  checkPath("the tool", job.tool);
  checkPath("the module", job.module);
  checkPath("the scene", job.scene);
  checkPath("the output", job.output);
  checkWord("the partition", job.partition, "_-.");
  checkWord("the time limit", job.timeLimit, ":-");
  // Blanks and quotes are fine, since each option is quoted as one word, but a line break could
  // start a line that readBatchScript takes for one of its fields.
  for (const std::string &o : job.renderOptions)
    if (hasControl(o))
      throw BatchScriptError("the render option \"" + o +
                             "\" holds a control character");
  if (job.tasks.empty())
    throw BatchScriptError("a farm job needs at least one task");
  const bool bands = job.kind == FarmKind::Bands;
  const std::string script = farmScriptPath(job.output);

  std::ostringstream s;
  s << "#!/bin/bash\n"
    << "# An umbrafold farm job, written by \"umbrafold farm submit\": a "
       "Slurm\n"
    << "# job array whose task i renders "
    << (bands ? "rows first[i] to last[i] of one frame"
              : "frames first[i] to last[i]")
    << ".\n"
    << "# Paths are absolute, on a file system all nodes share. Submitted as\n"
    << "#   " << quotedWords(arraySubmission(job, script)) << "\n";
  if (bands)
    s << "# and, once every band is done, the assembly:\n"
      << "#   " << quotedWords(assemblySubmission(script))
      << " --dependency=afterok:JOBID\n";
  s << "#\n"
    << "#   kind: " << (bands ? "bands" : "frames") << "\n"
    << "#   scene: " << job.scene << "\n"
    << "#   output: " << job.output << "\n";
  if (bands)
    s << "#   frame: " << job.frame << "\n";
  else
    s << "#   numbered: " << (job.numbered ? "yes" : "no") << "\n";
  // sbatch stops looking for #SBATCH lines at the first command, so they must all come before the
  // set line.
  s << "#SBATCH --job-name=" << jobName(job) << "\n"
    << "#SBATCH --cpus-per-task=" << job.cpus << "\n";
  if (!job.partition.empty())
    s << "#SBATCH --partition=" << job.partition << "\n";
  if (!job.timeLimit.empty())
    s << "#SBATCH --time=" << job.timeLimit << "\n";
  // The script writes its own log (below), with a name it quotes itself.
  s << "#SBATCH --output=/dev/null\n"
    << "set -euo pipefail\n\n"
    << "umbrafold=" << shellQuote(job.tool) << "\n"
    << "module=" << shellQuote(job.module) << "\n"
    << "scene=" << shellQuote(job.scene) << "\n"
    << "output=" << shellQuote(job.output) << "\n"
    << "logs=" << shellQuote(farmLogFolder(job.output)) << "\n";
  if (bands)
    s << "bands=" << shellQuote(farmBandFolder(job.output)) << "\n"
      << "frame=" << job.frame << "\n";
  s << "first=(" << numbers(job.tasks, false) << ")\n"
    << "last=(" << numbers(job.tasks, true) << ")\n"
    << "# Given to every render.\n"
    << "options=(" << quotedWords(job.renderOptions) << ")\n"
    << "now() { date '+%Y-%m-%d %H:%M:%S'; }\n"
    << "mkdir -p \"$logs\"\n\n";
  // The assembly branch stands before the array index is required, because the assembly is
  // submitted without an array. It exits on its own, so it never goes on to render.
  if (bands) {
    std::vector<std::string> files;
    // Lists allBands rather than tasks, so the assembly does not depend on which bands this array
    // renders.
    for (const FarmTask &band : job.allBands)
      files.push_back(bandPath(job.output, band));
    s << "if [ \"${1:-}\" = assemble ]; then\n"
      << "  exec >>\"$logs/${SLURM_JOB_ID:-local}-assemble.log\" 2>&1\n"
      << "  echo \"$(now) frame $frame: assembling on $(hostname)\"\n"
      << "  \"$umbrafold\" farm assemble \"$output\" \\\n"
      << "    " << quotedWords(files) << "\n"
      << "  echo \"$(now) frame $frame: assembled\"\n"
      << "  exit 0\nfi\n\n";
  }
  // The :? ends the script with that message when it runs outside an array. With first=(1 11) and
  // last=(10 20), task 1 gets the range 11-20.
  s << "task=${SLURM_ARRAY_TASK_ID:?runs as a task of a Slurm job array}\n"
    << "exec >>\"$logs/${SLURM_ARRAY_JOB_ID:-local}-$task.log\" 2>&1\n"
    << "threads=${SLURM_CPUS_PER_TASK:-1}\n"
    << "range=${first[task]}-${last[task]}\n";
  // The band's file name here must match what bandPath gives, since the assembly looks for the
  // files under those names.
  if (bands)
    s << "what=\"frame $frame rows $range\"\n"
      << "mkdir -p \"$bands\"\n"
      << "render=(\"$umbrafold\" render \"$scene\" --module \"$module\" "
         "--frame \"$frame\" --rows \"$range\"\n"
      << "  -o \"$bands/rows-$range.png\")\n";
  else
    s << "what=\"frames $range\"\n"
      << "render=(\"$umbrafold\" render \"$scene\" --module \"$module\" "
         "--frames \"$range\"\n"
      << "  -o \"$output\"" << (job.numbered ? " --numbered" : "") << ")\n";
  // The render runs as the condition of an if, because set -e would otherwise end the script
  // before the failure is logged. The else branch saves $? first, before another command replaces
  // it.
  s << "echo \"$(now) $what on $(hostname): started (job "
       "${SLURM_ARRAY_JOB_ID:-local}, task $task, $threads threads)\"\n"
    << "if \"${render[@]}\" --threads \"$threads\" --progress plain "
       "\"${options[@]}\"; then\n"
    << "  echo \"$(now) $what on $(hostname): done\"\n"
    << "else\n"
    << "  status=$?\n"
    << "  echo \"$(now) $what on $(hostname): failed (status $status)\"\n"
    << "  exit \"$status\"\n"
    << "fi\n";
  return s.str();
}

FarmJob readBatchScript(const std::string &text) {
  FarmJob job;
  bool kind = false;
  std::vector<int> first, last;
  std::istringstream in(text);
  std::string line;
  // Tests the current line for a prefix and, when it matches, leaves the rest of the line in
  // value.
  auto after = [&](const std::string &prefix, std::string &value) {
    if (!line.starts_with(prefix))
      return false;
    value = line.substr(prefix.size());
    return true;
  };
  // Cuts the list at the closing parenthesis, so "1 11)" gives 1 and 11.
  auto readNumbers = [](const std::string &list) {
    std::vector<int> values;
    std::istringstream words(list.substr(0, list.find(')')));
    for (int v; words >> v;)
      values.push_back(v);
    return values;
  };
  std::string value;
  while (std::getline(in, line)) {
    if (after("#   kind: ", value)) {
      kind = true;
      job.kind = value == "bands" ? FarmKind::Bands : FarmKind::Frames;
    } else if (after("#   output: ", value))
      job.output = value;
    else if (after("#   scene: ", value))
      job.scene = value;
    else if (after("#   frame: ", value))
      job.frame = std::atoi(value.c_str());
    else if (after("#   numbered: ", value))
      job.numbered = value == "yes";
    else if (after("first=(", value))
      first = readNumbers(value);
    else if (after("last=(", value))
      last = readNumbers(value);
  }
  // The scene, frame and numbering may be missing and then keep FarmJob's defaults. Lists of
  // unequal length are refused, as the loop below pairs them by index.
  if (!kind || job.output.empty() || first.empty() ||
      first.size() != last.size())
    throw BatchScriptError("not a script of \"umbrafold farm submit\"");
  for (size_t i = 0; i < first.size(); ++i)
    job.tasks.push_back({first[i], last[i]});
  return job;
}

} // namespace umbrafold::host::cli
