// The area-shadow pass's performance table. Each figure is the ratio of two
// measurements taken one right after the other in this run, repeated; the
// table shows the median ratio of wall time and of CPU time (these machines
// are shared: CPU time is the steadier), next to the figure's goal.
//
//   build/perf_table [--repeat N] [--level N] [--figures 1,2,3,4,5,6]
//                    [--module FILE]
//
// 1  the whole area-shadow pass / the same shadow rays cast bare through the
//    host's ray scene (one thread): what the pass adds to its rays
// 2  the host's closest-hit ray cast (the module's rayCast) / Embree's own
//    rtcIntersect1 on the same triangles without any of the host's rules
// 3  a classic ray tracer's (POV-Ray's) cost per area-light shadow ray /
//    ours, on bench/cubes.scene and bench/cubes.pov (skipped without povray)
// 4  frame time on one thread / on two (demo and study, levels 1, 6, 8)
// 5  the NoiseReduction pass at radius 5 / the area-shadow pass at level 6
// 6  the area-shadow pass's shadow rays per second with the host's ray
//    batches (Embree's packets) / casting ray by ray with rayCast, one
//    thread: where the blocker's distance is not needed (decay off: the
//    occlusion test) and where it is (decay on: closest hits)
//
// Figures 1, 2 and 6 run on bench/cubes.scene (640 x 480, a plane and three
// cubes) and on the shadow study, figure 5 on the cubes only (the study has
// no NoiseReduction filter); figure 4 renders whole frames.
#include <embree3/rtcore.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "host/cli/command_scene.h"
#include "host/plugins/renderer.h"
#include "host/render/pixel_filter_pass.h"
#include "host/render/ray_context.h"
#include "host/render/ray_functions.h"
#include "host/render/render_world.h"
#include "host/settings/scene_settings.h"
#include "measures.h"
#include "module/host_services.h"
#include "module/render_memory.h"
#include "pass_rays.h"
#include "shaded_frame.h"

namespace {

using namespace umbrafold::host;
using umbrafold::StInfo;
using umbrafold::bench::PassRays;
using umbrafold::bench::recordPassRays;

const std::string kSource = UMBRAFOLD_SOURCE_DIR;
const std::string kCubes = kSource + "/bench/cubes.scene";
const std::string kStudy = kSource + "/scenes/study.scene";
const std::string kDemo = kSource + "/scenes/demo.scene";
// The module file the scenes load; --module replaces it, to compare builds.
std::string modulePath = UMBRAFOLD_DEFAULT_MODULE;
constexpr char kAreaPass[] = "Mav_Umbrafold:Render";
constexpr char kNoisePass[] = "Mav_Umbrafold:NoiseReduction";
// The NoiseReduction radius every figure runs with, and its setting.
constexpr int kNoiseRadius = 5;
constexpr char kNoiseRadiusKey[] = "NoiseReduction.fpix";
// Rays kept for the ray cast comparison (figure 2).
constexpr size_t kComparedRays = 400000;

// ---- Timing -----------------------------------------------------------------

struct Timing {
  double wall = 0, cpu = 0; // seconds
};

double clockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Times f; CPU time of the calling thread, or of the whole process when the
// work runs on threads of its own.
enum class Cpu { Thread, Process };
Timing timed(Cpu which, const std::function<void()> &f) {
  const clockid_t clock =
      which == Cpu::Thread ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID;
  const double w0 = clockSeconds(CLOCK_MONOTONIC), c0 = clockSeconds(clock);
  f();
  return {clockSeconds(CLOCK_MONOTONIC) - w0, clockSeconds(clock) - c0};
}

using umbrafold::bench::median;

// Pairwise ratios a / b of repeated measurements.
struct Ratio {
  std::vector<double> wall, cpu;
  void add(const Timing &a, const Timing &b) {
    wall.push_back(a.wall / b.wall);
    cpu.push_back(a.cpu / b.cpu);
  }
};

void printHeader() {
  std::printf("%-58s %-14s %8s %8s  %s\n", "figure", "scene", "wall", "cpu",
              "goal");
}
void printRow(const std::string &figure, const std::string &scene,
              const Ratio &r, const std::string &goal) {
  std::printf("%-58s %-14s %8.3f %8.3f  %s\n", figure.c_str(), scene.c_str(),
              median(r.wall), median(r.cpu), goal.c_str());
  std::fflush(stdout);
}

// Sets the NoiseReduction radius of the figures, where the scene has the
// filter.
void useNoiseRadius(SceneSettings &settings) {
  if (settings.has(kNoiseRadiusKey))
    settings.set(std::string(kNoiseRadiusKey) + "=" +
                 std::to_string(kNoiseRadius));
}

// ---- A loaded scene, shaded once --------------------------------------------

class Prepared {
public:
  Prepared(const std::string &path, int level) : loaded_(path, modulePath) {
    SceneSettings settings(loaded_.host(), loaded_.plugins());
    settings.setSamplingLevel(level);
    useNoiseRadius(settings);
    umbrafold::bench::ShadedFrame shaded = umbrafold::bench::shadeOnce(loaded_);
    shaded_ = std::move(shaded.frame);
    world_ = std::move(shaded.world);
    for (const auto &f : loaded_.plugins().pixelFilters()) {
      if (f->serverName() == kAreaPass)
        areaPass_ = f->pixelFilter();
      else if (f->serverName() == kNoisePass)
        noisePass_ = f->pixelFilter();
    }
    rays_ = raysByTile(recordPassRays(*world_, areaPass_, shaded_));
  }

  RenderWorld &world() { return *world_; }
  // The module's plain shadow rays in the host's batches, or one by one.
  void useRayBatches(bool on) { loaded_.offerRayBatches(on); }
  // Every area light's decay by the blocker's distance on or off.
  void useDecay(bool on) {
    SceneSettings settings(loaded_.host(), loaded_.plugins());
    for (const LightShadowSettings &l : settings.lightShadows())
      settings.set("light." + l.light + ".decay=" + (on ? "on" : "off"));
  }
  const Frame &shaded() const { return shaded_; }
  // The pass's shadow rays, tile by tile in the order a render lays its
  // tiles; the rays of tile t are tileRays()[t] .. tileRays()[t + 1] - 1.
  const PassRays &rays() const { return rays_; }
  const std::vector<size_t> &tileRays() const { return tileRays_; }
  bool hasNoisePass() const { return noisePass_.handler != nullptr; }

  // The Render filter's pass over a copy of the shaded frame; settings may
  // bring a progress callback.
  Frame areaPass(int threads, RenderSettings settings = {}) {
    Frame f = shaded_;
    settings.threads = threads;
    runPixelFilter(*world_, areaPass_, f, settings);
    return f;
  }
  // The NoiseReduction pass over f, or over a region of it.
  void noisePass(Frame &f, int threads,
                 std::optional<PixelRegion> region = std::nullopt) {
    RenderSettings settings{threads};
    settings.region = region;
    runPixelFilter(*world_, noisePass_, f, settings);
  }

private:
  // The rays ordered by the tile of their pixel, each tile's in the order
  // they were cast, with where each tile's rays start.
  PassRays raysByTile(const PassRays &cast) {
    const int tile = RenderSettings{}.tileSize;
    const int columns = (shaded_.width + tile - 1) / tile;
    const int rows = (shaded_.height + tile - 1) / tile;
    std::vector<std::vector<size_t>> byTile(size_t(columns) * rows);
    for (size_t i = 0; i < cast.size(); ++i)
      byTile[size_t(cast.y[i] / tile) * columns + cast.x[i] / tile].push_back(
          i);
    PassRays sorted;
    for (const std::vector<size_t> &rays : byTile) {
      tileRays_.push_back(sorted.size());
      for (size_t i : rays) {
        sorted.origins.push_back(cast.origins[i]);
        sorted.directions.push_back(cast.directions[i]);
        sorted.x.push_back(cast.x[i]);
        sorted.y.push_back(cast.y[i]);
      }
    }
    tileRays_.push_back(sorted.size());
    return sorted;
  }

  cli::CommandScene loaded_;
  Frame shaded_;
  std::unique_ptr<RenderWorld> world_;
  PixelFilter areaPass_{}, noisePass_{};
  PassRays rays_;
  std::vector<size_t> tileRays_;
};

// ---- The pass's rays, cast bare ---------------------------------------------

struct Rays {
  std::vector<Vec3> origins, directions;
};

// Hands cast the shadow rays the pass casts in tiles first .. last (all of
// them by default), as the estimator built them; returns how many.
template <class Cast>
long long forEachShadowRay(Prepared &p, const Cast &cast, long first = 0,
                           long last = -1) {
  const std::vector<size_t> &starts = p.tileRays();
  if (last < 0)
    last = long(starts.size()) - 2;
  const PassRays &rays = p.rays();
  for (size_t i = starts[first]; i < starts[last + 1]; ++i)
    cast(rays.origins[i], rays.directions[i]);
  return (long long)(starts[last + 1] - starts[first]);
}

// ---- Figures
// ------------------------------------------------------------------

struct Options {
  int repeat = 5;
  int level = 6;
  std::vector<int> figures{1, 2, 3, 4, 5, 6};
  bool wants(int f) const {
    return std::find(figures.begin(), figures.end(), f) != figures.end();
  }
};

// The area-shadow pass on one render thread, which stops after every tile
// to call between(tiles finished) on that thread. Returns the pass's own
// time without the stops; stops, when given, gets theirs.
Timing areaPassInTurns(Prepared &p, long tiles,
                       const std::function<void(long finished)> &between,
                       Timing *stops = nullptr) {
  Timing pass, stopped;
  // The render thread's clocks where the pass last resumed; its CPU clock
  // starts at zero with the thread.
  Timing mark{clockSeconds(CLOCK_MONOTONIC), 0.0};
  RenderSettings settings;
  settings.progress = [&](double done) {
    const Timing now{clockSeconds(CLOCK_MONOTONIC),
                     clockSeconds(CLOCK_THREAD_CPUTIME_ID)};
    pass.wall += now.wall - mark.wall;
    pass.cpu += now.cpu - mark.cpu;
    between(std::lround(done * double(tiles)));
    mark = {clockSeconds(CLOCK_MONOTONIC),
            clockSeconds(CLOCK_THREAD_CPUTIME_ID)};
    stopped.wall += mark.wall - now.wall;
    stopped.cpu += mark.cpu - now.cpu;
  };
  p.areaPass(1, settings);
  if (stops)
    *stops = stopped;
  return pass;
}

// Figure 1: the pass against its rays cast bare, one thread each. The two
// take turns tile by tile: the pass's one render thread stops after every
// other tile (its progress callback) to cast that tile's rays and the next
// tile's bare, so a neighbour's load on the machine falls on both alike and
// each warms the caches for the other equally often.
void passAgainstBareRays(Prepared &p, const std::string &scene,
                         const Options &o) {
  Ratio r;
  const RenderSettings defaults;
  const int tile = defaults.tileSize;
  const int columns = (p.shaded().width + tile - 1) / tile;
  const int rows = (p.shaded().height + tile - 1) / tile;
  const long tiles = long(columns) * rows;
  for (int i = 0; i < o.repeat; ++i) {
    long long blocked = 0;
    Timing bare;
    const Timing pass = areaPassInTurns(
        p, tiles,
        [&](long finished) {
          const long last = finished - 1;
          if (last % 2 == 0)
            forEachShadowRay(
                p,
                [&](const Vec3 &origin, const Vec3 &d) {
                  blocked += p.world().distance(origin, d) >= 0;
                },
                last, std::min(last + 1, tiles - 1));
        },
        &bare);
    if (blocked < 0)
      std::puts("");
    r.add(pass, bare);
  }
  printRow("1 area-shadow pass / the same rays cast bare (1 thread)", scene, r,
           "<= 0.65");
}

// Closest hits cast straight with rtcIntersect1, without any of the host's
// code around it: in the host's own Embree scene with the host's start
// offset (the figure), or in a scene of Embree's defaults with a fixed start
// offset (for reference: what the host's exact rules cost).
class BareEmbree {
public:
  // The host's scene, the host's rays.
  explicit BareEmbree(RTCScene hostScene) : scene_(hostScene) {}
  // A scene of the world's triangles with default flags.
  explicit BareEmbree(const RenderWorld &world) {
    device_ = rtcNewDevice(nullptr);
    scene_ = rtcNewScene(device_);
    rtcSetSceneBuildQuality(scene_, RTC_BUILD_QUALITY_HIGH);
    for (const RenderObject &object : world.objects()) {
      if (object.triangles.empty())
        continue;
      RTCGeometry g = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
      auto *v = static_cast<float *>(rtcSetNewGeometryBuffer(
          g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
          object.worldPoints.size()));
      for (size_t i = 0; i < object.worldPoints.size(); ++i) {
        v[3 * i] = float(object.worldPoints[i].x);
        v[3 * i + 1] = float(object.worldPoints[i].y);
        v[3 * i + 2] = float(object.worldPoints[i].z);
      }
      auto *t = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
          g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned),
          object.triangles.size()));
      for (size_t i = 0; i < object.triangles.size(); ++i)
        for (int k = 0; k < 3; ++k)
          t[3 * i + k] = unsigned(object.triangles[i].points[k]);
      rtcCommitGeometry(g);
      rtcAttachGeometry(scene_, g);
      rtcReleaseGeometry(g);
    }
    rtcCommitScene(scene_);
  }
  ~BareEmbree() {
    if (!device_)
      return;
    rtcReleaseScene(scene_);
    rtcReleaseDevice(device_);
  }
  // The distance to the nearest triangle beyond tnear, or -1.
  float intersect(const Vec3 &o, const Vec3 &d, float tnear) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh;
    rh.ray.org_x = float(o.x);
    rh.ray.org_y = float(o.y);
    rh.ray.org_z = float(o.z);
    rh.ray.dir_x = float(d.x);
    rh.ray.dir_y = float(d.y);
    rh.ray.dir_z = float(d.z);
    rh.ray.tnear = tnear;
    rh.ray.tfar = INFINITY;
    rh.ray.time = 0;
    rh.ray.mask = ~0u;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene_, &context, &rh);
    return rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1.0f : rh.ray.tfar;
  }

private:
  RTCDevice device_ = nullptr;
  RTCScene scene_;
};

// Figure 2: the module's rayCast against rtcIntersect1 on the same rays.
void hostRayAgainstEmbree(Prepared &p, const std::string &scene,
                          const Options &o) {
  Rays rays;
  const size_t all =
      size_t(forEachShadowRay(p, [](const Vec3 &, const Vec3 &) {}));
  const size_t step = std::max<size_t>(1, all / kComparedRays);
  size_t k = 0;
  forEachShadowRay(p, [&](const Vec3 &origin, const Vec3 &d) {
    if (k++ % step == 0) {
      rays.origins.push_back(origin);
      rays.directions.push_back(d);
    }
  });
  // Start offsets, worked out before timing as Embree's callers would.
  std::vector<float> hostStarts;
  for (const Vec3 &origin : rays.origins)
    hostStarts.push_back(float(RayScene::startOffset(origin)));
  const BareEmbree same(p.world().rays().embreeScene());
  const BareEmbree plain(p.world());
  // Embree's usual way to keep a ray from its own surface: a small fixed
  // start offset (the host's rules are exact instead).
  constexpr float kPlainStart = 1e-4f;
  ScopedRayContext context({&p.world(), 0, 0, 0});
  const size_t n = rays.origins.size();
  // The four casts of a ray range; each returns how many rays hit.
  enum Way { kHost, kWorld, kSame, kPlain, kWays };
  auto cast = [&](int way, size_t from, size_t to) {
    size_t hits = 0;
    for (size_t j = from; j < to; ++j) {
      const Vec3 &origin = rays.origins[j], &d = rays.directions[j];
      switch (way) {
      case kHost: {
        double pos[3], dir[3];
        std::memcpy(pos, &origin, sizeof pos);
        std::memcpy(dir, &d, sizeof dir);
        hits += hostRayCast(pos, dir) >= 0;
        break;
      }
      case kWorld:
        hits += p.world().distance(origin, d) >= 0;
        break;
      case kSame:
        hits += same.intersect(origin, d, hostStarts[j]) >= 0;
        break;
      default:
        hits += plain.intersect(origin, d, kPlainStart) >= 0;
      }
    }
    return hits;
  };
  // The ways take turns over small ranges of rays, in a rotating order, so
  // that a neighbour's load on the machine falls on all of them alike.
  constexpr size_t kRange = 8192;
  Ratio toSame, toPlain;
  std::vector<double> hostNs, sameNs, worldNs;
  size_t disagree = 0;
  for (int i = 0; i < o.repeat; ++i) {
    Timing t[kWays];
    size_t hits[kWays] = {};
    for (size_t from = 0, turn = 0; from < n; from += kRange, ++turn) {
      const size_t to = std::min(n, from + kRange);
      for (int k = 0; k < kWays; ++k) {
        const int way = int((turn + k) % kWays);
        const Timing one =
            timed(Cpu::Thread, [&] { hits[way] += cast(way, from, to); });
        t[way].wall += one.wall;
        t[way].cpu += one.cpu;
      }
    }
    toSame.add(t[kHost], t[kSame]);
    toPlain.add(t[kHost], t[kPlain]);
    hostNs.push_back(1e9 * t[kHost].cpu / double(n));
    worldNs.push_back(1e9 * t[kWorld].cpu / double(n));
    sameNs.push_back(1e9 * t[kSame].cpu / double(n));
    auto differ = [](size_t a, size_t b) { return a > b ? a - b : b - a; };
    disagree = std::max({disagree, differ(hits[kHost], hits[kSame]),
                         differ(hits[kWorld], hits[kSame])});
  }
  printRow("2 host closest-hit ray cast / rtcIntersect1, same scene", scene,
           toSame, "<= 1.10");
  printRow("  (the same / Embree defaults, start offset 1e-4)", scene, toPlain,
           "");
  std::printf("    (%zu rays, %.0f ns each through the host's ray function, "
              "%.0f through its ray scene, %.0f bare; hit counts differ by "
              "%zu)\n",
              rays.origins.size(), median(hostNs), median(worldNs),
              median(sameNs), disagree);
}

// Figure 5: the NoiseReduction pass against the area-shadow pass, one
// thread each. The two take turns row of tiles by row of tiles, as figure 1
// does: once the area-shadow pass has finished the row below a row of
// tiles, every neighbour that row's NoiseReduction reads is there, and it
// runs (its CPU time counted apart) before the pass goes on.
void noiseAgainstPass(Prepared &p, const std::string &scene, const Options &o) {
  if (!p.hasNoisePass())
    return;
  const int tile = RenderSettings{}.tileSize;
  const int width = p.shaded().width, height = p.shaded().height;
  const int columns = (width + tile - 1) / tile;
  const int rows = (height + tile - 1) / tile;
  // Rows of tiles below a row that its neighbours reach into.
  const int reach = (kNoiseRadius + tile - 1) / tile;
  Ratio r;
  std::vector<double> noiseMs, passMs, wholeMs;
  for (int i = 0; i < o.repeat; ++i) {
    // Untimed: the colours the NoiseReduction pass starts from.
    Frame composed = p.areaPass(1);
    Timing noise;
    int noisedRows = 0;
    auto noiseUpTo = [&](int lastRow) {
      for (; noisedRows <= std::min(lastRow, rows - 1); ++noisedRows) {
        const PixelRegion row{0, noisedRows * tile, width,
                              (noisedRows + 1) * tile};
        const Timing one =
            timed(Cpu::Process, [&] { p.noisePass(composed, 1, row); });
        noise.wall += one.wall;
        noise.cpu += one.cpu;
      }
    };
    const Timing pass =
        areaPassInTurns(p, long(columns) * rows, [&](long finished) {
          noiseUpTo(int(finished / columns) - 1 - reach);
        });
    noiseUpTo(rows - 1);
    r.add(noise, pass);
    noiseMs.push_back(1e3 * noise.cpu);
    passMs.push_back(1e3 * pass.cpu);
    // The same NoiseReduction pass over the whole frame at once, as a
    // render runs it: not interleaved with the area-shadow pass.
    wholeMs.push_back(
        1e3 * timed(Cpu::Process, [&] { p.noisePass(composed, 1); }).cpu);
  }
  printRow("5 NoiseReduction (radius 5) / area-shadow pass (level 6)", scene, r,
           "<= 0.25");
  std::printf("    (NoiseReduction %.0f ms, area-shadow pass %.0f ms: medians "
              "of CPU time; fastest %.0f and %.0f ms)\n",
              median(noiseMs), median(passMs),
              *std::min_element(noiseMs.begin(), noiseMs.end()),
              *std::min_element(passMs.begin(), passMs.end()));
  std::printf("    (NoiseReduction over the whole frame at once, after the "
              "pass: %.0f ms, median)\n",
              median(wholeMs));
}

// Figure 6: the area-shadow pass with the host's ray batches against the
// same pass casting its rays one by one, one render thread each, taking
// turns (each going first every other time). The same rays either way, so
// the ratio of rays per second is the inverse ratio of the times.
void batchesAgainstSingleRays(Prepared &p, const std::string &scene,
                              const Options &o) {
  const double rays =
      double(forEachShadowRay(p, [](const Vec3 &, const Vec3 &) {}));
  for (const bool decay : {false, true}) {
    p.useDecay(decay);
    Ratio r;
    std::vector<double> batchedRate, singleRate; // M rays/s of CPU time
    uint64_t alone = 0; // rays of the packets cast again alone
    for (int i = 0; i < o.repeat; ++i) {
      Timing batched, single;
      auto run = [&](bool batches, Timing &t) {
        p.useRayBatches(batches);
        const uint64_t before = RayScene::raysCastAgainAlone();
        t = timed(Cpu::Process, [&] { p.areaPass(1); });
        alone += RayScene::raysCastAgainAlone() - before;
      };
      if (i % 2 == 0) {
        run(true, batched);
        run(false, single);
      } else {
        run(false, single);
        run(true, batched);
      }
      r.add(single, batched);
      batchedRate.push_back(rays / batched.cpu / 1e6);
      singleRate.push_back(rays / single.cpu / 1e6);
    }
    printRow(decay ? "6 shadow rays/s, ray batches / ray by ray, decay on"
                   : "6 shadow rays/s, ray batches / ray by ray, decay off",
             scene, r, decay ? ">= 1.6" : ">= 2.5");
    std::printf("    (%s: %.2f M rays/s batched, %.2f ray by ray: medians "
                "of CPU time, %.0f rays, %.3f %% of them cast again alone)\n",
                decay ? "closest hits" : "occlusion test", median(batchedRate),
                median(singleRate), rays,
                100.0 * double(alone) / (rays * o.repeat));
  }
  p.useDecay(false);
  p.useRayBatches(true);
}

// Figure 4: whole frames, every filter included, on one and on two threads.
void threadScaling(const std::string &path, const std::string &scene,
                   const Options &o) {
  cli::CommandScene loaded(path, modulePath);
  SceneSettings settings(loaded.host(), loaded.plugins());
  useNoiseRadius(settings);
  for (int level : {1, 6, 8}) {
    settings.setSamplingLevel(level);
    Renderer one(loaded.host(), loaded.plugins(), RenderSettings{1});
    Renderer two(loaded.host(), loaded.plugins(), RenderSettings{2});
    const int frame = loaded.scene().frameStart;
    // A frame each first, untimed: a renderer's first frame sets up what
    // the later ones reuse. Then the two take turns, each going first every
    // other time, so that neither is always the one that follows the other.
    one.render(frame);
    two.render(frame);
    Ratio r;
    std::vector<double> busy; // cores kept busy on two threads
    for (int i = 0; i < o.repeat; ++i) {
      Timing a, b;
      auto timeOne = [&] {
        a = timed(Cpu::Process, [&] { one.render(frame); });
      };
      auto timeTwo = [&] {
        b = timed(Cpu::Process, [&] { two.render(frame); });
      };
      if (i % 2 == 0) {
        timeOne();
        timeTwo();
      } else {
        timeTwo();
        timeOne();
      }
      r.add(a, b);
      busy.push_back(b.cpu / b.wall);
    }
    printRow("4 frame time, 1 thread / 2 threads, level " +
                 std::to_string(level),
             scene, r, ">= 1.85 (wall)");
    // The wall ratio is the cores kept busy times the cpu ratio: the first
    // is the renderer's (serial work, threads waiting), the second the
    // machine's (the same work costing more CPU time on two cores at once).
    std::printf("    (two threads kept %.2f cores busy: CPU time / wall "
                "time, median)\n",
                median(busy));
  }
}

// ---- Figure 3: POV-Ray ------------------------------------------------------

struct PovRun {
  double cpu = 0; // seconds of the child process
  double shadowRays = 0;
};

// Renders bench/cubes.pov on one thread; area selects the area light.
std::optional<PovRun> povray(bool area) {
  const std::string log = "/tmp/umbrafold-perf-table-povray.log";
  const std::string command = "povray -D +WT1 +W640 +H480 -A -F Declare=AREA=" +
                              std::string(area ? "1" : "0") + " +I" + kSource +
                              "/bench/cubes.pov >" + log + " 2>&1";
  const std::optional<double> cpu = umbrafold::bench::childCpuSeconds(command);
  if (!cpu)
    return std::nullopt;
  PovRun run;
  run.cpu = *cpu;
  FILE *f = std::fopen(log.c_str(), "r");
  if (!f)
    return std::nullopt;
  char line[512];
  const std::regex tests(R"(Shadow Ray Tests:\s+([0-9]+))");
  while (std::fgets(line, sizeof line, f)) {
    std::cmatch m;
    if (std::regex_search(line, m, tests))
      run.shadowRays = std::stod(m[1].str());
  }
  std::fclose(f);
  return run;
}

// Figure 3: POV-Ray's cost per area-light shadow ray against ours, the
// area-shadow pass's CPU time per shadow ray on one thread. Each repeat
// times ours between POV-Ray's two runs, so that both meet the machine in
// the same state.
void againstPovray(Prepared &cubes, const Options &o) {
  if (std::system("command -v povray >/dev/null 2>&1") != 0) {
    std::puts("3 (skipped: povray is not installed)");
    return;
  }
  const double rays =
      double(forEachShadowRay(cubes, [](const Vec3 &, const Vec3 &) {}));
  Ratio r;
  for (int i = 0; i < o.repeat; ++i) {
    const auto area = povray(true);
    const Timing ours = timed(Cpu::Process, [&] { cubes.areaPass(1); });
    const auto point = povray(false);
    if (!area || !point || area->shadowRays <= point->shadowRays) {
      std::puts("3 (skipped: povray failed; see "
                "/tmp/umbrafold-perf-table-povray.log)");
      return;
    }
    const double theirs =
        (area->cpu - point->cpu) / (area->shadowRays - point->shadowRays);
    r.wall.push_back(NAN);
    r.cpu.push_back(theirs / (ours.cpu / rays));
  }
  printRow("3 POV-Ray area-light cost per shadow ray / ours", "cubes", r,
           ">= 2.2 (cpu)");
}

std::vector<int> parseList(const char *s) {
  std::vector<int> v;
  for (const char *p = s; *p;) {
    v.push_back(std::atoi(p));
    p = std::strchr(p, ',');
    if (!p)
      break;
    ++p;
  }
  return v;
}

} // namespace

int main(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--repeat") && hasValue)
      o.repeat = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--level") && hasValue)
      o.level = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--figures") && hasValue)
      o.figures = parseList(argv[++i]);
    else if (!std::strcmp(argv[i], "--module") && hasValue)
      modulePath = argv[++i];
    else {
      std::fprintf(stderr, "usage: perf_table [--repeat N] [--level N] "
                           "[--figures 1,2,3,4,5,6] [--module FILE]\n");
      return 2;
    }
  }
  std::printf("medians of %d paired runs; each figure is a ratio A / B\n\n",
              o.repeat);
  printHeader();
  for (const auto &[path, scene] :
       {std::pair{kCubes, std::string("cubes 640x480")},
        std::pair{kStudy, std::string("study")}}) {
    if (!o.wants(1) && !o.wants(2) && !o.wants(3) && !o.wants(5) && !o.wants(6))
      break;
    Prepared p(path, o.level);
    if (o.wants(1))
      passAgainstBareRays(p, scene, o);
    if (o.wants(2))
      hostRayAgainstEmbree(p, scene, o);
    if (o.wants(3) && path == kCubes)
      againstPovray(p, o);
    if (o.wants(5))
      noiseAgainstPass(p, scene, o);
    if (o.wants(6))
      batchesAgainstSingleRays(p, scene, o);
  }
  if (o.wants(4)) {
    threadScaling(kDemo, "demo", o);
    threadScaling(kStudy, "study", o);
  }
  return 0;
}
