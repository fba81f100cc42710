// umbrafold bench: what the area shadows cost, over sampling levels and
// thread counts.
#include <algorithm>
#include <cstdio>

#include "host/cli/command_frame.h"
#include "host/cli/command_scene.h"
#include "host/cli/commands.h"
#include "host/plugins/renderer.h"
#include "host/render/render_limits.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::cli {
namespace {

// The defaults told here are set in BenchOptions, so a change to either belongs in both.
constexpr char benchHelp[] =
    "usage: umbrafold bench [SCENE] [--levels L,L,...] [--threads N,N,...]\n"
    "                       [--repeat N] [--single-rays | --compare]\n"
    "                       [--module FILE]\n"
    "\n"
    "Renders a scene (default: the built-in demo scene) with every light\n"
    "that casts area shadows set to each sampling level (n x n shadow rays\n"
    "per pixel and light), on each number of threads, and prints for each\n"
    "run: the frame time, the area-shadow pass (the Render filter) and its\n"
    "share of the frame, the shadow rays of that pass, and its shadow rays\n"
    "per second. Each row is the fastest of the repeated renders.\n"
    "\n"
    "The module casts its plain shadow rays in the host's packets (the\n"
    "host's ray batches), unless told otherwise:\n"
    "  --single-rays    one ray at a time (rayCast), as a host without ray\n"
    "                   batches has it\n"
    "  --compare        both ways in turns: each row adds the rays per\n"
    "                   second one at a time and how many times faster the\n"
    "                   packets are\n"
    "\n"
    "  --levels L,...   sampling levels (default 1,2,4,6,8)\n"
    "  --threads N,...  thread counts (default 1,2)\n"
    "  --repeat N       renders per row (default 3)\n"
    "  --module FILE    the module file (default: the one this build made)\n";

// The server whose pass computes the area shadows.
constexpr char kAreaShadowFilter[] = "Mav_Umbrafold:Render";

struct BenchOptions {
  SceneArguments source;
  std::vector<int> levels{1, 2, 4, 6, 8};
  std::vector<int> threads{1, 2};
  int repeat = 3;
  bool singleRays = false;
  bool compare = false;
};

// Words that are no option of bench go to SceneArguments::take, which accepts the module and one
// scene and refuses the rest. A repeated option replaces its earlier value.
BenchOptions parse(const Args &args) {
  BenchOptions o;
  ArgReader in(args);
  while (!in.done()) {
    const std::string &a = in.next();
    if (a == "--levels")
      o.levels = parseIntList(a, in.value(a, "a list of levels"), 1);
    else if (a == "--threads")
      o.threads = parseIntList(a, in.value(a, "a list of thread counts"), 1);
    else if (a == "--repeat")
      o.repeat = in.intValue(a, 1);
    else if (a == "--single-rays")
      o.singleRays = true;
    else if (a == "--compare")
      o.compare = true;
    else
      o.source.take(a, in);
  }
  return o;
}

// The lights whose area shadows are on, by name.
std::vector<std::string> areaLights(const SceneSettings &settings) {
  std::vector<std::string> lights;
  for (const LightShadowSettings &l : settings.lightShadows())
    if (l.areaShadow)
      lights.push_back(l.light);
  return lights;
}

// The three numbers come from the same render, the one with the shortest frame, so the pass time
// and the share fit together; the pass alone may have been faster in another repeat.
struct Row {
  double frameSeconds = 0, passSeconds = 0;
  uint64_t rays = 0;
};

double raysPerSecond(const Row &r) {
  // A pass too short to measure gives 0 instead of a division by zero.
  return r.passSeconds > 0 ? double(r.rays) / r.passSeconds : 0.0;
}

// The fastest of repeat renders each way: index 0 the way the options ask
// for, index 1 ray by ray when comparing. The ways take turns.
std::vector<Row> fastest(CommandScene &loaded, size_t pass, int threads,
                         const BenchOptions &o) {
  // One renderer serves all repeats of a row. The antialiasing is copied from the scene, which is
  // also where the printed heading takes it from.
  RenderSettings settings;
  settings.threads = threads;
  settings.antialiasing = loaded.scene().antialiasing;
  Renderer renderer(loaded.host(), loaded.plugins(), settings);
  std::vector<Row> best(o.compare ? 2 : 1);
  for (int i = 0; i < o.repeat; ++i)
    for (size_t way = 0; way < best.size(); ++way) {
      // Way 0 has the ray batches and way 1 does not. Switching at every render lets a drift in
      // the machine's speed touch both ways alike. Without a comparison the choice made in run
      // stays in force.
      if (o.compare)
        loaded.offerRayBatches(way == 0);
      renderer.render(loaded.scene().frameStart);
      const FrameStatistics &s = renderer.statistics();
      // The first repeat fills the row unconditionally: its frameSeconds starts at 0, and no
      // measured time would be below that.
      if (i == 0 || s.seconds() < best[way].frameSeconds)
        best[way] = {s.seconds(), s.filters[pass].seconds,
                     s.filters[pass].moduleRays};
    }
  // The last render was ray by ray, so the batches are offered again before the next row.
  if (o.compare)
    loaded.offerRayBatches(true);
  return best;
}

int run(const BenchOptions &o) {
  CommandScene loaded(o.source.scene, o.source.module);
  if (o.singleRays)
    loaded.offerRayBatches(false);
  SceneSettings settings(loaded.host(), loaded.plugins());
  const auto &filters = loaded.plugins().pixelFilters();
  // The filter's position in this list later serves as its index into the renderer's filter
  // statistics, so both must keep the same order.
  auto pass = std::find_if(filters.begin(), filters.end(), [](auto &f) {
    return f->serverName() == kAreaShadowFilter;
  });
  if (pass == filters.end())
    throw std::runtime_error("the scene has no area-shadow pass (pixel "
                             "filter \"" +
                             std::string(kAreaShadowFilter) + "\")");
  const std::vector<std::string> lights = areaLights(settings);
  // With no such light the level would be set nowhere, and the rows for different levels would
  // measure the same work.
  if (lights.empty())
    throw std::runtime_error("no light of the scene casts area shadows");

  const Scene &scene = loaded.scene();
  std::printf("%s: %dx%d, antialiasing %d, %zu area light%s, best of %d, "
              "shadow rays %s\n",
              o.source.scene.value_or("built-in demo scene").c_str(),
              scene.frameWidth, scene.frameHeight, scene.antialiasing,
              lights.size(), lights.size() == 1 ? "" : "s", o.repeat,
              o.singleRays ? "one at a time (rayCast)"
                           : "in the host's packets (its ray batches)");
  std::printf("%5s %7s %10s %15s %6s %12s %10s%s\n", "level", "threads",
              "frame ms", "area shadow ms", "share", "shadow rays", "Mrays/s",
              o.compare ? "   single  speed-up" : "");
  // The settings act on the loaded scene, so each level overwrites the one before it and the scene
  // is loaded once for the whole table.
  for (int level : o.levels) {
    for (const std::string &light : lights)
      settings.set("light." + light + ".level=" + std::to_string(level));
    // Checked again at each level, since the shadow rays grow with its square: level 2 casts 4 per
    // pixel and light, level 8 casts 64. A level that is refused ends the run after the rows of
    // the earlier levels are printed.
    checkRenderLimits(scene, settings,
                      o.source.scene.value_or("the built-in demo scene"));
    for (int threads : o.threads) {
      const std::vector<Row> rows =
          fastest(loaded, size_t(pass - filters.begin()), threads, o);
      const Row &r = rows[0];
      // Seconds are printed as milliseconds and rays as millions. A pass of 0.2 s in a frame of
      // 0.5 s with 4,800,000 rays shows 200.0 ms, 40% and 24.00 Mrays/s.
      std::printf("%5d %7d %10.1f %15.1f %5.0f%% %12llu %10.2f", level, threads,
                  r.frameSeconds * 1e3, r.passSeconds * 1e3,
                  100 * r.passSeconds / r.frameSeconds,
                  static_cast<unsigned long long>(r.rays),
                  raysPerSecond(r) / 1e6);
      // The speed-up divides the packets' rate by the single rays' rate, not the frame times: 24
      // against 6 Mrays/s gives 4.00x.
      if (o.compare)
        std::printf(" %8.2f %8.2fx", raysPerSecond(rows[1]) / 1e6,
                    raysPerSecond(r) / raysPerSecond(rows[1]));
      std::printf("\n");
      // Shows each row as soon as it is measured, even when the output goes to a pipe or a file.
      std::fflush(stdout);
    }
  }
  return 0;
}

} // namespace

int benchCommand(const Args &args) {
  return runCommand<BenchOptions>(args, "bench", benchHelp, parse, run);
}

} // namespace umbrafold::host::cli
