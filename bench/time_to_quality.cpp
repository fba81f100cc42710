// Time to a clean penumbra: the area-shadow pass's CPU time against its
// penumbra error, with adaptive sampling off and on, and the same for
// POV-Ray's jittered and adaptive area lights.
//
// On bench/cubes.scene (640 x 480, NoiseReduction left out, "render only
// shadows", so a pixel's colour is its light factor):
//   - a converged reference at a high sampling level (adaptive sampling on:
//     it gives the whole pattern's image bit for bit, in a fraction of the
//     time);
//   - for every level, with adaptive sampling off and on in turns (each
//     going first every other time), the pass on one thread: its CPU time
//     (medians of the repeats), its shadow rays per pixel, and the RMSE of
//     the light factor against the reference over the penumbra: every pixel
//     the reference shows shaded at all (factor below 0.999);
//   - the same pass without area shadows (the lights' area shadows turned
//     off: only its work per pixel), paired with every run, and each way's
//     CPU time net of it, as POV-Ray's below is net of its render with a
//     point light;
//   - the CPU time each way needs to reach a penumbra RMSE of 0.02, 0.01
//     and 0.005 (log-log interpolation between the levels around it), the
//     pass's whole time and net.
// With povray installed, bench/cubes.pov the same way: each setting's
// render on one thread minus the render with a point light (its CPU time
// net of everything but the area light), its light factor (the render over
// a shadowless one, no ambient light) against its own converged render.
//
//   build/time_to_quality [--levels 2,3,4,6,8,12,16,24] [--reference 48]
//       [--repeat 3] [--pov-reference 40] [--pov-reuse-reference]
//       [--no-pov] [--module FILE]
//       [--scene FILE|demo]   (another scene, ours only)
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/command_scene.h"
#include "host/images/image_file.h"
#include "host/render/pixel_filter_pass.h"
#include "host/render/render_world.h"
#include "host/settings/scene_settings.h"
#include "measures.h"
#include "pass_rays.h"
#include "shaded_frame.h"

namespace {

using namespace umbrafold::host;

const std::string kSource = UMBRAFOLD_SOURCE_DIR;
std::string modulePath = UMBRAFOLD_DEFAULT_MODULE;
constexpr char kAreaPass[] = "Mav_Umbrafold:Render";
// A pixel the reference shows this dark or darker is in the penumbra.
constexpr double kShaded = 0.999;
const double kTargets[] = {0.02, 0.01, 0.005};

double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

using umbrafold::bench::median;

using Factors = std::vector<double>;

// The penumbra RMSE of factors against the reference's.
double penumbraRmse(const Factors &f, const Factors &reference) {
  double sum = 0;
  long n = 0;
  for (size_t i = 0; i < reference.size(); ++i)
    if (reference[i] < kShaded) {
      sum += (f[i] - reference[i]) * (f[i] - reference[i]);
      ++n;
    }
  return n ? std::sqrt(sum / double(n)) : NAN;
}

// One way's measurements at its settings, cheapest first.
struct Point {
  std::string setting;
  double cpu = 0, rmse = 0;
};

// The CPU time at which the way reaches the target error: interpolated in
// log-log between the last setting above it and the first at or below;
// NAN when none reaches it.
double timeTo(double target, const std::vector<Point> &points) {
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].rmse > target)
      continue;
    if (i == 0)
      return points[0].cpu;
    const Point &a = points[i - 1], &b = points[i];
    const double t = (std::log(target) - std::log(a.rmse)) /
                     (std::log(b.rmse) - std::log(a.rmse));
    return std::exp(std::log(a.cpu) + t * (std::log(b.cpu) - std::log(a.cpu)));
  }
  return NAN;
}

// ---- Ours -------------------------------------------------------------------

// A scene's area-shadow pass over its shaded frame.
class AreaPass {
public:
  explicit AreaPass(const std::optional<std::string> &path)
      : loaded_(path, modulePath) {
    SceneSettings(loaded_.host(), loaded_.plugins()).set("Render.sh_only=on");
    umbrafold::bench::ShadedFrame shaded = umbrafold::bench::shadeOnce(loaded_);
    shaded_ = std::move(shaded.frame);
    world_ = std::move(shaded.world);
    for (const auto &f : loaded_.plugins().pixelFilters())
      if (f->serverName() == kAreaPass)
        pass_ = f->pixelFilter();
    for (const LightShadowSettings &l :
         SceneSettings(loaded_.host(), loaded_.plugins()).lightShadows())
      if (l.areaShadow)
        areaLights_.push_back(l.light);
  }

  // Turns the area shadows of the lights that cast them off or on again:
  // off, the pass does only its work per pixel.
  void areaShadows(bool on) {
    SceneSettings settings(loaded_.host(), loaded_.plugins());
    for (const std::string &light : areaLights_)
      settings.set("light." + light + ".area_shadow=" + (on ? "on" : "off"));
  }

  void use(int level, bool adaptive) {
    SceneSettings settings(loaded_.host(), loaded_.plugins());
    settings.setSamplingLevel(level);
    settings.set(std::string("Render.adaptive=") + (adaptive ? "on" : "off"));
  }
  // The pass's light factors, and its process CPU time into cpu.
  Factors run(int threads, double *cpu = nullptr) {
    Frame f = shaded_;
    const double c0 = processCpu();
    runPixelFilter(*world_, pass_, f, RenderSettings{threads});
    if (cpu)
      *cpu = processCpu() - c0;
    Factors factors(size_t(f.width) * f.height);
    for (size_t i = 0; i < factors.size(); ++i)
      factors[i] = f.rgba[4 * i];
    return factors;
  }
  double raysPerPixel() {
    const size_t rays =
        umbrafold::bench::recordPassRays(*world_, pass_, shaded_).size();
    return double(rays) / (double(shaded_.width) * shaded_.height);
  }

private:
  cli::CommandScene loaded_;
  Frame shaded_;
  std::unique_ptr<RenderWorld> world_;
  PixelFilter pass_{};
  std::vector<std::string> areaLights_;
};

struct Options {
  std::vector<int> levels{2, 3, 4, 6, 8, 12, 16, 24};
  int reference = 48, povReference = 40, repeat = 3;
  bool pov = true;
  bool povReuse = false; // POV-Ray's reference from the run before
  // The scene; the built-in demo when empty.
  std::optional<std::string> scene = kSource + "/bench/cubes.scene";
};

// full and adaptive: the pass's CPU time; fullNet and adaptiveNet: net of
// the same pass without area shadows (its work per pixel), paired with each
// run, as POV-Ray's are net of its render with a point light.
void ours(const Options &o, std::vector<Point> &full,
          std::vector<Point> &adaptive, std::vector<Point> &fullNet,
          std::vector<Point> &adaptiveNet) {
  AreaPass pass(o.scene);
  pass.use(o.reference, true);
  const Factors reference = pass.run(2);
  long shaded = 0;
  for (double f : reference)
    shaded += f < kShaded;
  std::printf("%s, reference at level %d; penumbra: %ld of %zu pixels "
              "(factor below %.3f)\n\n",
              o.scene.value_or("the demo").c_str(), o.reference, shaded,
              reference.size(), kShaded);
  std::printf("%5s | %10s %10s %7s | %10s %10s %6s | %9s %9s %7s | %9s %9s\n",
              "level", "rays/px", "adaptive", "fewer", "RMSE", "adaptive",
              "ratio", "cpu s", "adaptive", "ratio", "no shadow", "net adapt");
  for (int level : o.levels) {
    // Ways 0 and 1: adaptive sampling off and on; way 2: no area shadows.
    std::vector<double> cpu[3], net[2], ratio;
    double rmse[2] = {0, 0}, rays[2] = {0, 0};
    for (int way = 0; way < 2; ++way) {
      pass.use(level, way == 1);
      rays[way] = pass.raysPerPixel();
    }
    for (int r = 0; r < o.repeat; ++r) {
      double took[3];
      for (int k = 0; k < 3; ++k) {
        const int way = (r + k) % 3;
        pass.use(level, way == 1);
        pass.areaShadows(way != 2);
        const Factors factors = pass.run(1, &took[way]);
        if (way != 2)
          rmse[way] = penumbraRmse(factors, reference);
        cpu[way].push_back(took[way]);
      }
      ratio.push_back(took[1] / took[0]);
      for (int way = 0; way < 2; ++way)
        net[way].push_back(took[way] - took[2]);
    }
    pass.areaShadows(true);
    const std::string name = "level " + std::to_string(level);
    full.push_back({name, median(cpu[0]), rmse[0]});
    adaptive.push_back({name, median(cpu[1]), rmse[1]});
    fullNet.push_back({name, median(net[0]), rmse[0]});
    adaptiveNet.push_back({name, median(net[1]), rmse[1]});
    std::printf("%5d | %10.2f %10.2f %6.2fx | %10.5f %10.5f %6.3f | %9.4f "
                "%9.4f %7.3f | %9.4f %9.4f\n",
                level, rays[0], rays[1], rays[0] / rays[1], rmse[0], rmse[1],
                rmse[1] / rmse[0], median(cpu[0]), median(cpu[1]),
                median(ratio), median(cpu[2]), median(net[1]));
    std::fflush(stdout);
  }
}

// ---- POV-Ray ----------------------------------------------------------------

struct PovSetting {
  std::string name;
  int n, adaptive; // adaptive -1: plain jitter
};

// Renders bench/cubes.pov on threads threads with the declarations given;
// returns the child's CPU time, or nothing when povray failed.
std::optional<double> povray(const std::string &declarations,
                             const std::string &png, int threads = 1) {
  const std::string command =
      "povray -D +WT" + std::to_string(threads) +
      " +W640 +H480 -A -F +FN16 File_Gamma=1.0 Declare=AMBIENT=0 " +
      declarations + " +I" + kSource + "/bench/cubes.pov +O" + png +
      " >/tmp/umbrafold-time-to-quality-povray.log 2>&1";
  return umbrafold::bench::childCpuSeconds(command);
}

std::string declare(const PovSetting &s) {
  return "Declare=AREA=1 Declare=N=" + std::to_string(s.n) +
         " Declare=ADAPTIVE=" + std::to_string(s.adaptive);
}

// The light factor of every pixel: a render over the shadowless one.
Factors povFactors(const std::string &png, const Image &shadowless) {
  const Image lit = loadImageFile(png);
  Factors f(size_t(lit.width) * lit.height, 1.0);
  for (size_t i = 0; i < f.size(); ++i) {
    const double full = shadowless.rgba[4 * i] + shadowless.rgba[4 * i + 1] +
                        shadowless.rgba[4 * i + 2];
    const double seen =
        lit.rgba[4 * i] + lit.rgba[4 * i + 1] + lit.rgba[4 * i + 2];
    if (full > 0.02)
      f[i] = seen / full;
  }
  return f;
}

bool theirs(const Options &o, std::vector<Point> &jittered,
            std::vector<Point> &adaptive) {
  if (std::system("command -v povray >/dev/null 2>&1") != 0) {
    std::puts("\nPOV-Ray: skipped, povray is not installed");
    return false;
  }
  const std::string dir = "/tmp/umbrafold-time-to-quality-";
  if (!povray("Declare=AREA=0 Declare=SHADOWLESS=1", dir + "shadowless.png") ||
      (!o.povReuse &&
       !povray(declare({"", o.povReference, -1}), dir + "reference.png", 2))) {
    std::puts("\nPOV-Ray: skipped, povray failed; see "
              "/tmp/umbrafold-time-to-quality-povray.log");
    return false;
  }
  const Image shadowless = loadImageFile(dir + "shadowless.png");
  const Factors reference = povFactors(dir + "reference.png", shadowless);
  std::vector<PovSetting> settings;
  for (int n : {3, 4, 6, 8, 12, 16})
    settings.push_back({"jitter " + std::to_string(n), n, -1});
  for (int n : {9, 17, 33})
    for (int a : {0, 1, 2})
      settings.push_back({"adaptive " + std::to_string(a) + ", " +
                              std::to_string(n) + " x " + std::to_string(n),
                          n, a});
  std::vector<std::vector<double>> net(settings.size());
  std::vector<double> rmse(settings.size());
  for (int r = 0; r < o.repeat; ++r) {
    const auto point = povray("Declare=AREA=0", dir + "point.png");
    for (size_t i = 0; i < settings.size(); ++i) {
      const std::string png = dir + "area.png";
      const auto area = povray(declare(settings[i]), png);
      if (!point || !area)
        return false;
      net[i].push_back(*area - *point);
      rmse[i] = penumbraRmse(povFactors(png, shadowless), reference);
    }
  }
  std::printf("\nPOV-Ray 3.7, cubes.pov 640 x 480, one thread; reference: "
              "%d x %d jittered\n%-22s | %9s | %10s\n",
              o.povReference, o.povReference, "area light", "net cpu s",
              "RMSE");
  for (size_t i = 0; i < settings.size(); ++i) {
    const Point p{settings[i].name, median(net[i]), rmse[i]};
    std::printf("%-22s | %9.4f | %10.5f\n", p.setting.c_str(), p.cpu, p.rmse);
    (settings[i].adaptive < 0 ? jittered : adaptive).push_back(p);
  }
  return true;
}

// The way's lower envelope: its settings by CPU time, each kept only when
// it errs less than every cheaper one.
std::vector<Point> envelope(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](const Point &a, const Point &b) { return a.cpu < b.cpu; });
  std::vector<Point> kept;
  for (const Point &p : points)
    if (kept.empty() || p.rmse < kept.back().rmse)
      kept.push_back(p);
  return kept;
}

std::vector<int> parseList(const char *s) {
  std::vector<int> v;
  for (const char *p = s; *p;) {
    v.push_back(std::atoi(p));
    const char *comma = std::strchr(p, ',');
    if (!comma)
      break;
    p = comma + 1;
  }
  return v;
}

} // namespace

int main(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--no-pov")
      o.pov = false;
    else if (a == "--pov-reuse-reference")
      o.povReuse = true;
    else if (a == "--levels" && next)
      o.levels = parseList(argv[++i]);
    else if (a == "--reference" && next)
      o.reference = std::atoi(argv[++i]);
    else if (a == "--pov-reference" && next)
      o.povReference = std::atoi(argv[++i]);
    else if (a == "--repeat" && next)
      o.repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--scene" && next) {
      const std::string scene = argv[++i];
      o.scene = scene == "demo" ? std::nullopt : std::optional(scene);
      o.pov = o.pov && o.scene == kSource + "/bench/cubes.scene";
    } else if (a == "--module" && next)
      modulePath = argv[++i];
    else {
      std::fprintf(stderr, "time_to_quality: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<Point> full, adaptive, fullNet, adaptiveNet, jittered,
      povAdaptive;
  ours(o, full, adaptive, fullNet, adaptiveNet);
  const bool pov = o.pov && theirs(o, jittered, povAdaptive);

  struct Way {
    const char *name;
    std::vector<Point> points;
  };
  std::vector<Way> ways{{"ours, whole pattern", envelope(full)},
                        {"ours, adaptive", envelope(adaptive)},
                        {"ours, whole, net", envelope(fullNet)},
                        {"ours, adaptive, net", envelope(adaptiveNet)}};
  if (pov) {
    ways.push_back({"POV-Ray jitter", envelope(jittered)});
    ways.push_back({"POV-Ray adaptive", envelope(povAdaptive)});
  }
  std::printf("\nCPU seconds to a penumbra RMSE of\n%-22s", "");
  for (double t : kTargets)
    std::printf(" | %8.3f", t);
  std::printf("\n");
  for (const Way &w : ways) {
    std::printf("%-22s", w.name);
    for (double t : kTargets)
      std::printf(" | %8.3f", timeTo(t, w.points));
    std::printf("\n");
  }
  // Ours adaptive, whole and net, against the better of POV-Ray's two.
  if (pov)
    for (const Way *mine : {&ways[1], &ways[3]}) {
      std::printf("%-22s",
                  mine == &ways[1] ? "adaptive / POV best" : "net / POV best");
      for (double t : kTargets) {
        const double best =
            std::fmin(timeTo(t, ways[4].points), timeTo(t, ways[5].points));
        std::printf(" | %8.3f", timeTo(t, mine->points) / best);
      }
      std::printf("\n");
    }
  return 0;
}
