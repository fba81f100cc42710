// The NoiseReduction filter's neighbour sum alone, without a host: every
// pixel of a 640 x 480 record, at radius 5, one neighbour at a time against
// the widest way this processor has.
//
//   - neighbour_sum/LANES/flat: a plane seen straight on, every neighbour
//     accepted;
//   - neighbour_sum/LANES/edges: the plane folded into steps with a second
//     shadow strength on every other step, so that the tests reject
//     neighbours along every fold;
//   - uniform_light/LANES/open-ground: the flat plane with every light
//     factor 1, where the filter needs no neighbour tested: what finding
//     that out costs a frame.
//
//   build/neighbour_sum_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "denoise/neighbour_sum.h"

namespace {

using namespace umbrafold;

constexpr int kWidth = 640, kHeight = 480, kRadius = 5;

// A record of its own; folded puts a step of another depth and strength
// every 24 columns.
class Record {
public:
  explicit Record(bool folded, bool openGround = false)
      : objects_(kPixels, 1), positions_(kPixels), normals_(kPixels),
        strengths_(kPixels, 1.0f), lights_(kPixels) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int i = y * kWidth + x;
        const bool odd = folded && (x / 24) % 2 == 1;
        positions_[i] = Vec3{0.01 * x, 0.01 * y, odd ? 4.8 : 5.0};
        normals_[i] = odd && x % 24 == 0 ? Vec3{-1, 0, 0} : Vec3{0, 0, -1};
        strengths_[i] = odd ? 0.5f : 1.0f;
        lights_[i] = openGround ? Float3{1.0f, 1.0f, 1.0f}
                                : Float3{float((x * 7 + y * 3) % 37) / 36.0f,
                                         0.5f, 0.25f};
      }
    st_ = StInfo{kWidth,          kHeight,
                 objects_.data(), positions_.data(),
                 normals_.data(), strengths_.data(),
                 nullptr,         nullptr,
                 lights_.data(),  nullptr};
  }

  // Sums every pixel's neighbours, in 16 x 16 tiles as the host visits
  // them; returns the accepted count, so that nothing is left unused.
  long long sumAll(NeighbourLanes lanes) const {
    return forEachCentre([&](const NeighbourCentre &c) {
      return sumNeighbourLight(st_, c, kRadius, kTolerances, lanes).count;
    });
  }
  // The same with uniformNeighbourLight(); returns the pixels it answered.
  long long uniformAll(NeighbourLanes lanes) const {
    return forEachCentre([&](const NeighbourCentre &c) {
      return uniformNeighbourLight(st_, c, kRadius, kTolerances, lanes) ? 1 : 0;
    });
  }

private:
  static constexpr int kPixels = kWidth * kHeight;
  static constexpr NeighbourTolerances kTolerances{0.1, 0.15};

  // The sum of f over every pixel as a centre, in 16 x 16 tiles as the host
  // visits them.
  template <class F> long long forEachCentre(F f) const {
    long long total = 0;
    for (int ty = 0; ty < kHeight; ty += 16)
      for (int tx = 0; tx < kWidth; tx += 16)
        for (int y = ty; y < ty + 16; ++y)
          for (int x = tx; x < tx + 16; ++x) {
            const int i = y * kWidth + x;
            total += f(NeighbourCentre{x, y, i, positions_[i], normals_[i],
                                       strengths_[i]});
          }
    return total;
  }

  std::vector<LWItemID> objects_;
  std::vector<Vec3> positions_, normals_;
  std::vector<float> strengths_;
  std::vector<Float3> lights_;
  StInfo st_{};
};

// Times frame() over every pixel, which returns a count of pixels or
// neighbours; reported per pixel as the counter.
template <class F>
void timeFrames(benchmark::State &state, const char *counter, F frame) {
  long long total = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(total = frame());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.counters[counter] = double(total) / (double(kWidth) * kHeight);
}

void neighbourSum(benchmark::State &state, NeighbourLanes lanes, bool folded) {
  const Record record(folded);
  timeFrames(state, "accepted per pixel", [&] { return record.sumAll(lanes); });
}

void uniformLight(benchmark::State &state, NeighbourLanes lanes) {
  const Record record(false, true);
  timeFrames(state, "answered per pixel",
             [&] { return record.uniformAll(lanes); });
}

void registerAll() {
  const NeighbourLanes widest = widestNeighbourLanes();
  for (const bool folded : {false, true}) {
    const char *scene = folded ? "edges" : "flat";
    benchmark::RegisterBenchmark(
        (std::string("neighbour_sum/one/") + scene).c_str(), neighbourSum,
        NeighbourLanes::One, folded)
        ->Unit(benchmark::kMillisecond);
    if (widest != NeighbourLanes::One)
      benchmark::RegisterBenchmark(
          (std::string("neighbour_sum/widest/") + scene).c_str(), neighbourSum,
          widest, folded)
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("uniform_light/one/open-ground", uniformLight,
                               NeighbourLanes::One)
      ->Unit(benchmark::kMillisecond);
  if (widest != NeighbourLanes::One)
    benchmark::RegisterBenchmark("uniform_light/widest/open-ground",
                                 uniformLight, widest)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
