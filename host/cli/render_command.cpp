// umbrafold render: renders a scene file, or the built-in demo scene, with
// the module's plug-ins, and writes the frames as PNG or OpenEXR images.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "host/cli/command_frame.h"
#include "host/cli/command_scene.h"
#include "host/cli/commands.h"
#include "host/cli/progress_bar.h"
#include "host/images/exr_file.h"
#include "host/images/image_file.h"
#include "host/plugins/renderer.h"
#include "host/render/render_limits.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::cli {

namespace {

constexpr char renderHelp[] =
    "usage: umbrafold render [SCENE] [-o OUT] [--frame F | --frames A-B]\n"
    "                        [--threads N] [--shadows-only]\n"
    "                        [--set KEY=VALUE ...] [--save SCENE]\n"
    "                        [--module FILE]\n"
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
    "  --save SCENE    also write the scene, with the changes, to SCENE (a\n"
    "                  name ending in .bscene is written in binary form)\n"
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
  std::vector<std::string> settings;
  std::optional<std::string> save;
};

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
    else if (a == "--set")
      o.settings.push_back(in.value(a, "KEY=VALUE"));
    else if (a == "--save")
      o.save = in.value(a, "a file name");
    else
      o.source.take(a, in);
  }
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
    bar_.label(label);
    const Frame image = renderer_.render(frame);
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
    bar_.label(label + " shadows");
    settings_.set(kShadowsOnly + "=on");
    const Frame shadows = renderer_.render(frame);
    settings_.set(kShadowsOnly + "=off");
    const auto factor = lightFactor(shadows);
    writeExr(path, image, &factor);
    return path;
  }

private:
  const RenderOptions &o_;
  Renderer &renderer_;
  SceneSettings &settings_;
  ProgressBar &bar_;
  bool lightFactorPass_;
};

int run(const RenderOptions &o) {
  CommandScene loaded(o.source.scene, o.source.module);
  SceneSettings settings(loaded.host(), loaded.plugins());
  for (const std::string &assignment : o.settings)
    settings.set(assignment);
  if (o.shadowsOnly)
    settings.set(kShadowsOnly + "=on");
  const bool lightFactorPass =
      !o.shadowsOnly && o.kind == ImageKind::Exr && settings.has(kShadowsOnly);
  if (lightFactorPass)
    settings.set(kShadowsOnly + "=off");

  if (o.save) {
    const bool binary = std::filesystem::path(*o.save).extension() == ".bscene";
    saveScene(*o.save, binary ? IoMode::Binary : IoMode::Text, loaded.scene(),
              loaded.plugins(), &loaded.host().images());
    std::printf("saved %s\n", o.save->c_str());
  }

  const Scene &scene = loaded.scene();
  checkRenderLimits(scene, loaded.plugins(),
                    o.source.scene.value_or("the built-in demo scene"));
  const auto [first, last] =
      o.frames.value_or(std::pair{scene.frameStart, scene.frameStart});
  const auto out = std::filesystem::path(o.output).parent_path();
  if (!out.empty())
    std::filesystem::create_directories(out);

  std::vector<std::string> written;
  {
    ProgressBar bar;
    RenderSettings renderSettings;
    renderSettings.threads = o.threads;
    renderSettings.antialiasing = scene.antialiasing;
    renderSettings.progress = [&bar](double done) { bar.update(done); };
    Renderer renderer(loaded.host(), loaded.plugins(), renderSettings);
    FrameWriter writer(o, renderer, settings, bar, lightFactorPass);
    const int count = last - first + 1;
    for (int i = 0; i < count; ++i)
      written.push_back(writer.write(first + i, i, count));
  }
  for (const std::string &path : written)
    std::printf("wrote %s\n", path.c_str());
  return 0;
}

} // namespace

int renderCommand(const Args &args) {
  return runCommand<RenderOptions>(args, "render", renderHelp, parse, run);
}

} // namespace umbrafold::host::cli
