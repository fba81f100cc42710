// umbrafold render: renders a scene file, or the built-in demo scene, with
// the module's plug-ins, and writes the frames as PNG or OpenEXR images.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/cli/command_frame.h"
#include "host/cli/command_scene.h"
#include "host/cli/commands.h"
#include "host/cli/frame_paths.h"
#include "host/cli/progress_bar.h"
#include "host/diagnostics/shadow_warnings.h"
#include "host/images/exr_file.h"
#include "host/images/image_file.h"
#include "host/plugins/renderer.h"
#include "host/render/render_limits.h"
#include "host/render/row_band.h"
#include "host/settings/filter_reach.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::cli {

namespace {

// Plain text, tied to nothing in the code: the options are recognised in parse() and the defaults
// stand in RenderOptions, such as out/render.png, so a change there has to be repeated here by
// hand.
constexpr char renderHelp[] =
    "usage: umbrafold render [SCENE] [-o OUT] [--frame F | --frames A-B]\n"
    "                        [--threads N] [--shadows-only]\n"
    "                        [--set KEY=VALUE ...] [--size WxH | --scale S]\n"
    "                        [--level N] [--aa N] [--progress STYLE]\n"
    "                        [--skip-existing] [--save SCENE]\n"
    "                        [--single-rays] [--module FILE] [--rows A-B]\n"
    "                        [--numbered]\n"
    "\n"
    "Renders a scene file (text or binary), or the built-in demo scene when\n"
    "none is given, with the module's shaders and pixel filters.\n"
    "\n"
    "  -o OUT          the image to write (default out/render.png); for\n"
    "                  several frames the frame number is added:\n"
    "                  out/render-0001.png. A name ending in .exr writes\n"
    "                  OpenEXR: colour, alpha, depth and the light factor\n"
    "                  as the layer \"shadow\" (each frame is rendered twice:\n"
    "                  the light factor is a shadows-only render)\n"
    "  --frame F       render frame F (default: the scene's first frame)\n"
    "  --frames A-B    render frames A to B\n"
    "  --threads N     render threads (default: one per core)\n"
    "  --shadows-only  render only the shadows: white, darkened where the\n"
    "                  area lights are blocked\n"
    "  --set KEY=VALUE change a setting for this render (repeatable); see\n"
    "                  'umbrafold show' for the keys\n"
    "  --size WxH      render at this frame size (a quick look: 160x120)\n"
    "  --scale S       render at the scene's frame size times S (0.25)\n"
    "  --level N       every light's area-shadow sampling level (N x N\n"
    "                  shadow rays per pixel and light)\n"
    "  --aa N          antialiasing samples per pixel\n"
    "                  (--set, --size, --scale, --level and --aa change\n"
    "                  this render only; the scene file stays as it is)\n"
    "  --progress STYLE  bar (on a terminal, the default there), plain\n"
    "                  (a line every tenth of a frame, the default\n"
    "                  otherwise) or none\n"
    "  --skip-existing render only the frames whose image is missing or\n"
    "                  unreadable (also --resume): to go on with a sequence\n"
    "                  that was stopped. Ctrl-C keeps the frames written so\n"
    "                  far, leaves no part of the frame in progress, and\n"
    "                  prints the command that renders the rest\n"
    "  --save SCENE    also write the scene, with the changes above, to\n"
    "                  SCENE (a name ending in .bscene is written in binary\n"
    "                  form)\n"
    "  --single-rays   the module casts its plain shadow rays one at a time\n"
    "                  rather than in the host's packets (the same image,\n"
    "                  slower: for comparing the two)\n"
    "  --module FILE   the module file (default: the one this build made)\n"
    "  --rows A-B      render only rows A to B of one frame (0 the top row)\n"
    "                  and write them as a PNG image of their own; the rows\n"
    "                  the pixel filters read around them are rendered too,\n"
    "                  so the bands of a frame stack up to the whole frame\n"
    "  --numbered      add the frame number to the output name also when\n"
    "                  only one frame is rendered\n";

enum class ImageKind { Png, Exr };

// The Render filter's switch between the shadowed image and the shadows
// alone.
const std::string kShadowsOnly = "Render.sh_only";

// What parse() makes of the command line; run(), applyPreview() and FrameWriter only read it. An
// empty optional means that the option was not given and the scene's own value stands.
struct RenderOptions {
  SceneArguments source;
  std::string output = "out/render.png";
  ImageKind kind = ImageKind::Png;
  // First and last frame, both rendered; --frame 7 is kept as {7, 7}.
  std::optional<std::pair<int, int>> frames;
  // Stays 0 without --threads, and run() hands it to the renderer as it is.
  int threads = 0;
  bool shadowsOnly = false;
  bool singleRays = false;
  std::vector<std::string> settings;
  std::optional<std::string> save;
  std::optional<std::pair<int, int>> size;
  std::optional<double> scale;
  std::optional<int> level;
  std::optional<int> antialiasing;
  ProgressStyle progress = defaultProgressStyle();
  bool skipExisting = false;
  Args arguments; // as given, for the command that renders the rest
  std::optional<RowBand> rows;
  bool numbered = false;
};

// Bounds each side of the frame, whether it is given by --size or worked out from --scale.
constexpr int kMaxFrameSide = 16384;
constexpr int kMaxAntialiasing = 1024;

std::pair<int, int> frameSize(const std::string &text) {
  const size_t x = text.find_first_of("xX");
  const auto w = parseInt(text.substr(0, x));
  // npos + 1 wraps round to 0, so without this test "320" would be read as 320x320. Now it leaves
  // h empty and is refused below.
  const auto h =
      x == std::string::npos ? std::nullopt : parseInt(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxFrameSide || *h > kMaxFrameSide)
    throw UsageError("--size needs WIDTHxHEIGHT in pixels, like 320x240");
  return {*w, *h};
}

double scaleFactor(const std::string &text) {
  char *end = nullptr;
  const double s = std::strtod(text.c_str(), &end);
  // The end pointer must have reached the end of the text, so "0.5x" is refused. Written as !(s >
  // 0), the test also catches NaN, which fails every comparison, and the upper bound catches
  // infinity.
  if (text.empty() || *end != '\0' || !(s > 0) || s > 64)
    throw UsageError("--scale needs a factor above 0, like 0.5");
  return s;
}

std::pair<int, int> frameRange(const std::string &text) {
  const auto range = parseRange(text);
  if (!range)
    throw UsageError("--frames needs a range A-B with A <= B");
  return *range;
}

// Rows count from 0 at the top and both ends belong to the band. The upper bound is not checked
// here, because the frame height is known only once run() has loaded the scene.
RowBand rowRange(const std::string &text) {
  const auto range = parseRange(text);
  if (!range || range->first < 0)
    throw UsageError("--rows needs a range A-B with 0 <= A <= B");
  return {range->first, range->second};
}

// Only the all-lower-case and all-upper-case endings are known: "a.PNG" passes, "a.Png" is
// refused. As parse() calls this, a wrong name fails before a scene is loaded or a frame rendered.
ImageKind imageKind(const std::string &path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".png" || ext == ".PNG")
    return ImageKind::Png;
  if (ext == ".exr" || ext == ".EXR")
    return ImageKind::Exr;
  throw UsageError("cannot tell the image format of \"" + path +
                   "\": use a name ending in .png or .exr");
}

// Reads the arguments from left to right: a repeated option replaces its earlier value, except
// --set, which collects them in order. What is not recognised here goes to SceneArguments::take().
// Rules that join two options are checked after the loop, since options may come in any order.
RenderOptions parse(const Args &args) {
  RenderOptions o;
  o.arguments = args;
  ArgReader in(args);
  while (!in.done()) {
    const std::string &a = in.next();
    if (a == "-o" || a == "--output")
      o.output = in.value(a, "a file name");
    else if (a == "--frame") {
      const int f = in.intValue(a, INT32_MIN);
      o.frames = {f, f};
    } else if (a == "--frames")
      o.frames = frameRange(in.value(a, "a range A-B"));
    else if (a == "--rows")
      o.rows = rowRange(in.value(a, "a range A-B"));
    else if (a == "--numbered")
      o.numbered = true;
    else if (a == "--threads")
      o.threads = in.intValue(a, 1);
    else if (a == "--shadows-only")
      o.shadowsOnly = true;
    else if (a == "--skip-existing" || a == "--resume")
      o.skipExisting = true;
    else if (a == "--single-rays")
      o.singleRays = true;
    else if (a == "--set")
      o.settings.push_back(in.value(a, "KEY=VALUE"));
    else if (a == "--save")
      o.save = in.value(a, "a file name");
    else if (a == "--size")
      o.size = frameSize(in.value(a, "WIDTHxHEIGHT"));
    else if (a == "--scale")
      o.scale = scaleFactor(in.value(a, "a factor"));
    else if (a == "--level")
      o.level = in.intValue(a, 1);
    else if (a == "--aa")
      o.antialiasing = in.intValue(a, 1);
    else if (a == "--progress" || a.starts_with("--progress=")) {
      // Both spellings end up here: "--progress plain" takes the next argument, "--progress=plain"
      // the text after the first equals sign.
      const std::string style = a == "--progress"
                                    ? in.value(a, "bar, plain or none")
                                    : a.substr(a.find('=') + 1);
      const auto chosen = progressStyle(style);
      if (!chosen)
        throw UsageError("--progress is bar, plain or none, not \"" + style +
                         "\"");
      o.progress = *chosen;
    } else
      o.source.take(a, in);
  }
  // applyPreview() would otherwise apply both, one on top of the other.
  if (o.size && o.scale)
    throw UsageError("give --size or --scale, not both");
  if (o.antialiasing && *o.antialiasing > kMaxAntialiasing)
    throw UsageError("--aa is at most " + std::to_string(kMaxAntialiasing));
  o.kind = imageKind(o.output);
  if (o.rows && o.kind != ImageKind::Png)
    throw UsageError("--rows writes PNG images only");
  // A range of one frame, such as --frames 3-3, passes.
  if (o.rows && o.frames && o.frames->first != o.frames->second)
    throw UsageError("--rows renders one frame: give --frame F");
  return o;
}

// The light factor of a shadows-only frame: its colour.
std::vector<std::array<float, 3>> lightFactor(const Frame &shadows) {
  // The cast comes first so that the product is computed in size_t and not in int.
  std::vector<std::array<float, 3>> factor(size_t(shadows.width) *
                                           shadows.height);
  // Four floats make a pixel, and the fourth, alpha, is left out: pixel 2 is read from elements 8,
  // 9 and 10.
  for (size_t i = 0; i < factor.size(); ++i)
    factor[i] = {shadows.rgba[4 * i], shadows.rgba[4 * i + 1],
                 shadows.rgba[4 * i + 2]};
  return factor;
}

// What the frames of a render took, for its last line.
struct RenderTotals {
  int renders = 0;
  double seconds = 0;
  uint64_t moduleRays = 0;

  // Called once for each finished render, so an OpenEXR frame with a light factor adds twice to
  // renders and to seconds. The rays of the shading pass and of the filters go into one sum.
  void add(const FrameStatistics &frame) {
    ++renders;
    seconds += frame.seconds();
    moduleRays += frame.shading.moduleRays;
    for (const PassStatistics &f : frame.filters)
      moduleRays += f.moduleRays;
  }
};

// The unit is chosen before rounding: 14200000 gives "14.20 million", 999999 stays "999999", and
// 999999999 gives "1000.00 million" rather than "1.00 billion".
std::string count(double n) {
  char text[32];
  if (n >= 1e9)
    std::snprintf(text, sizeof text, "%.2f billion", n / 1e9);
  else if (n >= 1e6)
    std::snprintf(text, sizeof text, "%.2f million", n / 1e6);
  else
    std::snprintf(text, sizeof text, "%.0f", n);
  return text;
}

// "2.31 s per frame, 14.20 million shadow rays, 6.15 million rays/s"
void printTotals(const RenderTotals &t, int frames) {
  // Nothing was rendered, for instance because --skip-existing kept every frame; this also keeps
  // the division below from a zero count.
  if (t.renders == 0 || frames < 1)
    return;
  // Divides by frames and not by t.renders: a frame rendered twice at 1 s each shows as 2.00 s per
  // frame.
  std::printf("%.2f s per frame, %s shadow rays, %s rays/s\n",
              t.seconds / frames, count(double(t.moduleRays)).c_str(),
              count(t.seconds > 0 ? t.moduleRays / t.seconds : 0).c_str());
}

// What each pass of a frame does, for the progress bar.
std::vector<std::string> passNames(const PluginSet &plugins) {
  // The order matters, as ProgressBar takes the names in pass order: shading first, then the
  // filters as the plug-in set lists them. A filter without a name of its own here appears under
  // its server name.
  std::vector<std::string> names{"shading"};
  for (const auto &filter : plugins.pixelFilters()) {
    const std::string &server = filter->serverName();
    if (server == "Mav_Umbrafold:Render")
      names.push_back("area shadows");
    else if (server == "Mav_Umbrafold:NoiseReduction")
      names.push_back("noise reduction");
    else
      names.push_back(server);
  }
  return names;
}

// The preview options: a smaller frame, another sampling level or
// antialiasing, for this render only.
void applyPreview(const RenderOptions &o, Scene &scene,
                  SceneSettings &settings) {
  if (o.size) {
    scene.frameWidth = o.size->first;
    scene.frameHeight = o.size->second;
  }
  if (o.scale) {
    // At 0.25 a side of 1920 becomes 480, while a side of 1 rounds to 0 and is raised to 1, so no
    // frame is empty. Each side is clamped by itself, so at the limits the proportions can change.
    auto scaled = [&](int side) {
      return std::clamp(int(std::lround(side * *o.scale)), 1, kMaxFrameSide);
    };
    scene.frameWidth = scaled(scene.frameWidth);
    scene.frameHeight = scaled(scene.frameHeight);
  }
  if (o.antialiasing)
    scene.antialiasing = *o.antialiasing;
  if (o.level)
    settings.setSamplingLevel(*o.level);
}

// Raised by SIGINT or SIGTERM while frames render; no new tile begins.
std::atomic<bool> stopRequested{false};
// Which signal came, for the closing message and the exit status; 0 until then. A signal handler
// may write a volatile sig_atomic_t.
volatile sig_atomic_t stopSignal = 0;

// Does no more than store two values, since printing or allocating is not allowed in a signal
// handler. The number is stored before the flag, so whoever sees the flag raised finds the number
// set.
extern "C" void onStopSignal(int signal) {
  stopSignal = signal;
  stopRequested.store(true);
}

// SIGINT and SIGTERM stop the render, for the life of this object; the
// handlers before are restored after.
class StopSignals {
public:
  StopSignals() {
    // The braces zero sa_flags. Without SA_RESETHAND the handler stays in place, so a second
    // Ctrl-C only raises the flag again; without SA_RESTART a blocking system call may return
    // early with EINTR.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInterrupt_);
    sigaction(SIGTERM, &action, &oldTerminate_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInterrupt_, nullptr);
    sigaction(SIGTERM, &oldTerminate_, nullptr);
  }
  // A copy would put the old handlers back at its own end, while the first object is still meant
  // to catch the signals.
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

private:
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
};

// True when path holds a whole image of the kind: a PNG that reads, an
// OpenEXR file with its magic number (images are written whole or not at
// all, so a damaged one is what is left to catch).
bool wholeImage(const std::string &path, ImageKind kind) {
  // With an error code the file queries report trouble by their result instead of throwing, so a
  // missing path simply counts as no image.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return false;
  if (kind == ImageKind::Png) {
    // The PNG is decoded in full and the pixels are dropped, so each frame kept costs one read of
    // its image. Only ImageFileError means a damaged image; other exceptions pass through.
    try {
      loadImageFile(path);
      return true;
    } catch (const ImageFileError &) {
      return false;
    }
  }
  unsigned char magic[4] = {};
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  const size_t n = std::fread(magic, 1, sizeof magic, file);
  std::fclose(file);
  // A file shorter than the magic number fails on n, and one that ends within its first 8 bytes
  // fails on the size.
  return n == 4 && magic[0] == 0x76 && magic[1] == 0x2f && magic[2] == 0x31 &&
         magic[3] == 0x01 && std::filesystem::file_size(path, error) > 8;
}

// Frame numbers as ranges: "1-5, 8"; "none" for no frame.
std::string frameList(const std::vector<int> &frames) {
  std::string text;
  for (size_t i = 0; i < frames.size();) {
    // Grows j to the end of a run of consecutive numbers: {1, 2, 3, 5} gives "1-3", then ", 5".
    // This relies on ascending numbers, which run() provides by adding frames as it goes through
    // them.
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1)
      ++j;
    text += (text.empty() ? "" : ", ") + std::to_string(frames[i]);
    if (j > i)
      text += "-" + std::to_string(frames[j]);
    i = j + 1;
  }
  return text.empty() ? "none" : text;
}

// The command given, with --skip-existing: it renders what is missing.
std::string restCommand(const Args &arguments) {
  std::string command = "umbrafold render";
  bool skipping = false;
  for (const std::string &a : arguments) {
    skipping = skipping || a == "--skip-existing" || a == "--resume";
    // Arguments made only of these characters are printed as they are. Others, the empty one
    // included, go in single quotes so that a POSIX shell reads them back as one argument.
    const bool plain =
        !a.empty() &&
        a.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                            "0123456789-_./=:,+@") == std::string::npos;
    std::string quoted = "'";
    // An apostrophe cannot stand inside single quotes, so the quotes are closed, an escaped one is
    // added and they are opened again: it's becomes 'it'\''s'. The last closing quote is added
    // below.
    for (char c : a)
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + (plain ? a : quoted + "'");
  }
  return skipping ? command : command + " --skip-existing";
}

// Makes one image file of one frame, with one or two renders, and sums up their statistics. It
// holds references, so the options, renderer, settings and bar must outlive it. Every file is
// written after the frame's last render, so a RenderStopped leaves write() with nothing written.
class FrameWriter {
public:
  // With lightFactorPass, an OpenEXR image gets the light factor of a
  // second, shadows-only render of the frame.
  // With o.rows, PNG images hold those rows only.
  FrameWriter(const RenderOptions &o, Renderer &renderer,
              SceneSettings &settings, ProgressBar &bar, bool lightFactorPass)
      : o_(o), renderer_(renderer), settings_(settings), bar_(bar),
        lightFactorPass_(lightFactorPass) {}

  // Renders and writes one frame to path.
  void write(const std::string &path, int frame, int index, int count) {
    const std::string label =
        "frame " + std::to_string(index + 1) + "/" + std::to_string(count);
    bar_.start(label);
    const Frame image = render(frame);
    if (o_.kind == ImageKind::Png && o_.rows) {
      // index() counts pixels, hence the factor 4. Rows 10 to 19 run from the start of row 10 up
      // to the start of row 20 and make an image of 10 rows.
      const auto begin =
          image.rgba.begin() + 4 * image.index(0, o_.rows->first);
      const auto end =
          image.rgba.begin() + 4 * image.index(0, o_.rows->last + 1);
      writePng(path, image.width, o_.rows->last - o_.rows->first + 1,
               std::vector<float>(begin, end));
      return;
    }
    if (o_.kind == ImageKind::Png) {
      writePng(path, image.width, image.height, image.rgba);
      return;
    }
    if (o_.shadowsOnly) { // the image is the light factor
      const auto factor = lightFactor(image);
      writeExr(path, image, &factor);
      return;
    }
    if (!lightFactorPass_) { // no Render filter: no light factor
      writeExr(path, image);
      return;
    }
    bar_.start(label + " light factor");
    // The switch is on for this second render only. It has to be off again before the next frame,
    // whose first render must give the shadowed image. If the second render is stopped, the line
    // that turns it off is not reached, but run() then renders no further frame.
    settings_.set(kShadowsOnly + "=on");
    const Frame shadows = render(frame);
    settings_.set(kShadowsOnly + "=off");
    const auto factor = lightFactor(shadows);
    writeExr(path, image, &factor);
  }

  const RenderTotals &totals() const { return totals_; }

private:
  Frame render(int frame) {
    // A render that is stopped throws here, so it never reaches the totals.
    Frame image = renderer_.render(frame);
    bar_.finish();
    totals_.add(renderer_.statistics());
    return image;
  }

  const RenderOptions &o_;
  Renderer &renderer_;
  SceneSettings &settings_;
  ProgressBar &bar_;
  bool lightFactorPass_;
  RenderTotals totals_;
};

// Settles the scene first (settings, preview options, saving, limits), then renders frame by
// frame. Returns 0, or 128 plus the signal number when stopped; other failures leave as
// exceptions.
int run(const RenderOptions &o) {
  CommandScene loaded(o.source.scene, o.source.module, o.save);
  if (o.singleRays)
    loaded.offerRayBatches(false);
  SceneSettings settings(loaded.host(), loaded.plugins());
  // Applied in the order given and before the switches below, so --shadows-only wins over a --set
  // of the same key.
  for (const std::string &assignment : o.settings)
    settings.set(assignment);
  if (o.shadowsOnly)
    settings.set(kShadowsOnly + "=on");
  // The second render needs a Render filter to switch, hence has(). The switch is turned off even
  // if --set turned it on, because the first render must give the shadowed image.
  const bool lightFactorPass =
      !o.shadowsOnly && o.kind == ImageKind::Exr && settings.has(kShadowsOnly);
  if (lightFactorPass)
    settings.set(kShadowsOnly + "=off");
  // Comes before the save and the limit check, so the saved scene has the preview changes and the
  // limits are tested on the values really rendered.
  applyPreview(o, loaded.scene(), settings);
  printShadowWarnings(loaded, o.source.scene, o.shadowsOnly);

  if (o.save) {
    const bool binary = std::filesystem::path(*o.save).extension() == ".bscene";
    writeCommandScene(loaded, *o.save, binary ? IoMode::Binary : IoMode::Text);
    std::printf("saved %s\n", o.save->c_str());
  }

  const Scene &scene = loaded.scene();
  checkRenderLimits(scene, settings,
                    o.source.scene.value_or("the built-in demo scene"));
  // Without --frame or --frames only the scene's first frame is rendered, not its whole range.
  const auto [first, last] =
      o.frames.value_or(std::pair{scene.frameStart, scene.frameStart});
  const auto out = std::filesystem::path(o.output).parent_path();
  // A bare name such as "a.png" has an empty parent path and needs no folder.
  if (!out.empty())
    std::filesystem::create_directories(out);

  // Both ends count: 5 to 9 is 5 frames.
  const int frames = last - first + 1;
  std::vector<int> done; // frame numbers whose image is on disk
  int rendered = 0;
  RenderTotals totals;
  // Set up only now, so a Ctrl-C while the scene loads still acts as it did before. The handlers
  // stay until run() returns.
  StopSignals signals;
  {
    // Declared before the renderer, whose progress callback refers to it, and so destroyed after
    // it. The block closes before the final messages, so the bar is gone when they are printed.
    ProgressBar bar(o.progress, passNames(loaded.plugins()), frames);
    RenderSettings renderSettings;
    renderSettings.threads = o.threads;
    renderSettings.antialiasing = scene.antialiasing;
    renderSettings.frameProgress = [&bar](int pass, double share) {
      bar.update(pass, share);
    };
    renderSettings.stop = &stopRequested;
    Renderer renderer(loaded.host(), loaded.plugins(), renderSettings);
    if (o.rows) {
      // Can be tested only here, after --size or --scale has settled the height: with 240 rows the
      // last one is 239.
      if (o.rows->last >= scene.frameHeight)
        throw std::runtime_error("--rows " + std::to_string(o.rows->first) +
                                 "-" + std::to_string(o.rows->last) +
                                 " is past the frame's last row, " +
                                 std::to_string(scene.frameHeight - 1));
      // Has the passes also render the rows around the band that the filters read; FrameWriter
      // cuts them off again.
      renderer.setPassRegions(
          bandPassRegions(scene.frameWidth, scene.frameHeight, *o.rows,
                          pixelFilterReach(settings, loaded.plugins())));
    }
    FrameWriter writer(o, renderer, settings, bar, lightFactorPass);
    // The flag is looked at between frames too: a signal that comes while an image is being
    // written lets that file be completed, and the loop ends after it.
    for (int i = 0; i < frames && !stopRequested; ++i) {
      const std::string path =
          framePath(o.output, first + i, frames > 1 || o.numbered);
      // Looks at the file alone, so an image made with other settings is kept as well.
      if (o.skipExisting && wholeImage(path, o.kind)) {
        bar.skip();
        std::printf("kept %s (already written)\n", path.c_str());
      } else {
        try {
          writer.write(path, first + i, i, frames);
        } catch (const RenderStopped &) {
          break; // the frame in progress is abandoned; nothing was written
        }
        bar.frameDone();
        std::printf("wrote %s\n", path.c_str());
        ++rendered;
      }
      // Standard output is usually buffered when it is a pipe or a file; flushing shows each line
      // as its frame is done.
      std::fflush(stdout);
      // Kept frames are listed too, whereas rendered counts only the new ones, for the mean time.
      done.push_back(first + i);
    }
    // Copied out because the writer ends with this block.
    totals = writer.totals();
  }
  // Also taken when the signal came after the last frame was done; the message then lists all of
  // them.
  if (stopRequested) {
    std::fprintf(stderr,
                 "umbrafold render: stopped by %s: frames done: %s of %d-%d; "
                 "the rest: %s\n",
                 stopSignal == SIGTERM ? "SIGTERM" : "SIGINT",
                 frameList(done).c_str(), first, last,
                 restCommand(o.arguments).c_str());
    // The shell's convention for a command ended by a signal: 130 for SIGINT, 143 for SIGTERM.
    return 128 + (stopSignal ? int(stopSignal) : SIGINT);
  }
  printTotals(totals, rendered);
  return 0;
}

} // namespace

int renderCommand(const Args &args) {
  return runCommand<RenderOptions>(args, "render", renderHelp, parse, run);
}

} // namespace umbrafold::host::cli
