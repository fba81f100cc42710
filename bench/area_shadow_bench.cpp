// Cost of the area-shadow pass against the shadow rays it casts.
//
// Renders the shadow study once, then measures
//   - the Render filter's pass over the finished frame, as the host runs it,
//   - the estimator alone, called for every recorded spot (settings lookup,
//     light evaluation, cache lookups, jitter, callbacks and the rays), and
//   - the very rays the pass casts (recorded from it once), cast straight
//     through the ray scene's distance query, the one the pass's ray
//     function answers with, and through that ray function itself,
// and prints shadow rays per second for each and how much time per ray the
// first two add to the bare rays.
//
//   build/area_shadow_bench [--level N] [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../tests/support/shadow_study_fixture.h"
#include "host/render/pixel_filter_pass.h"
#include "host/render/ray_context.h"
#include "host/render/ray_functions.h"
#include "host/render/render_world.h"
#include "pass_rays.h"
#include "shadow/area_shadow_estimator.h"
#include "shadow/item_param_cache.h"

namespace {

using namespace umbrafold;

struct Setup {
  testing::StudyRender study;
  host::Frame frame;
  std::unique_ptr<host::RenderWorld> world;
  long long composedPixels = 0;
  int level;
  bench::PassRays rays; // the pass's own shadow rays

  explicit Setup(int samplingLevel)
      : study(320, 240, settings(samplingLevel)), level(samplingLevel) {
    frame = study.render(2);
    world = std::make_unique<host::RenderWorld>(
        study.host().scene(),
        host::Renderer(study.host(), std::vector<host::PixelFilter>{})
            .frameTime(1));
    const StInfo *st = study.record();
    for (int i = 0; i < st->width * st->height; ++i)
      composedPixels += st->buff1[i] != LWITEM_NULL;
    rays = bench::recordPassRays(*world, study.filter().pixelFilter(), frame);
  }
  static testing::StudySettings settings(int level) {
    testing::StudySettings s;
    s.level = level;
    return s;
  }
  long long raysPerPass() const { return (long long)rays.size(); }
};

Setup *setup = nullptr;

void areaShadowPass(benchmark::State &state) {
  const host::RenderSettings settings{int(state.range(0))};
  for (auto _ : state) {
    host::Frame input = setup->frame;
    host::runPixelFilter(*setup->world, setup->study.filter().pixelFilter(),
                         input, settings);
    benchmark::DoNotOptimize(input.rgba.data());
  }
  state.SetItemsProcessed(state.iterations() * setup->raysPerPass());
}

// The rays alone: the pass's own, cast on one thread through the ray
// scene's distance query or through the host's ray function around it.
void bareShadowRays(benchmark::State &state) {
  const bool viaHost = state.range(0);
  host::ScopedRayContext context({setup->world.get(), 0, 0, 0});
  const bench::PassRays &rays = setup->rays;
  for (auto _ : state) {
    long long blocked = 0;
    for (size_t i = 0; i < rays.size(); ++i) {
      const host::Vec3 &origin = rays.origins[i],
                       &direction = rays.directions[i];
      if (viaHost) {
        const double pos[3] = {origin.x, origin.y, origin.z},
                     dir[3] = {direction.x, direction.y, direction.z};
        blocked += host::hostRayCast(pos, dir) >= 0;
      } else {
        blocked += setup->world->distance(origin, direction) >= 0;
      }
    }
    benchmark::DoNotOptimize(blocked);
  }
  state.SetItemsProcessed(state.iterations() * setup->raysPerPass());
}

// The estimator alone, called in this process for the same recorded spots
// with the host's ray functions: its own cost (settings lookup, light
// evaluation, cache lookups, jitter, callbacks) plus the rays.
void estimatorCalls(benchmark::State &state) {
  StInfo *st = const_cast<StInfo *>(setup->study.record());
  acquireHostServices(setup->study.host().globalFunction());
  refreshItemParams(setup->world->time(), 1);
  RenderFilter filter;
  LightSettings &e =
      findLightSettings(*filter.lights, setup->study.study().light);
  e.areaShadow = 1;
  e.samplingLevel = setup->level;
  host::ScopedRayContext context({setup->world.get(), 0, 0, 0});
  void *slot = nullptr;
  for (auto _ : state) {
    double sum = 0;
    for (int y = 0; y < st->height; ++y)
      for (int x = 0; x < st->width; ++x) {
        const int i = st->index(x, y);
        if (st->buff1[i] == LWITEM_NULL)
          continue;
        const Float3 t = st->buff5[i];
        sum += AreaShadowEstimator::estimate(
                   0, filter, host::hostRayCast, host::hostRayShade,
                   st->buff1[i], x, y, st->buff2[i], normalized(st->buff3[i]),
                   st->buff4[i], Vec3{t.r, t.g, t.b}, &slot)
                   .x;
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * setup->raysPerPass());
}

// Remembers the rays per second of each benchmark, to print the ratios at
// the end: the median of its repetitions, from the "median" aggregate when
// the library computed one, else from the single runs themselves (never
// from the mean, deviation or coefficient-of-variation rows).
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end())
        continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Iteration)
        single_[name].push_back(it->second.value);
      else if (run.aggregate_name == "median")
        median_[name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Rays per second of the benchmark of that name, 0 when it did not run.
  double rate(const std::string &name) const {
    if (auto m = median_.find(name); m != median_.end())
      return m->second;
    auto s = single_.find(name);
    if (s == single_.end() || s->second.empty())
      return 0.0;
    std::vector<double> v = s->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  }

private:
  std::map<std::string, std::vector<double>> single_;
  std::map<std::string, double> median_;
};

} // namespace

int main(int argc, char **argv) {
  int level = 6;
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--level"))
      level = std::atoi(argv[i + 1]);
  Setup s(level);
  setup = &s;
  std::printf("shadow study 320x240, sampling level %d: %lld recorded "
              "pixels, %lld shadow rays per pass\n",
              level, s.composedPixels, s.raysPerPass());

  benchmark::RegisterBenchmark("area_shadow_pass", areaShadowPass)
      ->Arg(1)
      ->Arg(2)
      ->ArgName("threads")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("estimator_calls", estimatorCalls)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("bare_shadow_rays", bareShadowRays)
      ->Arg(0)
      ->Arg(1)
      ->ArgName("via_host_ray_cast")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double pass = reporter.rate("area_shadow_pass/threads:1/real_time");
  const double estimator = reporter.rate("estimator_calls/real_time");
  const double bare =
      reporter.rate("bare_shadow_rays/via_host_ray_cast:0/real_time");
  if (pass > 0 && estimator > 0 && bare > 0)
    std::printf("\nshadow rays per second, one thread (medians):\n"
                "  bare rays        %.3g\n"
                "  estimator calls  %.3g  (%+.1f %% time per ray)\n"
                "  whole pass       %.3g  (%+.1f %% time per ray)\n",
                bare, estimator, (bare / estimator - 1) * 100, pass,
                (bare / pass - 1) * 100);
  return 0;
}
