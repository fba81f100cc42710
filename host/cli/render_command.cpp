// umbrafold render: renders a scene file, or the built-in demo scene, with
// the module's plug-ins, and writes the frames as PNG or OpenEXR images.
#include <algorithm>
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
#include "host/cli/progress_bar.h"
#include "host/diagnostics/shadow_warnings.h"
#include "host/images/exr_file.h"
#include "host/images/image_file.h"
#include "host/plugins/renderer.h"
#include "host/render/render_limits.h"
#include "host/settings/light_names.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::cli {

namespace {

constexpr char renderHelp[] =
    "usage: umbrafold render [SCENE] [-o OUT] [--frame F | --frames A-B]\n"
    "                        [--threads N] [--shadows-only]\n"
    "                        [--set KEY=VALUE ...] [--size WxH | --scale S]\n"
    "                        [--level N] [--aa N] [--progress STYLE]\n"
    "                        [--save SCENE] [--single-rays] [--module FILE]\n"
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
    "  --save SCENE    also write the scene, with the changes above, to\n"
    "                  SCENE (a name ending in .bscene is written in binary\n"
    "                  form)\n"
    "  --single-rays   the module casts its plain shadow rays one at a time\n"
    "                  rather than in the host's packets (the same image,\n"
    "                  slower: for comparing the two)\n"
    "  --module FILE   the module file (default: the one this build made)\n";

enum class ImageKind { Png, Exr };

// The Render filter's switch between the shadowed image and the shadows
// alone.
const std::string kShadowsOnly = "Render.sh_only";

struct RenderOptions {
  SceneArguments source;
  std::string output = "out/render.png";
  ImageKind kind = ImageKind::Png;
  std::optional<std::pair<int, int>> frames;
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
};

constexpr int kMaxFrameSide = 16384;
constexpr int kMaxAntialiasing = 1024;

std::pair<int, int> frameSize(const std::string &text) {
  const size_t x = text.find_first_of("xX");
  const auto w = parseInt(text.substr(0, x));
  const auto h =
      x == std::string::npos ? std::nullopt : parseInt(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxFrameSide || *h > kMaxFrameSide)
    throw UsageError("--size needs WIDTHxHEIGHT in pixels, like 320x240");
  return {*w, *h};
}

double scaleFactor(const std::string &text) {
  char *end = nullptr;
  const double s = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(s > 0) || s > 64)
    throw UsageError("--scale needs a factor above 0, like 0.5");
  return s;
}

std::pair<int, int> frameRange(const std::string &text) {
  const size_t dash = text.find('-', 1);
  const auto first = parseInt(text.substr(0, dash));
  const auto last = dash == std::string::npos ? std::nullopt
                                              : parseInt(text.substr(dash + 1));
  if (!first || !last || *last < *first)
    throw UsageError("--frames needs a range A-B with A <= B");
  return {*first, *last};
}

ImageKind imageKind(const std::string &path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".png" || ext == ".PNG")
    return ImageKind::Png;
  if (ext == ".exr" || ext == ".EXR")
    return ImageKind::Exr;
  throw UsageError("cannot tell the image format of \"" + path +
                   "\": use a name ending in .png or .exr");
}

RenderOptions parse(const Args &args) {
  RenderOptions o;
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
    else if (a == "--threads")
      o.threads = in.intValue(a, 1);
    else if (a == "--shadows-only")
      o.shadowsOnly = true;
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
  if (o.size && o.scale)
    throw UsageError("give --size or --scale, not both");
  if (o.antialiasing && *o.antialiasing > kMaxAntialiasing)
    throw UsageError("--aa is at most " + std::to_string(kMaxAntialiasing));
  o.kind = imageKind(o.output);
  return o;
}

std::string framePath(const std::string &output, int frame, bool several) {
  if (!several)
    return output;
  std::filesystem::path p(output);
  char number[16];
  std::snprintf(number, sizeof number, "-%04d", frame);
  return (p.parent_path() /
          (p.stem().string() + number + p.extension().string()))
      .string();
}

// The light factor of a shadows-only frame: its colour.
std::vector<std::array<float, 3>> lightFactor(const Frame &shadows) {
  std::vector<std::array<float, 3>> factor(size_t(shadows.width) *
                                           shadows.height);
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

  void add(const FrameStatistics &frame) {
    ++renders;
    seconds += frame.seconds();
    moduleRays += frame.shading.moduleRays;
    for (const PassStatistics &f : frame.filters)
      moduleRays += f.moduleRays;
  }
};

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
  if (t.renders == 0 || frames < 1)
    return;
  std::printf("%.2f s per frame, %s shadow rays, %s rays/s\n",
              t.seconds / frames, count(double(t.moduleRays)).c_str(),
              count(t.seconds > 0 ? t.moduleRays / t.seconds : 0).c_str());
}

// What each pass of a frame does, for the progress bar.
std::vector<std::string> passNames(const PluginSet &plugins) {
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
    auto scaled = [&](int side) {
      return std::clamp(int(std::lround(side * *o.scale)), 1, kMaxFrameSide);
    };
    scene.frameWidth = scaled(scene.frameWidth);
    scene.frameHeight = scaled(scene.frameHeight);
  }
  if (o.antialiasing)
    scene.antialiasing = *o.antialiasing;
  if (o.level)
    for (const Light &light : scene.lights()) {
      const std::string key = "light." + lightKeyName(scene, light) + ".level";
      if (settings.has(key)) // else there is no Render filter to tell
        settings.set(key + "=" + std::to_string(*o.level));
    }
}

class FrameWriter {
public:
  // With lightFactorPass, an OpenEXR image gets the light factor of a
  // second, shadows-only render of the frame.
  FrameWriter(const RenderOptions &o, Renderer &renderer,
              SceneSettings &settings, ProgressBar &bar, bool lightFactorPass)
      : o_(o), renderer_(renderer), settings_(settings), bar_(bar),
        lightFactorPass_(lightFactorPass) {}

  // Renders and writes one frame; returns the file written.
  std::string write(int frame, int index, int count) {
    const std::string path = framePath(o_.output, frame, count > 1);
    const std::string label =
        "frame " + std::to_string(index + 1) + "/" + std::to_string(count);
    bar_.start(label);
    const Frame image = render(frame);
    if (o_.kind == ImageKind::Png) {
      writePng(path, image.width, image.height, image.rgba);
      return path;
    }
    if (o_.shadowsOnly) { // the image is the light factor
      const auto factor = lightFactor(image);
      writeExr(path, image, &factor);
      return path;
    }
    if (!lightFactorPass_) { // no Render filter: no light factor
      writeExr(path, image);
      return path;
    }
    bar_.start(label + " light factor");
    settings_.set(kShadowsOnly + "=on");
    const Frame shadows = render(frame);
    settings_.set(kShadowsOnly + "=off");
    const auto factor = lightFactor(shadows);
    writeExr(path, image, &factor);
    return path;
  }

  const RenderTotals &totals() const { return totals_; }

private:
  Frame render(int frame) {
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

int run(const RenderOptions &o) {
  CommandScene loaded(o.source.scene, o.source.module);
  if (o.singleRays)
    loaded.offerRayBatches(false);
  SceneSettings settings(loaded.host(), loaded.plugins());
  for (const std::string &assignment : o.settings)
    settings.set(assignment);
  if (o.shadowsOnly)
    settings.set(kShadowsOnly + "=on");
  const bool lightFactorPass =
      !o.shadowsOnly && o.kind == ImageKind::Exr && settings.has(kShadowsOnly);
  if (lightFactorPass)
    settings.set(kShadowsOnly + "=off");
  applyPreview(o, loaded.scene(), settings);
  printShadowWarnings(loaded, o.source.scene, o.shadowsOnly);

  if (o.save) {
    const bool binary = std::filesystem::path(*o.save).extension() == ".bscene";
    saveScene(*o.save, binary ? IoMode::Binary : IoMode::Text, loaded.scene(),
              loaded.plugins(), &loaded.host().images());
    std::printf("saved %s\n", o.save->c_str());
  }

  const Scene &scene = loaded.scene();
  checkRenderLimits(loaded.host(), loaded.plugins(),
                    o.source.scene.value_or("the built-in demo scene"));
  const auto [first, last] =
      o.frames.value_or(std::pair{scene.frameStart, scene.frameStart});
  const auto out = std::filesystem::path(o.output).parent_path();
  if (!out.empty())
    std::filesystem::create_directories(out);

  std::vector<std::string> written;
  RenderTotals totals;
  {
    ProgressBar bar(o.progress, passNames(loaded.plugins()));
    RenderSettings renderSettings;
    renderSettings.threads = o.threads;
    renderSettings.antialiasing = scene.antialiasing;
    renderSettings.frameProgress = [&bar](int pass, double done) {
      bar.update(pass, done);
    };
    Renderer renderer(loaded.host(), loaded.plugins(), renderSettings);
    FrameWriter writer(o, renderer, settings, bar, lightFactorPass);
    const int frames = last - first + 1;
    for (int i = 0; i < frames; ++i)
      written.push_back(writer.write(first + i, i, frames));
    totals = writer.totals();
  }
  for (const std::string &path : written)
    std::printf("wrote %s\n", path.c_str());
  printTotals(totals, last - first + 1);
  return 0;
}

} // namespace

int renderCommand(const Args &args) {
  return runCommand<RenderOptions>(args, "render", renderHelp, parse, run);
}

} // namespace umbrafold::host::cli
