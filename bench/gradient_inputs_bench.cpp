// Cost of the textured shadow boost.
//
//   - occlusion/QUALITY: one evaluation of each "Ambient Occlusion" input at
//     the recorded spots of the shadow study, against
//   - bare_rays/QUALITY: the same number of hemisphere rays cast straight
//     through the ray scene from the same spots;
//   - gallery_frame/threads: a whole frame of scenes/gradients.scene
//     (shaders with textured boosts, the Render and NoiseReduction filters)
//     at 1 and 2 threads.
//
//   build/gradient_inputs_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "../tests/support/shadow_study_fixture.h"
#include "../tests/support/source_dir.h"
#include "host/gltf/gltf_model_importer.h"
#include "host/plugins/renderer.h"
#include "host/render/ray_context.h"
#include "host/render/ray_functions.h"
#include "host/render/render_world.h"
#include "host/scenefile/scene_file.h"
#include "module/host_services.h"
#include "params/gradient_inputs.h"

namespace {

using namespace umbrafold;

// Indexed by quality. An evaluation counts as rings x rings x 3 rays, so quality 0 stands for 27
// and quality 4 for 432. In occlusion the figure only scales the reported rate, while in bareRays
// it also sets how many rays are cast.
constexpr int kRings[5] = {3, 6, 8, 10, 12};
// Quality is added to this index, so qualities 0 to 4 select inputs 27 to 31.
constexpr int kFirstOcclusionInput = 27;

struct Setup {
  testing::StudyRender study{160, 120, testing::StudySettings{}};
  std::unique_ptr<host::RenderWorld> world;
  long long spots = 0;

  Setup() {
    // The render comes first because the spots counted below are read from the record it leaves
    // behind.
    study.render(2);
    world = std::make_unique<host::RenderWorld>(study.host().scene(), 0.0);
    const StInfo *st = study.record();
    for (int i = 0; i < st->width * st->height; ++i)
      spots += st->buff1[i] != LWITEM_NULL;
  }
};

// Benchmark functions receive only the State, so the shared study reaches them through this
// pointer, which main sets before any of them runs.
Setup *setup = nullptr;

void occlusion(benchmark::State &state) {
  const int quality = int(state.range(0));
  acquireHostServices(setup->study.host().globalFunction());
  // hostRayCast takes just a position and a direction; the world it casts into comes from this
  // context, which must outlive the loop.
  host::ScopedRayContext context({setup->world.get(), 0, 0, 0});
  const StInfo *st = setup->study.record();
  // One descriptor serves every quality, since the choice is made by the index passed with it.
  LWTxtrParamDesc input = gradientInputTable()[0];
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < st->width * st->height; ++i) {
      if (st->buff1[i] == LWITEM_NULL)
        continue;
      LWMicropol mp{};
      mp.objID = st->buff1[i];
      mp.wPos[0] = st->buff2[i].x, mp.wPos[1] = st->buff2[i].y,
      mp.wPos[2] = st->buff2[i].z;
      mp.wNorm[0] = st->buff3[i].x, mp.wNorm[1] = st->buff3[i].y,
      mp.wNorm[2] = st->buff3[i].z;
      mp.rayCast = host::hostRayCast;
      sum += evaluateGradientInput(&input, kFirstOcclusionInput + quality, &mp,
                                   nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
  // Items are rays rather than evaluations, so the rate can be set directly against bare_rays of
  // the same quality.
  const int rings = kRings[quality];
  state.SetItemsProcessed(state.iterations() * setup->spots * rings * rings *
                          3);
}

// The same rays without the input around them: cosine-free hemisphere
// directions around each spot's normal, cast through the ray scene.
void bareRays(benchmark::State &state) {
  const int rings = kRings[state.range(0)];
  const int rays = rings * rings * 3;
  const StInfo *st = setup->study.record();
  // Seeded outside the timed loop: each run starts from the same sequence, and later iterations
  // carry on along it.
  uint32_t seed = 1;
  auto next = [&seed] {
    // Unsigned arithmetic wraps at 2^32, so the scaled result stays in [0, 1). From seed 1 the
    // first draw is 1566083942 / 2^32, about 0.365.
    seed = seed * 1566083941u + 1u;
    return seed * (1.0 / 4294967296.0);
  };
  for (auto _ : state) {
    long long hits = 0;
    for (int i = 0; i < st->width * st->height; ++i) {
      if (st->buff1[i] == LWITEM_NULL)
        continue;
      const host::Vec3 p{st->buff2[i].x, st->buff2[i].y, st->buff2[i].z};
      const host::Vec3 n =
          host::normalized({st->buff3[i].x, st->buff3[i].y, st->buff3[i].z});
      // The helper vector is tilted off the axes so that an axis-aligned normal still gives a
      // usable tangent; the product vanishes only for a normal parallel to it.
      const host::Vec3 t = host::normalized(host::cross(n, {1, 0, 0.3}));
      const host::Vec3 s = host::cross(n, t);
      for (int r = 0; r < rays; ++r) {
        // A uniform cosine spreads directions evenly over the hemisphere's solid angle. A first
        // draw of 0.365 gives a sine of about 0.931.
        const double c = next(), phi = 6.283185307179586 * next();
        const double sn = std::sqrt(1 - c * c);
        const host::Vec3 d =
            n * c + t * (sn * std::cos(phi)) + s * (sn * std::sin(phi));
        hits += setup->world->intersect(p, d).hit();
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * setup->spots * rays);
}

// Loading the scene and building the renderer stay outside the timed loop, so only rendering is
// measured.
void galleryFrame(benchmark::State &state) {
  host::Host host;
  host.activate();
  host::PluginSet plugins;
  host::SceneLoadOptions options;
  options.module = host::ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  options.images = &host.images();
  host::ScopedGltfImporters importers;
  host::loadScene(testing::sourceDir() / "scenes" / "gradients.scene",
                  host.scene(), plugins, options);
  host::Renderer renderer(host, plugins,
                          host::RenderSettings{int(state.range(0))});
  for (auto _ : state) {
    host::Frame frame = renderer.render(1);
    benchmark::DoNotOptimize(frame.rgba.data());
  }
}

} // namespace

int main(int argc, char **argv) {
  Setup s;
  setup = &s;
  std::printf("shadow study 160x120: %lld recorded spots\n", s.spots);
  // q indexes kRings, so the bound must match its length.
  for (int q = 0; q < 5; ++q) {
    benchmark::RegisterBenchmark("occlusion", occlusion)
        ->Arg(q)
        ->ArgName("quality")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("bare_rays", bareRays)
        ->Arg(q)
        ->ArgName("quality")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  // Real time is reported because CPU time would miss work done on other threads; a single
  // iteration keeps the whole-frame run short.
  benchmark::RegisterBenchmark("gallery_frame", galleryFrame)
      ->Arg(1)
      ->Arg(2)
      ->ArgName("threads")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
