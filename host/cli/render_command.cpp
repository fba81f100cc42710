// umbrafold render: renders a scene file, or the built-in demo scene, with
// the module's plug-ins, and writes the frames as PNG images.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "host/cli/builtin_scene.h"
#include "host/cli/commands.h"
#include "host/host.h"
#include "host/images/image_file.h"
#include "host/plugins/renderer.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host::cli {

namespace {

constexpr char renderHelp[] =
    "usage: umbrafold render [SCENE] [-o OUT.png] [--frame F | --frames A-B]\n"
    "                        [--threads N] [--save SCENE] [--module FILE]\n"
    "\n"
    "Renders a scene file (text or binary), or the built-in demo scene when\n"
    "none is given, with the module's shaders and pixel filters.\n"
    "\n"
    "  -o OUT.png      where to write the image (default out/render.png);\n"
    "                  for several frames the frame number is added:\n"
    "                  out/render-0001.png\n"
    "  --frame F       render frame F (default: the scene's first frame)\n"
    "  --frames A-B    render frames A to B\n"
    "  --threads N     render threads (default: one per core)\n"
    "  --save SCENE    also write the scene, as loaded, to SCENE (a name\n"
    "                  ending in .bscene is written in binary form)\n"
    "  --module FILE   the module file (default: the one this build made)\n";

struct RenderOptions {
  std::optional<std::string> scene;
  std::string output = "out/render.png";
  std::optional<std::pair<int, int>> frames;
  int threads = 0;
  std::optional<std::string> save;
  std::string module = UMBRAFOLD_DEFAULT_MODULE;
};

bool parseInt(const std::string &text, int &out) {
  try {
    size_t used = 0;
    out = std::stoi(text, &used);
    return used == text.size();
  } catch (const std::exception &) {
    return false;
  }
}

// Parses the arguments; an error message, or nothing when they are fine.
std::optional<std::string> parse(const Args &args, RenderOptions &o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto value = [&]() -> const std::string * {
      return i + 1 < args.size() ? &args[++i] : nullptr;
    };
    if (a == "-o" || a == "--output") {
      const std::string *v = value();
      if (!v)
        return a + " needs a file name";
      o.output = *v;
    } else if (a == "--frame") {
      const std::string *v = value();
      int f = 0;
      if (!v || !parseInt(*v, f))
        return "--frame needs a frame number";
      o.frames = {f, f};
    } else if (a == "--frames") {
      const std::string *v = value();
      const size_t dash = v ? v->find('-', 1) : std::string::npos;
      int first = 0, last = 0;
      if (!v || dash == std::string::npos ||
          !parseInt(v->substr(0, dash), first) ||
          !parseInt(v->substr(dash + 1), last) || last < first)
        return "--frames needs a range A-B with A <= B";
      o.frames = {first, last};
    } else if (a == "--threads") {
      const std::string *v = value();
      if (!v || !parseInt(*v, o.threads) || o.threads < 1)
        return "--threads needs a positive number";
    } else if (a == "--save") {
      const std::string *v = value();
      if (!v)
        return "--save needs a file name";
      o.save = *v;
    } else if (a == "--module") {
      const std::string *v = value();
      if (!v)
        return "--module needs a file name";
      o.module = *v;
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else if (o.scene) {
      return "only one scene can be rendered at a time";
    } else {
      o.scene = a;
    }
  }
  return std::nullopt;
}

// A progress bar on a terminal; nothing when the output is not one.
class ProgressBar {
public:
  explicit ProgressBar(int frames) : frames_(frames), shown_(isatty(2)) {}
  void frame(int index) { frame_ = index; }
  void update(double done) {
    if (!shown_)
      return;
    constexpr int width = 40;
    const int filled = int(done * width);
    std::fprintf(stderr, "\rframe %d/%d [%s%s] %3d%%", frame_ + 1, frames_,
                 std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), int(done * 100));
    std::fflush(stderr);
  }
  ~ProgressBar() {
    if (shown_)
      std::fputc('\n', stderr);
  }

private:
  int frames_, frame_ = 0;
  bool shown_;
};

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

int run(const RenderOptions &o) {
  std::shared_ptr<const ModuleFile> module = ModuleFile::open(o.module);
  Host host;
  host.activate();
  PluginSet plugins;
  SceneLoadOptions load{module, &host.images(), nullptr};
  SceneLoadReport report =
      o.scene ? loadScene(*o.scene, host.scene(), plugins, load)
              : loadSceneBytes(builtinDemoScene(), "built-in demo scene",
                               std::filesystem::current_path(), host.scene(),
                               plugins, load);
  for (const std::string &w : report.warnings)
    std::fprintf(stderr, "umbrafold: warning: %s\n", w.c_str());

  if (o.save) {
    const bool binary = std::filesystem::path(*o.save).extension() == ".bscene";
    saveScene(*o.save, binary ? IoMode::Binary : IoMode::Text, host.scene(),
              plugins, &host.images());
    std::printf("saved %s\n", o.save->c_str());
  }

  const Scene &scene = host.scene();
  const auto [first, last] =
      o.frames.value_or(std::pair{scene.frameStart, scene.frameStart});
  ProgressBar bar(last - first + 1);
  RenderSettings settings;
  settings.threads = o.threads;
  settings.antialiasing = scene.antialiasing;
  settings.progress = [&bar](double done) { bar.update(done); };
  const auto out = std::filesystem::path(o.output).parent_path();
  if (!out.empty())
    std::filesystem::create_directories(out);

  Renderer renderer(host, plugins, settings);
  std::vector<std::string> written;
  renderer.render(first, last, [&](int frame, const Frame &image) {
    const std::string path = framePath(o.output, frame, last > first);
    writePng(path, image.width, image.height, image.rgba);
    written.push_back(path);
    bar.frame(frame - first + 1);
  });
  bar.update(1.0);
  for (const std::string &path : written)
    std::printf("wrote %s\n", path.c_str());
  return 0;
}

} // namespace

int renderCommand(const Args &args) {
  if (wantsHelp(args)) {
    std::fputs(renderHelp, stdout);
    return 0;
  }
  RenderOptions options;
  if (auto error = parse(args, options)) {
    std::fprintf(stderr, "umbrafold render: %s\n\n%s", error->c_str(),
                 renderHelp);
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "umbrafold render: %s\n", e.what());
    return 1;
  }
}

} // namespace umbrafold::host::cli
