// umbrafold farm: sends a sequence, or one large frame in bands, to a Slurm
// cluster as a job array; shows a job's state; resubmits what is missing;
// assembles the bands of a frame.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/batch_script.h"
#include "host/cli/command_frame.h"
#include "host/cli/command_scene.h"
#include "host/cli/commands.h"
#include "host/cli/farm_job.h"
#include "host/cli/farm_status.h"
#include "host/cli/frame_paths.h"
#include "host/cli/process_run.h"
#include "host/images/image_file.h"
#include "host/io/atomic_file.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::cli {

namespace {

namespace fs = std::filesystem;

// The defaults quoted here repeat the initial values in SubmitOptions (chunk 1, cpus 1,
// out/render.png), so change both together.
constexpr char farmHelp[] =
    "usage: umbrafold farm submit SCENE (--frames A-B [--chunk N] |\n"
    "                                    --frame F --bands N)\n"
    "                  [-o OUT] [--partition P] [--cpus N] [--time LIMIT]\n"
    "                  [--module FILE] [--dry-run]\n"
    "                  [--size WxH] [--scale S] [--level N] [--aa N]\n"
    "                  [--set KEY=VALUE ...]\n"
    "       umbrafold farm resume SCENE (the same options as submit)\n"
    "       umbrafold farm status JOB [--script FILE]\n"
    "       umbrafold farm assemble OUT BAND.png...\n"
    "\n"
    "Renders on a Slurm cluster: a job array whose tasks each run\n"
    "'umbrafold render' on a chunk of frames, or on a band of rows of one\n"
    "frame (then a last job stacks the bands into OUT). The scene, its\n"
    "images and models, the module and the output folder must be on a file\n"
    "system every node shares; the tool writes absolute paths.\n"
    "\n"
    "submit first checks that the scene loads, that every image and model\n"
    "it names is there and that the output folder is writable; then writes\n"
    "the batch script beside the outputs (OUT's name with .farm.sh; task\n"
    "logs in .farm-logs) and submits it with sbatch.\n"
    "  --frames A-B    the frames to render, named as 'render --frames'\n"
    "                  names them (out/render-0001.png)\n"
    "  --chunk N       frames per task (default 1)\n"
    "  --frame F --bands N  one frame in N bands of rows (PNG output)\n"
    "  -o OUT          the output (default out/render.png)\n"
    "  --partition P   the Slurm partition (default: the cluster's)\n"
    "  --cpus N        cores per task (default 1); each render uses them all\n"
    "  --time LIMIT    each task's time limit, as sbatch takes it (30:00)\n"
    "  --dry-run       print the script; write and submit nothing\n"
    "  --size, --scale, --level, --aa, --set  as for 'umbrafold render'\n"
    "resume submits only the frames (or bands) whose outputs are missing or\n"
    "unreadable. status lists the job's tasks as pending, running, done,\n"
    "failed or cancelled (from squeue, and sacct or scontrol) and the frames\n"
    "still missing.\n";

// What submit and resume were asked for. The render options are kept twice where this tool needs
// them itself: renderOptions holds them in the order given for the job, while size, scale and
// settings serve checkBeforeSubmitting.
struct SubmitOptions {
  SceneArguments source;
  // Exactly one of frames and frame is set once parseSubmit returns; runSubmit chooses between a
  // sequence and a banded frame by testing frame.
  std::optional<std::pair<int, int>> frames;
  std::optional<int> frame;
  // 0 means that --bands was not given.
  int bands = 0;
  int chunk = 1;
  std::string output = "out/render.png";
  std::string partition, timeLimit;
  int cpus = 1;
  bool dryRun = false;
  std::vector<std::string> renderOptions;
  std::optional<std::string> size, scale;
  std::vector<std::string> settings;
};

// Reads the arguments after the action. Whatever is not an option of farm itself goes to the
// shared scene arguments, which take the scene and the module.
SubmitOptions parseSubmit(ArgReader &in) {
  SubmitOptions o;
  while (!in.done()) {
    const std::string &a = in.next();
    if (a == "--frames") {
      o.frames = parseRange(in.value(a, "a range A-B"));
      if (!o.frames)
        throw UsageError("--frames needs a range A-B with A <= B");
    } else if (a == "--frame")
      o.frame = in.intValue(a, INT32_MIN);
    else if (a == "--bands")
      o.bands = in.intValue(a, 1);
    else if (a == "--chunk")
      o.chunk = in.intValue(a, 1);
    else if (a == "-o" || a == "--output")
      o.output = in.value(a, "a file name");
    else if (a == "--partition")
      o.partition = in.value(a, "a partition name");
    else if (a == "--cpus")
      o.cpus = in.intValue(a, 1);
    else if (a == "--time")
      o.timeLimit = in.value(a, "a time limit");
    else if (a == "--dry-run")
      o.dryRun = true;
    else if (a == "--size" || a == "--scale" || a == "--level" || a == "--aa" ||
             a == "--set") {
      const std::string v = in.value(a, "a value");
      // Option and value go in as two entries, so "--set" and "KEY=VALUE" stay separate arguments.
      o.renderOptions.insert(o.renderOptions.end(), {a, v});
      if (a == "--size")
        o.size = v;
      else if (a == "--scale")
        o.scale = v;
      else if (a == "--set")
        o.settings.push_back(v);
    } else
      o.source.take(a, in);
  }
  // Combinations are checked only after the loop, because the options may come in any order.
  if (!o.source.scene)
    throw UsageError("give the scene file to render");
  if (o.frames && o.frame)
    throw UsageError("give --frames A-B or --frame F, not both");
  if (o.frame && o.bands < 1)
    throw UsageError("--frame F renders one frame in bands: add --bands N");
  if (!o.frame && o.bands)
    throw UsageError("--bands needs the frame: --frame F");
  // Past this test there is either a range or a frame with at least one band. runSubmit
  // dereferences frames without asking again when frame is empty.
  if (!o.frames && !o.frame)
    throw UsageError("give the frames: --frames A-B, or --frame F --bands N");
  // The comparison is exact: .png and .PNG pass, .Png does not.
  const std::string ext = fs::path(o.output).extension().string();
  if (ext != ".png" && ext != ".PNG" && ext != ".exr" && ext != ".EXR")
    throw UsageError("cannot tell the image format of \"" + o.output +
                     "\": use a name ending in .png or .exr");
  // The bands are stacked by runAssemble, which writes its result with writePng.
  if (o.frame && ext != ".png" && ext != ".PNG")
    throw UsageError("a frame in bands is written as PNG: name OUT .png");
  return o;
}

// Frames done: a file that holds a whole image. PNG files are decoded;
// OpenEXR files must begin with its magic number.
bool imageReadable(const std::string &path) {
  // The error code keeps a missing file from throwing. An empty file counts as not done, so resume
  // renders it again.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0)
    return false;
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".exr" || ext == ".EXR") {
    std::ifstream in(path, std::ios::binary);
    unsigned char magic[4] = {};
    in.read(reinterpret_cast<char *>(magic), 4);
    // The stream test comes first: a file shorter than four bytes fails the read and is not
    // readable. Only the start of an OpenEXR file is looked at, so one cut off later still passes.
    return in && magic[0] == 0x76 && magic[1] == 0x2f && magic[2] == 0x31 &&
           magic[3] == 0x01;
  }
  try {
    return loadImageFile(path).valid();
  } catch (const std::exception &) {
    // A decoding error means that the image is not done; it must not end a status or resume run
    // that is looking through many files.
    return false;
  }
}

// The nearest folder of path that exists, for the writability check before
// anything is created.
fs::path existingFolder(fs::path folder) {
  std::error_code ec;
  // With /data there but nothing below it, /data/out/new gives /data. A relative path of which
  // nothing exists shrinks to empty and stands for the current folder.
  while (!folder.empty() && !fs::exists(folder, ec))
    folder = folder.parent_path();
  return folder.empty() ? fs::current_path() : folder;
}

std::string selfPath() {
  std::error_code ec;
  // On Linux this link names the running program's own file, however it was started. The job needs
  // that path because its tasks start on other machines, where the shell's search path may differ.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec)
    throw std::runtime_error("cannot tell where the umbrafold tool is: " +
                             ec.message());
  return self.string();
}

// The checks on the submitting machine, before anything is written or
// submitted; returns the frame's height (after --size or --scale).
int checkBeforeSubmitting(const SubmitOptions &o, const std::string &output) {
  // No output path is passed, so no edit lock is taken. A scene or module that cannot be loaded
  // throws here, before a job exists.
  CommandScene loaded(o.source.scene, o.source.module);
  for (const PathReference &ref : loaded.report().paths) {
    std::error_code ec;
    // access is asked as well, because a file can be there and still not be readable by this user.
    if (!fs::is_regular_file(ref.file, ec) ||
        ::access(ref.file.c_str(), R_OK) != 0)
      throw std::runtime_error("scene \"" + *o.source.scene + "\" needs \"" +
                               ref.file.string() +
                               "\", which is missing or unreadable");
  }
  for (const std::string &w : loaded.report().warnings)
    if (w.find("not loaded") != std::string::npos)
      throw std::runtime_error(w);
  SceneSettings settings(loaded.host(), loaded.plugins());
  // The settings change only the scene in memory. They are applied before the frame height is read
  // below, so a setting that alters the height counts.
  for (const std::string &assignment : o.settings)
    settings.set(assignment);
  // The output folder may not exist yet, so its nearest existing parent is tested. Creating an
  // entry in a folder takes both write and search permission, hence the two flags.
  const fs::path folder = existingFolder(fs::path(output).parent_path());
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error(
        "the output folder \"" + fs::path(output).parent_path().string() +
        "\" is not writable (\"" + folder.string() + "\" is not)");
  // Only the height matters here, as bands are cut by rows. A --size takes precedence over
  // --scale.
  int height = loaded.scene().frameHeight;
  if (o.size) {
    const size_t x = o.size->find_first_of("xX");
    // For 320x240 the x is at index 3 and the rest, 240, is the height. Without an x, or with a
    // height below 1, the size is refused.
    const auto h =
        x == std::string::npos ? std::nullopt : parseInt(o.size->substr(x + 1));
    if (!h || *h < 1)
      throw UsageError("--size needs WIDTHxHEIGHT in pixels, like 320x240");
    height = *h;
  } else if (o.scale)
    height = std::max(1, int(std::lround(height * std::stod(*o.scale))));
  return height;
}

std::string rangesText(const std::vector<int> &frames) {
  std::string text;
  // With the largest chunk size a run ends only at a gap, so frames 1, 2, 3 and 7 read "1-3, 7".
  for (const FarmTask &t : chunkFrames(frames, INT32_MAX))
    text += (text.empty() ? "" : ", ") + std::to_string(t.first) +
            (t.last > t.first ? "-" + std::to_string(t.last) : "");
  return text.empty() ? "none" : text;
}

// The job id sbatch --parsable printed ("ID" or "ID;CLUSTER").
std::string submit(const std::vector<std::string> &argv) {
  const ProcessResult r = runProcess(argv);
  // Not started means that sbatch itself could not be run; a status other than 0 means that it ran
  // and turned the job down. The two need different advice.
  if (!r.started)
    throw std::runtime_error("cannot run sbatch: is Slurm installed, and "
                             "SLURM_CONF set for the cluster?");
  if (r.status != 0)
    throw std::runtime_error("sbatch refused the job (status " +
                             std::to_string(r.status) + "): " + r.err);
  // "42;west" followed by a newline is cut to "42". The digits check matters because the id is
  // later put into the dependency option of the assembly job.
  std::string id = r.out.substr(0, r.out.find_first_of(";\n"));
  if (id.empty() || !std::all_of(id.begin(), id.end(), ::isdigit))
    throw std::runtime_error("sbatch printed no job id: " + r.out + r.err);
  return id;
}

// Checks, plans and submits; resume plans only what is missing.
int runSubmit(const SubmitOptions &o, bool resume) {
  // The paths are made absolute here, while the user's current folder is known; the tasks need not
  // start in it.
  const std::string output = fs::absolute(o.output).lexically_normal();
  const int height = checkBeforeSubmitting(o, output);

  FarmJob job;
  job.tool = selfPath();
  job.module = fs::absolute(o.source.module).lexically_normal();
  job.scene = fs::absolute(*o.source.scene).lexically_normal();
  job.output = output;
  job.cpus = o.cpus;
  job.partition = o.partition;
  job.timeLimit = o.timeLimit;
  job.renderOptions = o.renderOptions;
  std::string what;
  if (o.frame) {
    // Each band needs at least one row: 240 rows allow at most 240 bands. The height is the one
    // after --size or --scale.
    if (o.bands > height)
      throw UsageError("--bands " + std::to_string(o.bands) +
                       " is more than the frame's " + std::to_string(height) +
                       " rows");
    job.kind = FarmKind::Bands;
    job.frame = *o.frame;
    // allBands keeps the whole split even on resume, while tasks gets only the bands still to
    // render. Resume must be given the same size and band count, or the split differs from the
    // earlier one.
    job.allBands = splitRows(height, o.bands);
    // Once the assembled image is readable the bands no longer matter, even if their files are
    // gone.
    if (resume && imageReadable(output)) {
      std::printf("frame %d is there (%s); nothing to submit\n", job.frame,
                  output.c_str());
      return 0;
    }
    for (const FarmTask &band : job.allBands)
      if (!resume || !imageReadable(bandPath(output, band)))
        job.tasks.push_back(band);
    what = "frame " + std::to_string(job.frame) + " in " +
           std::to_string(job.tasks.size()) + " of " +
           std::to_string(job.allBands.size()) + " bands";
  } else {
    const auto [first, last] = *o.frames;
    // Judged by the range asked for, not by what is missing: if only frame 7 of 1-10 is left,
    // resume must still use the numbered name to find and write it.
    job.numbered = last > first;
    std::vector<int> frames;
    // The counter is a long so that, where long has 64 bits, stepping past a last frame of
    // INT32_MAX does not overflow.
    for (long f = first; f <= last; ++f)
      if (!resume || !imageReadable(framePath(output, int(f), job.numbered)))
        frames.push_back(int(f));
    // Reached only on resume, as a plain submit takes every frame of a range that holds at least
    // one.
    if (frames.empty()) {
      std::printf("every frame of %d-%d is there; nothing to submit\n", first,
                  last);
      return 0;
    }
    // Frames 1-10 in chunks of 4 make three tasks: 1-4, 5-8 and 9-10.
    job.tasks = chunkFrames(frames, o.chunk);
    what = "frames " + rangesText(frames) + " in " +
           std::to_string(job.tasks.size()) + " tasks";
  }

  const std::string script = batchScript(job);
  // A dry run has passed the same checks and planning as a real one, and returns before the first
  // folder or file is created. On resume it shows only what is missing.
  if (o.dryRun) {
    std::fputs(script.c_str(), stdout);
    return 0;
  }
  const std::string scriptPath = farmScriptPath(output);
  // The log folder and the script must be in place before sbatch is called with the script's path.
  // Folders that exist already are left as they are.
  fs::create_directories(farmLogFolder(output));
  replaceFileAtomically(
      scriptPath, std::span(reinterpret_cast<const uint8_t *>(script.data()),
                            script.size()));
  // Adds the owner's execute bit and keeps the other permissions.
  fs::permissions(scriptPath, fs::perms::owner_exec, fs::perm_options::add);

  std::string arrayId;
  // There are no tasks when resume finds every band readable but the frame not assembled; then
  // only the assembly is sent.
  if (!job.tasks.empty())
    arrayId = submit(arraySubmission(job, scriptPath));
  std::printf("submitted job %s: %s\n", arrayId.c_str(), what.c_str());
  if (job.kind == FarmKind::Bands) {
    std::vector<std::string> argv = assemblySubmission(scriptPath);
    // Goes in after the first two entries because sbatch reads its options before the script name;
    // later arguments belong to the script. With afterok:42, Slurm starts the assembly only when
    // every task of job 42 has ended with status 0. Without an array there is nothing to wait for.
    if (!arrayId.empty())
      argv.insert(argv.begin() + 2, "--dependency=afterok:" + arrayId);
    const std::string assembly = submit(argv);
    std::printf("submitted job %s: the assembly of %s\n", assembly.c_str(),
                output.c_str());
  }
  std::printf("script %s\nlogs %s\n", scriptPath.c_str(),
              farmLogFolder(output).c_str());
  if (!arrayId.empty())
    std::printf("watch it with: umbrafold farm status %s\n", arrayId.c_str());
  return 0;
}

// Joins three sources: the plan read back from the batch script, the task states from Slurm, and
// the images on disk.
int runStatus(const std::string &jobId, std::optional<std::string> script) {
  if (jobId.empty() || !std::all_of(jobId.begin(), jobId.end(), ::isdigit))
    throw UsageError("JOB is a Slurm job number, like 42");
  // Without --script the job number alone has to lead to the script, through jobScriptPath.
  if (!script)
    script = jobScriptPath(jobId);
  std::ifstream in(*script, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read the job's script \"" + *script +
                             "\"");
  std::stringstream text;
  text << in.rdbuf();
  // The script doubles as the record of the job: tasks, output and naming come from it, so status
  // needs none of the submit options.
  const FarmJob job = readBatchScript(text.str());
  const std::map<int, TaskState> states = taskStates(jobId);

  std::map<std::string, int> counts;
  std::vector<int> missing;
  std::string lines;
  // The position in tasks is also the task's number in the Slurm array, which is how states is
  // keyed; the order must not change between submitting and reading back.
  for (size_t i = 0; i < job.tasks.size(); ++i) {
    const FarmTask &t = job.tasks[i];
    bool present = true;
    if (job.kind == FarmKind::Bands)
      present = imageReadable(bandPath(job.output, t));
    else
      for (int f = t.first; f <= t.last; ++f)
        if (!imageReadable(framePath(job.output, f, job.numbered))) {
          present = false;
          missing.push_back(f);
        }
    const auto known = states.find(int(i));
    // Slurm's word comes first, and the files decide only for tasks it does not list. If such a
    // task covers frames 5-8 and 7 is missing, it shows as unknown and 7 is listed below; with all
    // four readable it shows as done.
    TaskState state = known != states.end()
                          ? known->second
                          : TaskState{present ? "done" : "unknown", "", ""};
    ++counts[state.category];
    char head[96];
    std::snprintf(head, sizeof head, "  task %zu (%s %d-%d): ", i,
                  job.kind == FarmKind::Bands ? "rows" : "frames", t.first,
                  t.last);
    lines += head + state.category;
    if (!state.detail.empty())
      lines += " (" + state.detail + ")";
    if (!state.node.empty())
      lines += " on " + state.node;
    lines += "\n";
  }
  // The temporary string behind c_str() lives until the end of the whole printf call, so the
  // pointer stays valid while it is used.
  std::printf("job %s: %s, %zu tasks\n", jobId.c_str(),
              job.kind == FarmKind::Bands
                  ? ("frame " + std::to_string(job.frame) + " in bands").c_str()
                  : "frames",
              job.tasks.size());
  // Looking up an absent category adds it with 0, so all five are printed each time. The order is
  // fixed here, not taken from the map.
  for (const char *c : {"pending", "running", "done", "failed", "cancelled"})
    std::printf("%s %d%s", c, counts[c],
                std::string(c) == "cancelled" ? "" : ", ");
  if (counts["unknown"])
    std::printf(", unknown %d (Slurm no longer knows them)", counts["unknown"]);
  std::printf("\n%s", lines.c_str());
  // A banded frame is judged by its assembled image; missing bands show only in the task lines
  // above.
  if (job.kind == FarmKind::Bands)
    std::printf("frame %d: %s\n", job.frame,
                imageReadable(job.output) ? "assembled" : "missing");
  else
    std::printf("frames missing: %s\n", rangesText(missing).c_str());
  return 0;
}

// Stacks band images, top first, into one PNG image.
int runAssemble(const std::string &output,
                const std::vector<std::string> &bands) {
  // A width of 0 means that no band has been read yet; the first band sets the width that the
  // others must match.
  int width = 0, height = 0;
  std::vector<float> rgba;
  for (const std::string &path : bands) {
    const Image band = loadImageFile(path);
    if (width && band.width != width)
      throw std::runtime_error(
          "band \"" + path + "\" is " + std::to_string(band.width) +
          " pixels wide, the first " + std::to_string(width));
    width = band.width;
    height += band.height;
    // Appending is enough to stack the bands because they share one width and their pixels lie row
    // by row. Two bands of 320x120 make one image of 320x240, in the order of the arguments; that
    // order is not checked.
    rgba.insert(rgba.end(), band.rgba.begin(), band.rgba.end());
  }
  // Written only after every band was read and matched, so a bad band leaves an existing output
  // untouched.
  writePng(output, width, height, rgba);
  std::printf("wrote %s (%d bands)\n", output.c_str(), int(bands.size()));
  return 0;
}

// The arguments of all four actions in one type, as runCommand makes one default Options object
// and passes it from parse to run. Only the fields of the chosen action are filled: submit for
// submit and resume, job and script for status, output and bands for assemble.
struct FarmOptions {
  std::string action;
  SubmitOptions submit;
  std::string job;
  std::optional<std::string> script;
  std::string output;
  std::vector<std::string> bands;
};

// Splits on the action first, since each has its own arguments. Only the form is checked here; no
// scene, script or image is opened.
FarmOptions parse(const Args &args) {
  FarmOptions o;
  ArgReader in(args);
  if (in.done())
    throw UsageError("give an action: submit, resume, status or assemble");
  o.action = in.next();
  if (o.action == "submit" || o.action == "resume")
    o.submit = parseSubmit(in);
  else if (o.action == "status") {
    while (!in.done()) {
      const std::string &a = in.next();
      if (a == "--script")
        o.script = in.value(a, "a file name");
      else if (!a.empty() && a[0] != '-' && o.job.empty())
        o.job = a;
      else
        throw UsageError("unexpected argument " + a);
    }
    if (o.job.empty())
      throw UsageError("give the job number");
  } else if (o.action == "assemble") {
    if (in.done())
      throw UsageError("give the output and the band images");
    o.output = in.next();
    while (!in.done())
      o.bands.push_back(in.next());
    if (o.bands.empty())
      throw UsageError("give the band images, top first");
  } else
    throw UsageError("unknown action \"" + o.action +
                     "\": submit, resume, status or assemble");
  return o;
}

int run(const FarmOptions &o) {
  if (o.action == "submit" || o.action == "resume")
    return runSubmit(o.submit, o.action == "resume");
  if (o.action == "status")
    return runStatus(o.job, o.script);
  // Only assemble is left, because parse refuses any other action.
  return runAssemble(o.output, o.bands);
}

} // namespace

// The names parse and run are this file's own functions, and runCommand decides the exit status
// from how they end.
int farmCommand(const Args &args) {
  return runCommand<FarmOptions>(args, "farm", farmHelp, parse, run);
}

} // namespace umbrafold::host::cli
